# One place for the warning flags of every target of the project.
option(TARN_WERROR "Treat warnings as errors" OFF)

add_library(tarn_warnings INTERFACE)
target_compile_options(tarn_warnings INTERFACE -Wall -Wextra -Wformat=2 $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>)
if(TARN_WERROR)
  target_compile_options(tarn_warnings INTERFACE -Werror)
endif()
