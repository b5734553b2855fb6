# Help files beside the built modules: each module's help-only <name>.m, and
# per module folder a Contents.m and a vx_version.m that name the version and
# the edition of the modules in that folder.

# vx_place_help(<name> <folder>): copies <name>/<name>.m into <folder>.
function(vx_place_help name folder)
  set(help ${CMAKE_SOURCE_DIR}/${name}/${name}.m)
  if(EXISTS ${help})
    configure_file(${help} ${folder}/${name}.m COPYONLY)
  endif()
endfunction()

# vx_contents_modules(<variable>): the module lines of Contents.m, for the
# modules of VX_MODULE_NAMES: each module's first help line, in the order of
# the places their tables give (vx_<Name>/arguments.hpp, kPlace), with the
# heading of the module's road (kRoad) wherever the road changes. vx_build.m
# makes the same lines for its own builds.
function(vx_contents_modules variable)
  set(keys)
  foreach(module IN LISTS VX_MODULE_NAMES)
    set(table ${CMAKE_SOURCE_DIR}/${module}/arguments.hpp)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${table} ${CMAKE_SOURCE_DIR}/${module}/${module}.m)
    file(READ ${table} facts)
    if(NOT facts MATCHES "kPlace = ([0-9]+);")
      message(FATAL_ERROR "${table} gives no kPlace")
    endif()
    string(REPEAT "0" 6 zeros)
    string(APPEND zeros ${CMAKE_MATCH_1})
    string(LENGTH "${zeros}" length)
    math(EXPR start "${length} - 6")
    string(SUBSTRING "${zeros}" ${start} 6 key)
    list(APPEND keys "${key}:${module}")
  endforeach()
  list(SORT keys)
  set(text)
  set(road)
  foreach(key IN LISTS keys)
    string(REGEX REPLACE "^[0-9]+:" "" module "${key}")
    file(READ ${CMAKE_SOURCE_DIR}/${module}/arguments.hpp facts)
    if(NOT facts MATCHES "kRoad = \"([^\"]+)\";")
      message(FATAL_ERROR "${module}/arguments.hpp gives no kRoad")
    endif()
    if(NOT CMAKE_MATCH_1 STREQUAL road)
      if(road)
        string(APPEND text "%\n")
      endif()
      set(road "${CMAKE_MATCH_1}")
      string(APPEND text "% ${road}\n")
    endif()
    file(STRINGS ${CMAKE_SOURCE_DIR}/${module}/${module}.m first LIMIT_COUNT 1)
    string(REGEX REPLACE "^% [A-Z0-9_]+  +" "" summary "${first}")
    string(LENGTH "${module}" length)
    set(padding)
    if(length LESS 16)
      math(EXPR count "16 - ${length}")
      string(REPEAT " " ${count} padding)
    endif()
    string(APPEND text "%   ${module}${padding} - ${summary}\n")
  endforeach()
  string(APPEND text "%\n")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

# vx_place_folder_help(<folder> <edition>): Contents.m and vx_version.m.
function(vx_place_folder_help folder edition)
  set(VX_VERSION ${PROJECT_VERSION})
  set(VX_EDITION ${edition})
  vx_contents_modules(VX_CONTENTS_MODULES)
  configure_file(${CMAKE_SOURCE_DIR}/host/help/Contents.m.in ${folder}/Contents.m @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/host/help/vx_version.m.in ${folder}/vx_version.m @ONLY)
endfunction()
