# wxWidgets 3.2 (Debian's libwxgtk3.2-dev) as two imported targets, taken
# from wx-config so that the flags are the ones the toolkit was built with:
#   wx::base  wxBase alone (strings, threads, files; no display), with
#             wxUSE_GUI=0 so that nothing of the GUI can creep in;
#   wx::core  the GTK 3 port over wxBase, with the advanced controls;
#   wx::html  wx::core and the HTML help viewer (the console's help books).
find_program(VX_WX_CONFIG NAMES wx-config REQUIRED)

function(vx_wx_target target libraries)
  execute_process(COMMAND ${VX_WX_CONFIG} --cxxflags ${libraries} OUTPUT_VARIABLE cxxflags
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${VX_WX_CONFIG} --libs ${libraries} OUTPUT_VARIABLE libs
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(cxxflags UNIX_COMMAND "${cxxflags}")
  separate_arguments(libs UNIX_COMMAND "${libs}")
  set(includes)
  set(definitions)
  set(options)
  foreach(flag ${cxxflags})
    if(flag MATCHES "^-I(.*)")
      list(APPEND includes ${CMAKE_MATCH_1})
    elseif(flag MATCHES "^-D(.*)")
      list(APPEND definitions ${CMAKE_MATCH_1})
    else()
      list(APPEND options ${flag})
    endif()
  endforeach()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  # System headers: the toolkit's own warnings are not ours to fix.
  set_target_properties(${target} PROPERTIES
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${includes}"
    INTERFACE_INCLUDE_DIRECTORIES "${includes}"
    INTERFACE_COMPILE_DEFINITIONS "${definitions}"
    INTERFACE_COMPILE_OPTIONS "${options}"
    INTERFACE_LINK_LIBRARIES "${libs}")
endfunction()

if(NOT TARGET wx::base)
  execute_process(COMMAND ${VX_WX_CONFIG} --version OUTPUT_VARIABLE VX_WX_VERSION
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(VX_WX_VERSION VERSION_LESS 3.2)
    message(FATAL_ERROR "wxWidgets 3.2 or later is needed (libwxgtk3.2-dev); found ${VX_WX_VERSION}")
  endif()
  vx_wx_target(wx::base base)
  vx_wx_target(wx::core "core,base")
  vx_wx_target(wx::html "html,core,base")
endif()
