// Where a run's time goes, for benchmarks only: in a build configured with -DZORV_PHASES=ON, every
// ZORV_PHASE(name) notes that the phase `name` ends now, with the wall and CPU time since the
// previous note; at the end of main the phases are appended to the file named by ZORV_PHASES_FILE
// (nothing is written when it is unset). In any other build the notes compile to nothing.
#pragma once

#if defined(ZORV_PHASES)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace zorv::phases {

struct Note {
  std::string name;
  std::chrono::steady_clock::time_point wall;
  std::clock_t cpu;  // the process's CPU time so far, loader and static initialisation included
};

inline std::vector<Note>& Notes() {
  static std::vector<Note>* notes = new std::vector<Note>();  // never destroyed: notes may come late
  return *notes;
}

inline void Mark(std::string name) {
  Notes().push_back(Note{std::move(name), std::chrono::steady_clock::now(), std::clock()});
}

// One line per phase, "<name>\t<wall µs>\t<CPU µs>", then a line "--". The first phase's wall time
// is 0: the process's own start is not seen.
inline void Write() {
  const char* path = std::getenv("ZORV_PHASES_FILE");
  if (path == nullptr || *path == '\0') return;
  std::FILE* f = std::fopen(path, "a");
  if (f == nullptr) return;
  const std::vector<Note>& notes = Notes();
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const double wall =
        i == 0 ? 0 : std::chrono::duration<double, std::micro>(notes[i].wall - notes[i - 1].wall).count();
    const double cpu = (static_cast<double>(notes[i].cpu) - (i == 0 ? 0 : static_cast<double>(notes[i - 1].cpu))) *
                       1e6 / CLOCKS_PER_SEC;
    std::fprintf(f, "%s\t%.0f\t%.0f\n", notes[i].name.c_str(), wall, cpu);
  }
  std::fputs("--\n", f);
  std::fclose(f);
}

}  // namespace zorv::phases

#define ZORV_PHASE(name) ::zorv::phases::Mark(name)
#else
#define ZORV_PHASE(name) static_cast<void>(0)
#endif
