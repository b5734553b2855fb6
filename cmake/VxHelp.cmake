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

# vx_place_folder_help(<folder> <edition>): Contents.m and vx_version.m.
function(vx_place_folder_help folder edition)
  set(VX_VERSION ${PROJECT_VERSION})
  set(VX_EDITION ${edition})
  configure_file(${CMAKE_SOURCE_DIR}/host/help/Contents.m.in ${folder}/Contents.m @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/host/help/vx_version.m.in ${folder}/vx_version.m @ONLY)
endfunction()
