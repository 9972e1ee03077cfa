# tarn_add_test(NAME SOURCES ... [LIBS ...] [LABELS ...])
# Declares one GoogleTest program and registers its tests with CTest. Tests labelled "threaded"
# are the ones the ThreadSanitizer build runs.
include(GoogleTest)

function(tarn_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tarn_testsupport GTest::gtest GTest::gmock tarn_warnings)
  # An empty LABELS value would vanish on its way to CTest and take ENVIRONMENT as the label.
  set(properties ENVIRONMENT "TARN_BUILD_DIR=${PROJECT_BINARY_DIR}")
  if(T_LABELS)
    list(APPEND properties LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name} PROPERTIES ${properties} DISCOVERY_TIMEOUT 60)
endfunction()
