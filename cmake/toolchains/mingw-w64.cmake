# What the mingw-w64 toolchain files share; each sets CMAKE_SYSTEM_PROCESSOR and ZORV_MINGW_TRIPLE
# and then includes this file.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${ZORV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZORV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZORV_MINGW_TRIPLE}-windres)

# Libraries and headers from the target's sysroot and the dependency prefix only; programs
# (protoc, node) from the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${ZORV_MINGW_TRIPLE})
if(NOT ZORV_DEPS_PREFIX AND DEFINED ENV{ZORV_DEPS_PREFIX})
  set(ZORV_DEPS_PREFIX $ENV{ZORV_DEPS_PREFIX})
endif()
if(ZORV_DEPS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${ZORV_DEPS_PREFIX})
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZORV_DEPS_PREFIX)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# zlib from libz-mingw-w64-dev: its static archive, not the DLL's import library.
set(ZLIB_USE_STATIC_LIBS ON)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
