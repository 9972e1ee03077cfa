# Versioned shared libraries and the Debian package.
#
# tarn_version_shared_libraries(DIR) gives every shared library defined in DIR and below the
# project's version and, as its soname, the major number (libTARNUtls.so.1 -> .so.1.0), so that
# a program built against one release keeps running against a compatible later one.
function(tarn_version_shared_libraries dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION}
                                                 SOVERSION ${PROJECT_VERSION_MAJOR})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    tarn_version_shared_libraries(${subdir})
  endforeach()
endfunction()

# tarn_install(TARGET... [DESTINATION DIR]) installs programs into bin (or DIR) and shared libraries, with their soname and
# linker links, into the library directory, with the run path CMAKE_INSTALL_RPATH. It does not use
# install(TARGETS): for that, CMake reserves room in the build tree's copy to rewrite its run path
# in place at install time, as empty entries at the end of its RUNPATH, and the dynamic linker
# reads an empty entry as the current directory: every program of the build tree would look for
# its libraries, libc included, in whatever directory it was started from. Here the build tree's
# copy keeps its exact run path, and the installed copy gets its own in the room that path takes.
function(tarn_install)
  cmake_parse_arguments(I "" "DESTINATION" "" ${ARGN})
  set(bindir ${CMAKE_INSTALL_BINDIR})
  if(I_DESTINATION)
    set(bindir ${I_DESTINATION})
  endif()
  # The build tree's run path must leave room for the installed one. When the library directory's
  # path is the shorter, the run path names it a second time, spelled with trailing slashes: the
  # dynamic linker searches a directory named twice once.
  string(LENGTH "${CMAKE_LIBRARY_OUTPUT_DIRECTORY}" have)
  string(LENGTH "${CMAKE_INSTALL_RPATH}" need)
  if(have LESS need)
    string(REPEAT "/" ${need} slashes)
    set_property(TARGET ${I_UNPARSED_ARGUMENTS} PROPERTY BUILD_RPATH "${CMAKE_LIBRARY_OUTPUT_DIRECTORY}${slashes}")
  endif()
  foreach(target IN LISTS I_UNPARSED_ARGUMENTS)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${bindir})
      set(installed ${bindir}/$<TARGET_FILE_NAME:${target}>)
    elseif(type STREQUAL "SHARED_LIBRARY")
      install(FILES $<TARGET_FILE:${target}> $<TARGET_SONAME_FILE:${target}>
                    $<TARGET_LINKER_FILE:${target}>
              DESTINATION ${CMAKE_INSTALL_LIBDIR}
              PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                          WORLD_READ WORLD_EXECUTE)
      set(installed ${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:${target}>)
    else()
      install(TARGETS ${target})
      continue()
    endif()
    # A library that needs none of the project's libraries has no run path to replace.
    install(CODE "
      set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${installed}\")
      file(READ_ELF \"\${file}\" RUNPATH runpath)
      if(runpath)
        file(RPATH_SET FILE \"\${file}\" NEW_RPATH \"${CMAKE_INSTALL_RPATH}\")
      endif()")
  endforeach()
endfunction()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarn)
set(CPACK_PACKAGE_VENDOR "System controller team")
set(CPACK_PACKAGE_CONTACT "System controller team <sc-team@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "System controller management: platprop, libTARNUtls, libcontainerkit and the simulated platform")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
# The dependencies on Debian's libraries come from what the binaries link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
include(CPack)
