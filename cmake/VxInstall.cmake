# An installation keeps the system's shared libraries in common/; programs
# and libraries installed anywhere else below the root find them there
# through a run path relative to where they lie, so an installation moves
# as a whole and needs no ld.so.conf entry. The build tree keeps CMake's own
# run paths (the tests run from there).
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
    get_target_property(known ${target} INSTALL_RPATH)
    if(known)
      list(APPEND known ${run_path})
      list(REMOVE_DUPLICATES known)
    else()
      set(known ${run_path})
    endif()
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "${known}")
  endforeach()
  if(installed)
    install(TARGETS ${installed} RUNTIME DESTINATION ${destination}
                                 LIBRARY DESTINATION ${destination})
  endif()
endfunction()

# The installation check: the whole build installed into a scratch root,
# every installed ELF file resolving its libraries from there.
function(vx_add_install_check)
  add_test(NAME install_layout_test
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-install ${CMAKE_BINARY_DIR})
  set_tests_properties(install_layout_test PROPERTIES LABELS integration TIMEOUT 300)
endfunction()
