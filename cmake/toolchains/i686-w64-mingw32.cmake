# Cross build for Windows on 32-bit x86 with Debian's mingw-w64 (posix thread model, for std::thread
# and std::mutex). The program links its C and C++ runtimes statically, so zorv.exe needs only
# DLLs that ship with Windows.
#   cmake -S . -B build-i686-windows --toolchain cmake/toolchains/i686-w64-mingw32.cmake \
#         -DZORV_DEPS_PREFIX=<dependency prefix from scripts/deps i686-w64-mingw32>
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZORV_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# All 4 GiB of address space under a 64-bit Windows, 3 GiB with /3GB, instead of 2 GiB.
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,--large-address-aware")
