# wxWidgets from wx-config, as two interface targets: wx::base (wxBase + wxXML, no GUI; the lower
# layers link only this) and wx::gui (the GTK toolkit for the windows).
find_program(WX_CONFIG wx-config REQUIRED)

function(_wx_target name cxxcomponents libcomponents)
  execute_process(COMMAND ${WX_CONFIG} --cxxflags ${cxxcomponents}
                  OUTPUT_VARIABLE _cflags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${WX_CONFIG} --libs ${libcomponents}
                  OUTPUT_VARIABLE _libs OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(_cflags UNIX_COMMAND "${_cflags}")
  separate_arguments(_libs UNIX_COMMAND "${_libs}")
  set(_incs)
  set(_opts)
  set(_defs)
  foreach(f IN LISTS _cflags)
    if(f MATCHES "^-I(.*)")
      list(APPEND _incs ${CMAKE_MATCH_1})
    elseif(f STREQUAL "-DwxUSE_GUI=0")
      # A GUI target also links the lower layers and so inherits wx::base's usage requirements:
      # "no GUI" must not reach it. PELMORA_WX_GUI is ON for every target that links wx::gui,
      # directly or through a library (a compatible interface property, see below).
      list(APPEND _defs "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:PELMORA_WX_GUI>>>:wxUSE_GUI=0>")
    else()
      list(APPEND _opts ${f})
    endif()
  endforeach()
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  # SYSTEM: the toolkit's own headers must not trip our warning flags.
  set_target_properties(${name} PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${_incs}")
  target_include_directories(${name} INTERFACE ${_incs})
  target_compile_options(${name} INTERFACE ${_opts})
  target_compile_definitions(${name} INTERFACE ${_defs})
  target_link_libraries(${name} INTERFACE ${_libs})
endfunction()

_wx_target(wx::base "base" "base,xml,net")
_wx_target(wx::gui "" "std,aui,xml,net")
set_target_properties(wx::gui PROPERTIES INTERFACE_PELMORA_WX_GUI ON
                                         COMPATIBLE_INTERFACE_BOOL PELMORA_WX_GUI)
