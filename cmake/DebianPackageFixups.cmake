# Run by CPack once the Debian packages are made (CPACK_POST_BUILD_SCRIPTS), to mend two things
# its DEB generator does otherwise than Debian:
# - For a library under usr/lib it writes postinst and postrm scripts that run ldconfig. The
#   library packages have the ldconfig trigger instead, which runs it once for a whole dpkg run,
#   and need no maintainer script.
# - A -dbgsym package's md5sums names its files by their absolute paths in CPack's work
#   directory, so no tool can check them, and it has no documents. Debian's name their files
#   from the root and link their documents directory to that of the package whose symbols they
#   hold.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  set(tree ${package}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${package} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  if(EXISTS ${tree}/DEBIAN/triggers)
    file(REMOVE ${tree}/DEBIAN/postinst ${tree}/DEBIAN/postrm)
  elseif(package MATCHES "\\.ddeb$")
    execute_process(COMMAND sh -c "find usr -type f | LC_ALL=C sort | xargs md5sum >DEBIAN/md5sums"
                    WORKING_DIRECTORY ${tree} COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND dpkg-deb --field ${package} Package OUTPUT_VARIABLE name
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX REPLACE "-dbgsym$" "" owner "${name}")
    file(MAKE_DIRECTORY ${tree}/usr/share/doc)
    file(CREATE_LINK ${owner} ${tree}/usr/share/doc/${name} SYMBOLIC)
  else()
    file(REMOVE_RECURSE ${tree})
    continue()
  endif()
  execute_process(COMMAND dpkg-deb --root-owner-group --build ${tree} ${package} OUTPUT_QUIET
                  COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
