# Cross build for Windows on x86_64 with Debian's mingw-w64 (posix thread model, for std::thread
# and std::mutex). The program links its C and C++ runtimes statically, so zorv.exe needs only
# DLLs that ship with Windows.
#   cmake -S . -B build-x86_64-windows --toolchain cmake/toolchains/x86_64-w64-mingw32.cmake \
#         -DZORV_DEPS_PREFIX=<dependency prefix from scripts/deps x86_64-w64-mingw32>
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZORV_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
