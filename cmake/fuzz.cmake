# libFuzzer targets (-DZORV_FUZZ=ON, clang). The top-level CMakeLists.txt instruments all of src/
# and tests/ with coverage feedback and ASan+UBSan; zorv_fuzz adds libFuzzer's main to one target.

if(ZORV_FUZZ)
  # `cmake --build build-fuzz --target fuzz` builds every fuzz target and nothing else.
  add_custom_target(fuzz)
endif()

# zorv_fuzz(NAME SOURCES a_fuzz.cc DEPS lib1 lib2 CORPUS corpus/name)
# DEPS are the libraries under test: the fuzz_instrumented test checks that each carries coverage
# instrumentation. CORPUS is the committed seed folder; the test fuzz_corpus_<NAME> runs every file
# in it once, so a reproducer kept there stays a regression test of the fuzz build.
function(zorv_fuzz name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  zorv_warnings(${name})
  add_dependencies(fuzz ${name})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_CORPUS})
  set_property(GLOBAL APPEND PROPERTY ZORV_FUZZ_TARGETS "${name}")
  set_property(GLOBAL APPEND PROPERTY ZORV_FUZZ_LIBRARIES ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY ZORV_FUZZ_LIST "$<TARGET_FILE:${name}> ${corpus}")
  add_test(NAME fuzz_corpus_${name} COMMAND ${name} -runs=0 ${corpus})
  set_tests_properties(fuzz_corpus_${name} PROPERTIES LABELS fuzz)
endfunction()

# After every zorv_fuzz: the instrumentation test, and build-fuzz/fuzz_targets.txt (one line per
# target: executable and corpus folder) for scripts/test.
function(zorv_fuzz_checks)
  get_property(libs GLOBAL PROPERTY ZORV_FUZZ_LIBRARIES)
  get_property(list GLOBAL PROPERTY ZORV_FUZZ_LIST)
  list(REMOVE_DUPLICATES libs)
  set(files)
  foreach(lib ${libs})
    list(APPEND files $<TARGET_FILE:${lib}>)
  endforeach()
  add_test(NAME fuzz_instrumented
           COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} "-DLIBS=${files}" -P ${CMAKE_SOURCE_DIR}/cmake/check_coverage.cmake)
  set_tests_properties(fuzz_instrumented PROPERTIES LABELS fuzz)
  list(JOIN list "\n" lines)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz_targets.txt CONTENT "${lines}\n")
endfunction()
