# TARN_SANITIZE selects one sanitizer build: "" (none), "address" (ASan + UBSan) or "thread".
set(TARN_SANITIZE "" CACHE STRING "Sanitizer build: empty, address or thread")

if(TARN_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(TARN_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT TARN_SANITIZE STREQUAL "")
  message(FATAL_ERROR "TARN_SANITIZE must be empty, address or thread")
endif()

# A fuzz build instruments every library too: libFuzzer steers by the coverage of the parsers,
# which live in the libraries, and the sanitizers must see their faults.
if(TARN_FUZZ)
  if(NOT TARN_SANITIZE STREQUAL "")
    message(FATAL_ERROR "TARN_FUZZ brings its own sanitizers; leave TARN_SANITIZE empty")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
