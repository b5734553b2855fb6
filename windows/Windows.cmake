# The Windows build, cross-compiled with mingw-w64 (toolchains in this folder):
#
#   <build>/modules/<edition>/<name>.mexw64 (x86-64) or .mexw32 (i686):
#     DLLs that export only mexFunction and mexfilerequiredapiversion and
#     import the host interface of 32-bit sizes (the _700 names) from
#     libmx.dll and libmex.dll through import libraries made from our own
#     .def files. libgcc, libstdc++ and the thread library are linked in, so
#     a plug-in needs nothing but the host's libraries and Windows' own DLLs.
#   <build>/bin: our own host's libmx.dll and libmex.dll and the entry test
#     programs (each with the driver linked in), which tools/test-windows.sh
#     runs in Wine.
set(VX_WITH_OCTAVE OFF CACHE BOOL "" FORCE)
set(VX_WITH_BENCHMARKS OFF CACHE BOOL "" FORCE)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# Windows keeps the stack aligned to 16 bytes only, but GCC spills 32-byte
# AVX registers with aligned moves: have the assembler make them unaligned.
add_compile_options(-Wa,-muse-unaligned-vector-move)

set(VX_WINDOWS_DIR ${CMAKE_CURRENT_LIST_DIR})
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/import)
# The .def files list exactly the functions of the host interface, under
# the names the header binds a Windows plug-in to (a plain name that the
# header defines as <name>_700 is listed only in that form).
# Functions declared only off Windows (#if !defined(_WIN32) ... #endif) are
# not part of it.
file(READ ${CMAKE_SOURCE_DIR}/host/vxhost/interface/mex.h interface)
string(REGEX REPLACE "#if !defined\\(_WIN32\\)[^#]*#endif" "" interface "${interface}")
string(REGEX MATCHALL "[ *](mx|mex)[A-Za-z]+\\(" declared "${interface}")
string(REGEX REPLACE "[ *(]" "" declared "${declared}")
list(REMOVE_ITEM declared mexFunction mexfilerequiredapiversion)
list(REMOVE_DUPLICATES declared)
string(REGEX MATCHALL "#define mx[A-Za-z]+ mx[A-Za-z]+_700" versioned "${interface}")
foreach(line IN LISTS versioned)
  string(REGEX REPLACE "#define (mx[A-Za-z]+) .*" "\\1" plain "${line}")
  list(TRANSFORM declared REPLACE "^${plain}$" "${plain}_700")
endforeach()
file(STRINGS ${VX_WINDOWS_DIR}/libmx.def listed_mx REGEX "^  mx")
file(STRINGS ${VX_WINDOWS_DIR}/libmex.def listed_mex REGEX "^  mex")
set(listed ${listed_mx} ${listed_mex})
string(REGEX REPLACE " " "" listed "${listed}")
list(SORT declared)
list(SORT listed)
if(NOT declared STREQUAL listed)
  message(FATAL_ERROR "windows/libmx.def and libmex.def must list the functions of host/vxhost/interface/mex.h:\n"
                      "  mex.h: ${declared}\n  .def:  ${listed}")
endif()

foreach(library libmx libmex)
  set(import ${CMAKE_BINARY_DIR}/import/${library}.a)
  add_custom_command(OUTPUT ${import}
                     COMMAND ${CMAKE_DLLTOOL} -d ${VX_WINDOWS_DIR}/${library}.def -l ${import}
                     DEPENDS ${VX_WINDOWS_DIR}/${library}.def VERBATIM)
  list(APPEND VX_IMPORT_LIBRARIES ${import})
endforeach()
add_custom_target(vx_import_libraries DEPENDS ${VX_IMPORT_LIBRARIES})

# Links a plug-in against the host interface's import libraries, with the
# interface version it reports and its own unwind tables' registration
# (plugin_start.cpp).
function(vx_windows_plugin target)
  target_sources(${target} PRIVATE ${VX_WINDOWS_DIR}/plugin_start.cpp)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/host/vxhost/interface)
  target_link_libraries(${target} PRIVATE ${VX_IMPORT_LIBRARIES})
  target_link_options(${target} PRIVATE -static ${VX_WINDOWS_DIR}/module.def)
  add_dependencies(${target} vx_import_libraries)
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ${VX_PLUGIN_SUFFIX})
endfunction()

# Our own host's parts and programs carry their own libgcc and libstdc++
# too. The host must not load the DLL of libgcc: a plug-in's start-up code
# would then register the plug-in's unwind tables with that DLL instead of
# its own copy, and its own exceptions could no longer be caught on i686.
# So no exception crosses between the host's parts: the error exit jumps
# (see host/vxhost/runtime.hpp) and the driver is linked into each program.
string(APPEND CMAKE_EXE_LINKER_FLAGS " -static")
string(APPEND CMAKE_SHARED_LINKER_FLAGS " -static -Wl,--exclude-libs,libgcc.a:libgcc_eh.a:libstdc++.a:libpthread.a:libwinpthread.a")

# GoogleTest built from Debian's sources for the target; test programs are
# run whole by tools/test-windows.sh rather than listed for ctest.
macro(vx_windows_tests)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
  function(gtest_discover_tests)
  endfunction()
endmacro()
