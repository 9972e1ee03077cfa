# tarn_add_test(NAME SOURCES ... [LIBS ...] [LABELS ...] [ENVIRONMENT VAR=value])
# Declares one GoogleTest program and registers its tests with CTest. Tests labelled "threaded"
# are the ones the ThreadSanitizer build runs; the one environment variable given is set for
# every test of the program.
include(GoogleTest)

function(tarn_add_test name)
  cmake_parse_arguments(T "" "ENVIRONMENT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tarn_testsupport GTest::gmock GTest::gtest_main
                        tarn_warnings)
  set(properties ENVIRONMENT "TARN_BUILD_DIR=${PROJECT_BINARY_DIR}")
  if(T_ENVIRONMENT)
    # A property of its own: the discovered tests would split a list of variables apart.
    string(REGEX REPLACE "^([^=]*)=" "\\1=set:" modification "${T_ENVIRONMENT}")
    list(APPEND properties ENVIRONMENT_MODIFICATION "${modification}")
  endif()
  if(T_LABELS)
    list(APPEND properties LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name} PROPERTIES ${properties} DISCOVERY_TIMEOUT 60)
endfunction()
