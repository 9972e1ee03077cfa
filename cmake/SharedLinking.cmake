# Calls inside one of the project's shared libraries go straight to its own functions: nothing
# outside may replace them, so the dynamic linker has no symbol to look up or bind for them at
# start-up or at the first call. Data (statics, typeinfo, vtables) stays preemptible, so the
# objects shared across libraries remain one each.
set(tarn_is_shared_library $<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>)
add_compile_options($<${tarn_is_shared_library}:-fno-semantic-interposition>)
add_link_options($<${tarn_is_shared_library}:LINKER:-Bsymbolic-functions>)
