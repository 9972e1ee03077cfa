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

# Where an installed file goes among the Debian packages is its install component. tarn_install
# gives every file one, from what the file is: a shared library and its soname link make the
# library's own component (its package is named after its soname once tarn_package has run); a
# program makes "commands" when it is built in cmd/ and "simulator" when in tools/, with its man
# page; what one builds against (linker links, static libraries, headers, pkg-config files) is
# "development".
function(tarn_program_component target out)
  get_target_property(dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${dir})
  if(dir MATCHES "^cmd/")
    set(${out} commands PARENT_SCOPE)
  elseif(dir MATCHES "^tools/")
    set(${out} simulator PARENT_SCOPE)
  else()
    message(FATAL_ERROR "tarn_install: no package takes the program ${target} of ${dir}")
  endif()
endfunction()

# tarn_install(TARGET... [DESTINATION DIR]) installs programs into bin (or DIR) and shared libraries, with their soname and
# linker links, into the library directory, a program with the run path CMAKE_INSTALL_RPATH and
# a library with $ORIGIN, the directory it shares with the others. It does not use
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
      tarn_program_component(${target} component)
      install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${bindir} COMPONENT ${component})
      set(installed ${bindir}/$<TARGET_FILE_NAME:${target}>)
      set(new_runpath "${CMAKE_INSTALL_RPATH}")
      tarn_install_man_page(${target} ${component})
    elseif(type STREQUAL "SHARED_LIBRARY")
      set(component ${target})
      install(FILES $<TARGET_FILE:${target}> $<TARGET_SONAME_FILE:${target}>
              DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${component})
      install(FILES $<TARGET_LINKER_FILE:${target}> DESTINATION ${CMAKE_INSTALL_LIBDIR}
              COMPONENT development)
      set(installed ${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:${target}>)
      set(new_runpath "$ORIGIN")
    else()
      install(TARGETS ${target} COMPONENT development)
      continue()
    endif()
    set_property(GLOBAL APPEND PROPERTY TARN_INSTALLED_TARGETS ${target})
    set_property(TARGET ${target} PROPERTY TARN_COMPONENT ${component})
    # A library that needs none of the project's libraries has no run path to replace.
    install(CODE "
      set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${installed}\")
      file(READ_ELF \"\${file}\" RUNPATH runpath)
      if(runpath)
        file(RPATH_SET FILE \"\${file}\" NEW_RPATH \"${new_runpath}\")
      endif()" COMPONENT ${component})
  endforeach()
endfunction()

# A file compressed as Debian keeps man pages and changelogs: no name or time stamp inside, so
# that the same source makes the same bytes.
function(tarn_gzip source output)
  add_custom_command(OUTPUT ${output}
                     COMMAND sh -c "gzip -9n -c \"$1\" >\"$2\"" sh ${source} ${output}
                     DEPENDS ${source} VERBATIM)
endfunction()

# A program's man page, man/<program>.1 (a command) or man/<program>.8 (a daemon), goes with the
# program.
function(tarn_install_man_page program component)
  foreach(section 1 8)
    set(page ${PROJECT_SOURCE_DIR}/man/${program}.${section})
    if(NOT EXISTS ${page})
      continue()
    endif()
    set(compressed ${PROJECT_BINARY_DIR}/man/${program}.${section}.gz)
    tarn_gzip(${page} ${compressed})
    add_custom_target(${program}_man_page ALL DEPENDS ${compressed})
    install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
            COMPONENT ${component})
    return()
  endforeach()
endfunction()

# The packages' descriptions: the commands', the simulator's and the development files' by
# component, a library's by the directory of its sources (the stand-ins by platform/ as a whole).
# The first line is the synopsis.
set(TARN_PACKAGE_TEXT_commands [[
system controller management commands
platprop displays the platform properties kept in the FRU SEEPROM of the
centerplane and, for service staff, writes them and records the write in an
action log. tarnstat shows the health status of the chassis's components and
writes it as metrics for the node exporter's textfile directory, for which
this package holds a systemd service and timer and a set of alerting rules.
tarnredfishd serves the same health, history and manufacturing records as a
read-only Redfish service over HTTPS, with its systemd service and PAM file.]])
set(TARN_PACKAGE_TEXT_simulator [[
simulated chassis for development and tests
platsim creates and changes a simulated chassis under the root directory that
TARN_ROOT names: its boards and their power, SEEPROM images, platform type,
domain tags, locks and injected faults. Every stand-in platform library and
every command of the system controller software sees that one chassis. It
is not for a real system controller.]])
set(TARN_PACKAGE_TEXT_development [[
development files of the system controller libraries
The headers, linker links, static libraries and pkg-config files (TARNUtls
and containerkit) for building a management program against libTARNUtls and
libcontainerkit, with the headers of the platform interfaces they use.]])
set(TARN_PACKAGE_TEXT_lib/libTARNUtls [[
component model and runtime helpers of the system controller
libTARNUtls gives every management program of the platform a common model of
the server's components, the POST blacklist file, group-based permission
checks, a yes/no prompt, the command-line error texts, resource locks, a
process exit listener, a status bar, safe process spawning, a timer and
thread-specific data.]])
set(TARN_PACKAGE_TEXT_lib/libcontainerkit [[
FRU container and component health status library
libcontainerkit opens the FRU SEEPROM containers of the system controller's
components, reads and writes their segments, records and fields, and keeps
the health status of every component: its current status, its history and
the status of parts without a SEEPROM of their own.]])
set(TARN_PACKAGE_TEXT_lib/tarnbase [[
ground library of the system controller software
The root directory, the clock, file descriptors, file locks and the standard
streams, shared by the system controller's libraries and the stand-ins for
its platform.]])
set(TARN_PACKAGE_TEXT_platform [[
simulated platform library for development and tests
A stand-in for the platform libraries the system controller software links
(framework, FRU data access, hardware access proxies, power control, lock
service, POST support), backed by one simulated chassis kept in files under
the root directory, which platsim sets up. It is not for a real system
controller.]])

function(tarn_package_text key out)
  if(NOT DEFINED TARN_PACKAGE_TEXT_${key})
    message(FATAL_ERROR "tarn_package: no description for the package of ${key}")
  endif()
  set(${out} "${TARN_PACKAGE_TEXT_${key}}" PARENT_SCOPE)
endfunction()

# The project's shared libraries that a target links: directly, or through a static or interface
# library. Each library's package depends on those it links in turn.
function(tarn_linked_libraries target out)
  get_target_property(pending ${target} LINK_LIBRARIES)
  get_property(packaged GLOBAL PROPERTY TARN_INSTALLED_TARGETS)
  set(seen)
  set(found)
  while(pending)
    list(POP_FRONT pending item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(NOT TARGET ${item} OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(type ${item} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" AND item IN_LIST packaged)
      list(APPEND found ${item})
    elseif(NOT type STREQUAL "SHARED_LIBRARY")
      get_target_property(more ${item} INTERFACE_LINK_LIBRARIES)
      if(more)
        list(APPEND pending ${more})
      endif()
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# tarn_package() names and describes one Debian package per install component, once every
# library has its soname: a library's package is named after it (libTARNUtls.so.1 ->
# libtarnutls1) and is found again by the dynamic linker's cache through a trigger; the programs
# depend on the packages of the libraries they link; stripped binaries keep their debugging
# information in -dbgsym packages; every package carries the copyright file and the changelog.
function(tarn_package)
  set(docs ${PROJECT_BINARY_DIR}/debian)
  tarn_gzip(${PROJECT_SOURCE_DIR}/dist/debian/changelog ${docs}/changelog.gz)
  add_custom_target(debian_changelog ALL DEPENDS ${docs}/changelog.gz)

  get_property(targets GLOBAL PROPERTY TARN_INSTALLED_TARGETS)
  set(components)
  set(libraries)
  foreach(target IN LISTS targets)
    get_target_property(component ${target} TARN_COMPONENT)
    string(TOUPPER ${component} COMPONENT)
    list(APPEND components ${component})
    tarn_linked_libraries(${target} linked)
    list(APPEND CPACK_COMPONENT_${COMPONENT}_DEPENDS ${linked})
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "SHARED_LIBRARY")
      continue()
    endif()
    list(APPEND libraries ${target})
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
      set(name ${target})
    endif()
    get_target_property(soversion ${target} SOVERSION)
    string(TOLOWER "lib${name}" package)
    if(package MATCHES "[0-9]$")
      string(APPEND package "-")
    endif()
    set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME ${package}${soversion})
    set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_SECTION libs)
    set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/dist/debian/triggers)
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${dir})
    if(dir MATCHES "^platform(/|$)")
      set(dir platform)
    endif()
    tarn_package_text(${dir} CPACK_COMPONENT_${COMPONENT}_DESCRIPTION)
  endforeach()
  list(REMOVE_DUPLICATES components)

  set(CPACK_DEBIAN_COMMANDS_PACKAGE_NAME tarn)
  set(CPACK_DEBIAN_COMMANDS_PACKAGE_SECTION admin)
  # The Redfish service's PAM file is the administrator's to change: an upgrade asks before
  # replacing it.
  set(CPACK_DEBIAN_COMMANDS_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/dist/debian/conffiles)
  set(CPACK_DEBIAN_SIMULATOR_PACKAGE_NAME tarn-sim)
  set(CPACK_DEBIAN_SIMULATOR_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtarn-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS ${libraries})
  foreach(component IN ITEMS commands simulator development)
    string(TOUPPER ${component} COMPONENT)
    tarn_package_text(${component} CPACK_COMPONENT_${COMPONENT}_DESCRIPTION)
  endforeach()
  list(APPEND components development)

  foreach(component IN LISTS components)
    string(TOUPPER ${component} COMPONENT)
    if(NOT component STREQUAL "development")
      set(CPACK_DEBIAN_${COMPONENT}_DEBUGINFO_PACKAGE ON)
    endif()
    list(REMOVE_DUPLICATES CPACK_COMPONENT_${COMPONENT}_DEPENDS)
    list(REMOVE_ITEM CPACK_COMPONENT_${COMPONENT}_DEPENDS ${component})
    # Only in the packages: a plain install has no package whose documents these would be.
    install(FILES ${PROJECT_SOURCE_DIR}/dist/debian/copyright ${docs}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME}
            COMPONENT ${component} EXCLUDE_FROM_ALL)
  endforeach()

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME tarn)
  set(CPACK_PACKAGE_VENDOR "System controller team")
  # An address on a reserved domain that no mail reaches: the team has no mail domain of its own.
  set(CPACK_PACKAGE_CONTACT "System controller team <sc-team@tarn.invalid>")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING IGNORE)
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # The dependencies on Debian's libraries come from what the binaries link; the project's own
  # libraries are found in the build tree and depended on by component above.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebianPackageFixups.cmake)
  include(CPack)
endfunction()
