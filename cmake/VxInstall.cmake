# An installation keeps the system's shared libraries in common/; programs
# and libraries installed anywhere else below the root find them there
# through a run path relative to where they lie, so an installation moves
# as a whole and needs no ld.so.conf entry.
#
# In the build tree an installed program or library finds the build tree's
# libraries, and nothing else, through the absolute path of lib/; the
# installation rewrites that run path in place. CMake's own rewrite would
# make room for the installed run path by padding the build tree's with
# empty entries (":::"), which the loader reads as the current directory:
# a build-tree program started in a job's folder would look for libstdc++
# and the rest there first. So the targets are linked with the run path
# their build tree needs (BUILD_WITH_INSTALL_RPATH), as long as the
# installed one, and the installation sets the installed run path on the
# copy (scripts/check-install refuses empty entries in either tree).
set(VX_INSTALL_LIBRARY_DIR common)

# vx_install_targets(<destination> <target>...): installs the programs and
# shared libraries into <destination> below the installation root. A target
# installed into several folders gets the run path of each.
function(vx_install_targets destination)
  file(RELATIVE_PATH to_libraries /root/${destination} /root/${VX_INSTALL_LIBRARY_DIR})
  set(run_path "$ORIGIN")
  if(NOT to_libraries STREQUAL "")
    list(APPEND run_path "$ORIGIN/${to_libraries}")
  endif()
  set(installed)
  foreach(target ${ARGN})
    # A fuzzing build makes the libraries static: nothing of it is installed.
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
      continue()
    endif()
    list(APPEND installed ${target})
    get_target_property(known ${target} VX_INSTALLED_RPATH)
    if(known)
      list(APPEND known ${run_path})
      list(REMOVE_DUPLICATES known)
    else()
      set(known ${run_path})
    endif()
    set_target_properties(${target} PROPERTIES VX_INSTALLED_RPATH "${known}")
    # The build tree's run path, at least as long as the installed one: a
    # short path to lib/ goes on with "/." until it is (one entry, the same
    # folder; CMake would merge a repeated entry).
    string(JOIN ":" installed_text ${known})
    string(LENGTH "${installed_text}" needed)
    set(build_path ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
    string(LENGTH "${build_path}" length)
    while(length LESS needed)
      string(APPEND build_path "/.")
      math(EXPR length "${length} + 2")
    endwhile()
    set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON
                                               INSTALL_RPATH "${build_path}")
  endforeach()
  if(installed)
    install(TARGETS ${installed} RUNTIME DESTINATION ${destination}
                                 LIBRARY DESTINATION ${destination})
    foreach(target ${installed})
      # Read when the installation runs: every folder the target goes to
      # has added its run path by then.
      install(CODE "file(RPATH_SET FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\"
                             NEW_RPATH \"$<JOIN:$<TARGET_PROPERTY:${target},VX_INSTALLED_RPATH>,:>\")")
    endforeach()
  endif()
endfunction()

# The installation check: the whole build installed into a scratch root,
# every installed ELF file resolving its libraries from there.
function(vx_add_install_check)
  add_test(NAME install_layout_test
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-install ${CMAKE_BINARY_DIR})
  set_tests_properties(install_layout_test PROPERTIES LABELS integration TIMEOUT 300)
endfunction()

# Programs that take the key agent's socket of a job's stage run as the
# job's owner: they are readable by root alone (0711), in the build tree
# and where vx_install_targets put them in `destination`, so that the
# kernel makes each of their processes closed to the owner's other
# processes from the exec on (not dumpable: not traced, its memory and
# descriptors not taken).
function(vx_close_programs destination)
  foreach(target ${ARGN})
    add_custom_command(TARGET ${target} POST_BUILD
                       COMMAND chmod 0711 $<TARGET_FILE:${target}> VERBATIM)
    install(CODE "file(CHMOD \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\"
                          PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)")
  endforeach()
endfunction()
