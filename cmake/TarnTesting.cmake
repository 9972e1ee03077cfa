# tarn_add_test(NAME SOURCES ... [LIBS ...] [LABELS ...])
# Declares one GoogleTest program and registers its tests with CTest. Tests labelled "threaded"
# are the ones the ThreadSanitizer build runs.
include(GoogleTest)

function(tarn_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tarn_testsupport GTest::gtest GTest::gmock tarn_warnings)
  gtest_discover_tests(${name}
    PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "TARN_BUILD_DIR=${PROJECT_BINARY_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()
