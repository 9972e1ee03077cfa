# The stand-ins for the outside platform and the ground they share are one shared library,
# libtarnsimplatform: every shared library costs a process a search, a mapping and its
# relocations at start-up, and calls between parts of one library need no binding at all.
#
# tarn_sim_part(NAME SOURCES ... [INCLUDE dir...] [PRIVATE_INCLUDE dir...] [LIBS target...]
#               [PRIVATE_LIBS target...])
# declares one part (tarnbase, or a stand-in under platform/) as the objects NAME_objects, built
# into the library, and as NAME, what its users link: its include roots, those of the parts and
# targets in LIBS, and the library. A part sees only the roots of what it links, so the layers
# hold inside the library as they did between libraries. The parts a part links are declared
# before it.
function(tarn_sim_part name)
  cmake_parse_arguments(P "" "" "SOURCES;INCLUDE;PRIVATE_INCLUDE;LIBS;PRIVATE_LIBS" ${ARGN})
  tarn_sim_objects_of(objectLibs ${P_LIBS})
  tarn_sim_objects_of(objectPrivateLibs ${P_PRIVATE_LIBS})
  add_library(${name}_objects OBJECT ${P_SOURCES})
  # A section per function, so that the library's link can place the readers' code together.
  target_compile_options(${name}_objects PRIVATE -ffunction-sections)
  target_include_directories(${name}_objects PUBLIC ${P_INCLUDE} PRIVATE ${P_PRIVATE_INCLUDE})
  target_link_libraries(${name}_objects PUBLIC ${objectLibs} PRIVATE ${objectPrivateLibs} tarn_warnings)

  add_library(${name} INTERFACE)
  target_include_directories(${name} INTERFACE ${P_INCLUDE})
  target_link_libraries(${name} INTERFACE ${P_LIBS} tarnsimplatform)
endfunction()

# The objects of a part build on the objects of the parts it links, not on the library they
# make: that would be a cycle.
function(tarn_sim_objects_of out)
  set(result)
  foreach(lib IN LISTS ARGN)
    if(TARGET ${lib}_objects)
      list(APPEND result ${lib}_objects)
    else()
      list(APPEND result ${lib})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
