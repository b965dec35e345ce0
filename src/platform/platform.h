// What zorv needs from the operating system, in one place: the process's arguments and
// environment, its standard streams, large memory blocks, sockets and the texts of system errors.
// The rest of the tree calls these instead of testing for the system itself; platform_posix.cc
// and platform_windows.cc hold the two implementations.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zorv::platform {

// ---- Process

// Prepares standard input, output and error before anything is read or written: descriptors
// that are closed are opened on the null device (so that no socket or file takes their numbers),
// the streams carry bytes unchanged (no line-end translation), and on Windows text for a console
// reaches it as UTF-16 through std::cout and std::cerr, while pipes and files get the bytes.
void SetUpStandardStreams();

// Whether descriptor `fd` (0, 1 or 2) is a terminal; on Windows, a console.
bool IsTerminal(int fd);

// The command-line arguments after the program name, as UTF-8. On Windows they are read from
// the process's wide command line, not from `argv` (which is in the ANSI code page).
std::vector<std::string> Arguments(int argc, char** argv);

// The value of an environment variable as UTF-8; nullopt when it is unset, "" when it is set to
// the empty string. On Windows names match without regard to letter case, as the system does.
std::optional<std::string> Getenv(const char* name);

// True when the process was started from the Windows desktop: its parent's executable file name
// is exactly "explorer.exe". False on other systems, and when the parent is gone or unreadable.
bool StartedFromDesktop();

// Blocks the calling thread.
void SleepSeconds(int seconds);

// From now on SIGINT and SIGTERM (on Windows: Ctrl-C and Ctrl-Break at the console) do not end the
// process: they record a request to stop (base/interrupt.h) and cut blocking waits short.
void CatchInterrupts();
// Gives those signals back to the system.
void ReleaseInterrupts();
// Catches interrupts for as long as it lives: the work it spans can stop and tidy up, while
// elsewhere Ctrl-C ends zorv at once, as it ends any program.
class CaughtInterrupts {
 public:
  CaughtInterrupts() { CatchInterrupts(); }
  ~CaughtInterrupts() { ReleaseInterrupts(); }
  CaughtInterrupts(const CaughtInterrupts&) = delete;
  CaughtInterrupts& operator=(const CaughtInterrupts&) = delete;
};
// Ends the process as the caught `signal` would have ended it (on Windows, as Ctrl-C ends a
// console program). Only the program's top level calls it.
[[noreturn]] void EndAsInterrupted(int signal);

// ---- Memory

// `bytes` of fresh, zeroed, readable and writable memory whose start is a multiple of
// `alignment` (a power of two) where the system can place it so; nullptr when none is left.
void* MapMemory(std::size_t bytes, std::size_t alignment);
void UnmapMemory(void* p, std::size_t bytes);
// Asks for huge pages behind [p, p + bytes), whole pages only; advice that may be ignored.
void AdviseHugePages(void* p, std::size_t bytes);
// Has the system back the whole pages inside [p, p + bytes) with memory now, in one go, rather
// than a page at a time as they are first written; advice that may be ignored.
void PrepareForWriting(void* p, std::size_t bytes);

// ---- Numbers

// strtod as in the "C" locale whatever the process's locale is: correctly rounded, hexadecimal
// forms, "inf" and "nan" as the C library reads them; errno is ERANGE when the value overflows.
double StrtodC(const char* text, char** end);

// ---- Sockets and their errors (platform/socket.h has the socket type and system headers)

// The name Go gives the failing system call in network errors, and the codes it tests for.
struct SocketCalls {
  const char* connect;  // "connect"; on Windows "connectex"
  const char* read;     // "read"; "wsarecv"
  const char* write;    // "write"; "wsasend"
  long refused;         // the code of a refused connection
  long reset;           // the code of a connection reset by the peer
};
const SocketCalls& Calls();

// The system's text for an error code as Go prints it: strerror with a lower-case first letter
// on POSIX, the system message (trailing line end removed) on Windows.
std::string SystemErrorText(long code);

// The first name server of the resolver configuration as "host:53", or "" when there is none
// (always "" on Windows, whose resolver names no server in its errors).
std::string FirstNameserver();

}  // namespace zorv::platform
