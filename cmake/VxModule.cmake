# vx_link_plugin(<target>)
#
# Links a plug-in for our own host against the host interface; it exports
# only mexFunction. On Windows see windows/Windows.cmake.
function(vx_link_plugin target)
  if(WIN32)
    vx_windows_plugin(${target})
  else()
    target_link_libraries(${target} PRIVATE vxhost)
    target_link_options(${target} PRIVATE "-Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/module.exports")
    set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".so")
  endif()
endfunction()

# vx_add_module(<name> KERNEL <sources...> ENTRY <source> [LOOPS <sources...> [AVX512]])
#
# LOOPS are the kernel's hot loops, compiled twice into the kernel: once for
# the SSE2 baseline and once with -mavx2 (never FMA), inside the namespaces
# named by VX_LOOPS (baseline or avx2); the kernel picks one at run time.
# With AVX512 they are compiled a third time, with -mavx512f -mavx512bw
# (never FMA), as avx512, for loops that have code of their own for it
# (under __AVX512F__; vx_build.m finds them by that); other modules run their
# AVX2 loops on that path.
#
# Builds, for every edition, the module's kernel library and its plug-ins:
#   <build>/modules/<edition>/<name>.so   for our own host (.mexw64 or
#                                         .mexw32 on Windows)
#   <build>/octave/<edition>/<name>.mex   for GNU Octave, with <name>.m, its help
# Each plug-in exports only mexFunction.
function(vx_add_module name)
  cmake_parse_arguments(M "AVX512" "ENTRY" "KERNEL;LOOPS" ${ARGN})
  foreach(edition IN LISTS VX_EDITIONS)
    set(kernel ${name}_kernel_${edition})
    set(loop_objects)
    if(M_LOOPS)
      set(paths baseline avx2)
      if(M_AVX512)
        list(APPEND paths avx512)
      endif()
      foreach(path IN LISTS paths)
        set(loops ${name}_loops_${path}_${edition})
        add_library(${loops} OBJECT ${M_LOOPS})
        target_link_libraries(${loops} PRIVATE vx_edition_${edition})
        target_compile_definitions(${loops} PRIVATE VX_LOOPS=${path})
        # Vectorising leaves every lane's operations and their order alone:
        # no contraction, no reassociation (so no vectorised reductions).
        target_compile_options(${loops} PRIVATE -O3)
        if(path STREQUAL "avx2")
          target_compile_options(${loops} PRIVATE -mavx2 -mno-fma)
        elseif(path STREQUAL "avx512")
          target_compile_options(${loops} PRIVATE -mavx512f -mavx512bw -mno-fma)
        endif()
        list(APPEND loop_objects $<TARGET_OBJECTS:${loops}>)
      endforeach()
    endif()
    add_library(${kernel} STATIC ${M_KERNEL} ${loop_objects})
    target_link_libraries(${kernel} PUBLIC vx_edition_${edition} vx_parallel)

    set(plugin ${name}_${edition})
    add_library(${plugin} MODULE ${M_ENTRY})
    target_link_libraries(${plugin} PRIVATE ${kernel} vx_binding)
    vx_link_plugin(${plugin})
    set_target_properties(${plugin} PROPERTIES OUTPUT_NAME ${name}
                          LIBRARY_OUTPUT_DIRECTORY ${VX_MODULE_ROOT}/${edition})
    add_dependencies(vx_all_plugins ${plugin})
    # Installed in <libdir>/vx/modules/<edition>, finding libvxhost in <libdir>.
    set_target_properties(${plugin} PROPERTIES INSTALL_RPATH "$ORIGIN/../../..")
    install(TARGETS ${plugin} LIBRARY DESTINATION ${VX_INSTALL_MODULES}/${edition})
    if(WIN32)
      vx_place_help(${name} ${VX_MODULE_ROOT}/${edition})
    endif()

    if(VX_WITH_OCTAVE)
      set(octave_plugin ${name}_octave_${edition})
      add_library(${octave_plugin} MODULE ${M_ENTRY})
      target_link_libraries(${octave_plugin} PRIVATE ${kernel} vx_binding_octave)
      target_link_options(${octave_plugin} PRIVATE
                          "-Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/module.exports" "-Wl,-Bsymbolic")
      set_target_properties(${octave_plugin} PROPERTIES OUTPUT_NAME ${name} PREFIX "" SUFFIX ".mex"
                            LIBRARY_OUTPUT_DIRECTORY ${VX_OCTAVE_ROOT}/${edition})
      add_dependencies(vx_all_plugins ${octave_plugin})
      vx_place_help(${name} ${VX_OCTAVE_ROOT}/${edition})
      install(TARGETS ${octave_plugin} LIBRARY DESTINATION ${VX_INSTALL_OCTAVE}/${edition})
      install(FILES ${VX_OCTAVE_ROOT}/${edition}/${name}.m DESTINATION ${VX_INSTALL_OCTAVE}/${edition}
              OPTIONAL)
    endif()
  endforeach()
endfunction()

# Every source a test names must exist: a missing one stops the
# configuration, so that no test is dropped without anyone noticing.
function(vx_sources_present out)
  set(${out} TRUE PARENT_SCOPE)
  foreach(source IN LISTS ARGN)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${source} AND NOT EXISTS ${source})
      message(FATAL_ERROR "a test names ${source}, which does not exist")
    endif()
  endforeach()
endfunction()

# vx_add_kernel_test(<name> MODULE <module> SOURCES <sources...>)
#
# One GoogleTest binary per edition, linked with that edition's kernel; the
# test cases run as "kernel.<edition>.<suite>.<case>".
function(vx_add_kernel_test name)
  cmake_parse_arguments(T "" "MODULE" "SOURCES;MODULES" ${ARGN})
  vx_sources_present(present ${T_SOURCES})
  # The Windows builds are tested through their plug-ins only.
  if(NOT VX_WITH_TESTS OR NOT present OR WIN32)
    return()
  endif()
  foreach(edition IN LISTS VX_EDITIONS)
    set(target ${name}_${edition})
    add_executable(${target} ${T_SOURCES})
    foreach(module IN LISTS T_MODULE T_MODULES)
      target_link_libraries(${target} PRIVATE ${module}_kernel_${edition})
    endforeach()
    target_link_libraries(${target} PRIVATE GTest::gtest GTest::gtest_main)
    gtest_discover_tests(${target} TEST_PREFIX "kernel.${edition}." PROPERTIES LABELS kernel
                         DISCOVERY_TIMEOUT 60)
  endforeach()
endfunction()

# vx_add_entry_test(<name> SOURCES <sources...>)
#
# A GoogleTest binary that reaches the modules only through our host's
# driver, as a host script would; cases run as "entry.<suite>.<case>".
function(vx_add_entry_test name)
  cmake_parse_arguments(T "" "" "SOURCES" ${ARGN})
  vx_sources_present(present ${T_SOURCES})
  if(NOT VX_WITH_TESTS OR NOT present)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE vxhost vx_test_support GTest::gtest GTest::gtest_main)
  add_dependencies(${name} vx_all_plugins)
  gtest_discover_tests(${name} TEST_PREFIX "entry." PROPERTIES LABELS entry DISCOVERY_TIMEOUT 60)
endfunction()

# vx_add_octave_test(<script.m>)
#
# Runs the script's %!test blocks in octave-cli against each edition's
# Octave build; the test is named "octave.<edition>.<script>".
function(vx_add_octave_test script)
  vx_sources_present(present ${script})
  if(NOT VX_WITH_TESTS OR NOT VX_WITH_OCTAVE OR NOT present)
    return()
  endif()
  get_filename_component(stem ${script} NAME_WE)
  get_filename_component(path ${script} ABSOLUTE)
  foreach(edition IN LISTS VX_EDITIONS)
    add_test(NAME octave.${edition}.${stem}
             COMMAND ${CMAKE_SOURCE_DIR}/tests/octave/run_octave_test.sh ${VX_OCTAVE_CLI}
                     ${VX_OCTAVE_ROOT}/${edition} ${path})
    set_tests_properties(octave.${edition}.${stem} PROPERTIES LABELS octave TIMEOUT 600
                         ENVIRONMENT "VX_EDITION=${edition}")
  endforeach()
endfunction()
