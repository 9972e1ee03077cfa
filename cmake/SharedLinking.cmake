# Calls inside one of the project's shared libraries go straight to its own functions: nothing
# outside may replace them, so the dynamic linker has no symbol to look up or bind for them at
# start-up or at the first call. Data (statics, typeinfo, vtables) stays preemptible, so the
# objects shared across libraries remain one each.
set(tarn_is_shared_library $<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>)
add_compile_options($<${tarn_is_shared_library}:-fno-semantic-interposition>)
add_link_options($<${tarn_is_shared_library}:LINKER:-Bsymbolic-functions>)

# The dynamic linker looks every symbol up along a program's libraries in the order the program
# names them. The C++ and C runtimes are named first, before the project's libraries: the
# thousands of references the C++ runtime makes to itself at start-up, and most calls bound later,
# are then found without asking each of the project's libraries first. The sanitizers' runtimes
# must come first themselves, so their builds keep the usual order.
if(TARN_SANITIZE STREQUAL "" AND NOT TARN_FUZZ)
  set(tarn_is_executable $<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>)
  add_link_options($<${tarn_is_executable}:LINKER:--push-state,--no-as-needed,-lstdc++,-lc,--pop-state>)
endif()

# tarn_reader_order(TARGET ORDER_FILE): the functions a reader of the chassis runs come first and
# together in the shared library TARGET, in the order ORDER_FILE gives (scripts/reader-order.sh
# writes it from profiles of platprop), so that a process that reads touches few of the library's
# pages. The BFD linker cannot place single functions; gold, of the same binutils, can.
function(tarn_reader_order target orderFile)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    target_compile_options(${target} PRIVATE -ffunction-sections)
  endif()
  target_link_options(${target} PRIVATE -fuse-ld=gold LINKER:--section-ordering-file=${orderFile})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${orderFile})
endfunction()
