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
