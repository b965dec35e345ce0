# Helpers shared by every part of the tree.

# Warnings as errors on our own code (generated code is built without them).
function(zorv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-unused-parameter)
endfunction()

# zorv_library(NAME SOURCES a.cc b.cc DEPS lib1 lib2)
function(zorv_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  zorv_warnings(${name})
endfunction()

# zorv_test(NAME SOURCES a_test.cc DEPS lib [LABELS integration] [ONE_PROCESS])
# One GoogleTest binary; every TEST shows in CTest's list on its own, unless ONE_PROCESS makes the
# binary one CTest test (for suites that share a fixture too costly to start for each TEST).
function(zorv_test name)
  cmake_parse_arguments(ARG "ONE_PROCESS" "" "SOURCES;DEPS;LABELS" ${ARGN})
  # Built for Windows, only the tests that run in one process (their scripted servers and fake
  # gateway serve over Winsock): the ones that start real peers run natively, with zorv.exe as the
  # program under test.
  if(WIN32 AND ARG_LABELS MATCHES "integration")
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE ZORV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZORV_BINARY_DIR="${CMAKE_BINARY_DIR}")
  zorv_warnings(${name})
  set(discovery)
  if(CMAKE_CROSSCOMPILING)
    # Tests are listed when CTest runs them (through CMAKE_CROSSCOMPILING_EMULATOR), not while building.
    set(discovery DISCOVERY_MODE PRE_TEST)
  endif()
  if(WIN32)
    # GoogleTest's output without \r\n, so that CTest reads the test names as they are; setenv and
    # unsetenv, which the C runtime lacks.
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src/platform/binary_stdio_windows.cc
                                   ${CMAKE_SOURCE_DIR}/tests/windows/posix_env_windows.cc)
    target_compile_options(${name} PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/windows/posix_env.h)
  endif()
  if(ARG_ONE_PROCESS)
    add_test(NAME ${name} COMMAND ${name})
    if(ARG_LABELS)
      set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
  elseif(ARG_LABELS)
    gtest_discover_tests(${name} PROPERTIES LABELS "${ARG_LABELS}" DISCOVERY_TIMEOUT 60 ${discovery})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${discovery})
  endif()
endfunction()

include(GoogleTest)
