# Shared compile settings and the helpers every directory uses to declare
# libraries, tests, fuzz targets and benchmarks.

# One set of warnings for everything we compile, carried by the interface
# target vrx_warnings: every library, DLL, program, test, fuzzer and benchmark
# links it. The flags are also kept as a list for the few files compiled by
# custom commands (the clang SEH objects, the build host's table generator).
option(VRX_WERROR "treat compiler warnings as errors" OFF)
set(VRX_WARNING_FLAGS -Wall -Wextra -Wno-unused-parameter -Wshadow -Wconversion)
if(VRX_WERROR)
  list(APPEND VRX_WARNING_FLAGS -Werror)
endif()
add_library(vrx_warnings INTERFACE)
# Only the compilers: windres and the .def files take none of these.
target_compile_options(vrx_warnings INTERFACE $<$<COMPILE_LANGUAGE:C,CXX>:${VRX_WARNING_FLAGS}>)

# Links the warnings target into each given target.
function(vrx_use_warnings)
  foreach(target ${ARGN})
    target_link_libraries(${target} PRIVATE vrx_warnings)
  endforeach()
endfunction()

# Compiler cache: a run after a change recompiles only what the change
# touched. The launcher script carries the cache's settings, so a build started
# by hand shares the cache with the test run's.
option(VRX_CCACHE "compile through ccache when it is installed" ON)
find_program(VRX_CCACHE_PROGRAM ccache)
set(VRX_COMPILER_LAUNCHER)
if(VRX_CCACHE AND VRX_CCACHE_PROGRAM)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/ccache-launch.in ${CMAKE_BINARY_DIR}/ccache-launch @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(VRX_COMPILER_LAUNCHER ${CMAKE_BINARY_DIR}/ccache-launch)
  set(CMAKE_C_COMPILER_LAUNCHER ${VRX_COMPILER_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${VRX_COMPILER_LAUNCHER})
endif()

# lld links the native trees' programs several times faster than the GNU
# linker. The mingw GCC driver accepts the option but still runs its own
# x86_64-w64-mingw32-ld, so the Windows tree links with the GNU linker.
option(VRX_LLD "link with lld when it is installed" ON)
find_program(VRX_LLD_PROGRAM ld.lld)
if(VRX_LLD AND VRX_LLD_PROGRAM)
  add_link_options(-fuse-ld=lld)
endif()

# Full debug information only where a person debugs: the product's modules
# and programs. Tests and stand-ins carry none (vrx_light_debug for one
# target, vrx_light_debug_here for a whole folder), and the sanitizer trees
# keep line tables only, which is all their reports need.
if(VRX_HOST OR VRX_FUZZ)
  add_compile_options(-g1)
endif()
function(vrx_light_debug target)
  if(VRX_WIN)
    target_compile_options(${target} PRIVATE -g0)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      target_link_options(${target} PRIVATE -Wl,--strip-debug)
    endif()
  endif()
endfunction()
macro(vrx_light_debug_here)
  if(VRX_WIN)
    add_compile_options(-g0)
    add_link_options(-Wl,--strip-debug)
  endif()
endmacro()

if(VRX_WIN)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
  # No libstdc++/libgcc/winpthread DLLs at run time.
  add_link_options(-static -static-libgcc -static-libstdc++)
  set(VRX_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  # Screenshots of the GUI tests; wine-run hands it to them as VRX_SCREENS_DIR.
  set(VRX_SCREENS_DIR ${CMAKE_BINARY_DIR}/screens)
  file(MAKE_DIRECTORY ${VRX_SCREENS_DIR})
  string(REPLACE "/" "\\" VRX_SCREENS_DIR_WINDOWS "Z:${VRX_SCREENS_DIR}")
  configure_file(${CMAKE_SOURCE_DIR}/cmake/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
  find_program(VRX_CLANG clang REQUIRED)
endif()

option(VRX_SANITIZE "host tree: build with AddressSanitizer and UBSan" ON)
if(VRX_HOST AND VRX_SANITIZE)
  set(VRX_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${VRX_SANITIZERS})
  add_link_options(${VRX_SANITIZERS})
endif()

if(VRX_FUZZ)
  set(VRX_FUZZ_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${VRX_FUZZ_FLAGS} -fsanitize=fuzzer-no-link)
  add_link_options(${VRX_FUZZ_FLAGS})
endif()

# The printer that the test fixture installs into the Wine prefix.
set(VRX_FIXTURE_PRINTER "ORVEK VRX-7")
set(VRX_FIXTURE_DRIVER "ORVEK VRX-7 Series")

# Under Wine a crashed process may exit 0; a test only passes when GoogleTest
# printed its closing PASSED line and no FAILED line. The test main also turns
# an unhandled exception into a non-zero exit.
set(VRX_WINE_TEST_PROPERTIES
    PASS_REGULAR_EXPRESSION "\\[  PASSED  \\]"
    FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")

# A library of portable code (no <windows.h>): built in every tree.
function(vrx_portable_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  vrx_use_warnings(${name})
endfunction()

# A library of Win32 code: built only in the Windows tree.
function(vrx_win_library name)
  if(VRX_WIN)
    add_library(${name} STATIC ${ARGN})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    vrx_use_warnings(${name})
  endif()
endfunction()

# vrx_add_gtest(<name> SOURCES ... LIBS ... [WINE_ONLY] [GUI] [FIXTURES fixture...]
#               [LABELS label])
# Portable tests run in both the host tree and under Wine; WINE_ONLY tests
# only in the Windows tree. GUI tests (windows on the X server that
# `tools/wine-prefix start` runs) carry the label "gui" and a longer timeout.
# One label at most: a list does not survive the test discovery's properties.
function(vrx_add_gtest name)
  cmake_parse_arguments(T "WINE_ONLY;GUI" "" "SOURCES;LIBS;FIXTURES;LABELS" ${ARGN})
  if(VRX_FUZZ OR (T_WINE_ONLY AND NOT VRX_WIN))
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} vrx_test_main GTest::gtest GTest::gmock)
  vrx_use_warnings(${name})
  set(props TIMEOUT 60)
  if(T_GUI)
    if(T_LABELS)
      message(FATAL_ERROR "vrx_add_gtest(${name}): GUI tests carry the label gui, no other")
    endif()
    set(props TIMEOUT 120)
    set(T_LABELS gui)
  endif()
  if(VRX_WIN)
    list(APPEND props ${VRX_WINE_TEST_PROPERTIES})
  endif()
  if(T_FIXTURES)
    list(APPEND props FIXTURES_REQUIRED "${T_FIXTURES}")
  endif()
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  vrx_light_debug(${name})
  if(VRX_WIN)
    # The test's own sources are mostly GoogleTest macros: unoptimised they
    # compile in half the time, while the code under test keeps -O2.
    target_compile_options(${name} PRIVATE -O0)
  endif()
  # Portable tests already ran case by case natively under the sanitizers;
  # under Wine (16-bit wchar_t, 32-bit long) one process per program is
  # enough, judged by GoogleTest's own summary, whose failure list names the
  # case. Win32, GUI and fixture tests stay one ctest test per case.
  if(VRX_WIN AND NOT T_WINE_ONLY AND NOT T_GUI AND NOT T_FIXTURES)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES ${props} TIMEOUT 300)
    return()
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       TEST_PREFIX "${name}." PROPERTIES ${props})
endfunction()

# vrx_add_fuzzer(<name> SOURCES ... LIBS ... CORPUS <dir>)
# In the fuzz tree: a libFuzzer binary, plus a test that replays its corpus.
function(vrx_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT VRX_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  vrx_use_warnings(${name})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY VRX_FUZZERS "${name}|${F_CORPUS}")
  add_test(NAME fuzz.${name}.replay COMMAND ${name} -runs=0 ${F_CORPUS} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()

# vrx_add_benchmark(<name> SOURCES ... LIBS ...): Google Benchmark, host tree only.
function(vrx_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT VRX_HOST)
    return()
  endif()
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  vrx_use_warnings(${name})
endfunction()

# Compiles one C file with clang for the mingw target (frame-based SEH through
# __try/__except, which GCC lacks) and returns the object in <out_var>.
function(vrx_clang_seh_object out_var src)
  get_filename_component(base ${src} NAME_WE)
  set(obj ${CMAKE_CURRENT_BINARY_DIR}/${base}.seh.obj)
  add_custom_command(
    OUTPUT ${obj}
    COMMAND ${VRX_COMPILER_LAUNCHER} ${VRX_CLANG} --target=x86_64-w64-mingw32 -fms-extensions -O2 ${VRX_WARNING_FLAGS} -I${CMAKE_SOURCE_DIR}
            -c ${CMAKE_CURRENT_SOURCE_DIR}/${src} -o ${obj}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${src} ${ARGN}
    COMMENT "clang SEH object ${src}")
  set(${out_var} ${obj} PARENT_SCOPE)
endfunction()

# vrx_win_executable(<name> SOURCES ... LIBS ...): a Windows program with a
# wide-character entry point (wmain); Windows tree only.
function(vrx_win_executable name)
  cmake_parse_arguments(E "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT VRX_WIN)
    return()
  endif()
  add_executable(${name} ${E_SOURCES})
  target_link_libraries(${name} PRIVATE ${E_LIBS})
  vrx_use_warnings(${name})
  target_compile_options(${name} PRIVATE -municode)
  target_link_options(${name} PRIVATE -municode)
endfunction()

# vrx_win_objects(<name> SOURCES ...): the compiled sources of a module that
# is linked more than once (variants that differ only in their .def file, so
# in what they export); Windows tree only.
function(vrx_win_objects name)
  cmake_parse_arguments(O "" "" "SOURCES" ${ARGN})
  if(NOT VRX_WIN)
    return()
  endif()
  add_library(${name} OBJECT ${O_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  vrx_use_warnings(${name})
endfunction()

# vrx_module(<target> [OUTPUT_NAME <name>] [SUFFIX <suffix>] [DEF <file>]
#            [SOURCES ...] [OBJECTS <object library>...] [LIBS ...] [INCLUDES ...]
#            [LINKER_LANGUAGE <lang>] [RESOURCE_ONLY] [RESOURCE_DEPENDS <file>...])
# A DLL under the exact file name the system loads it by (no "lib" prefix;
# SUFFIX ".DLL" where the name is written in capitals). DEF lists its exports
# (names, fixed ordinals, NONAME); OBJECTS adds the objects of a
# vrx_win_objects library. RESOURCE_ONLY links without runtime and entry
# point; RESOURCE_DEPENDS are files the .rc includes, so that editing them
# rebuilds it. Windows tree only.
function(vrx_module target)
  cmake_parse_arguments(M "RESOURCE_ONLY" "OUTPUT_NAME;SUFFIX;DEF;LINKER_LANGUAGE"
                        "SOURCES;OBJECTS;LIBS;INCLUDES;RESOURCE_DEPENDS" ${ARGN})
  if(NOT VRX_WIN)
    return()
  endif()
  set(sources ${M_SOURCES})
  foreach(objects ${M_OBJECTS})
    list(APPEND sources $<TARGET_OBJECTS:${objects}>)
  endforeach()
  if(M_DEF)
    list(APPEND sources ${M_DEF})
  endif()
  add_library(${target} SHARED ${sources})
  set_target_properties(${target} PROPERTIES PREFIX "")
  if(M_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${M_OUTPUT_NAME})
  endif()
  if(M_SUFFIX)
    set_target_properties(${target} PROPERTIES SUFFIX ${M_SUFFIX})
  endif()
  if(M_RESOURCE_ONLY)
    set(M_LINKER_LANGUAGE C)
    target_link_options(${target} PRIVATE -nostdlib -Wl,--entry=0)
    if(M_RESOURCE_DEPENDS)
      set_source_files_properties(${M_SOURCES} PROPERTIES OBJECT_DEPENDS "${M_RESOURCE_DEPENDS}")
    endif()
  endif()
  if(M_LINKER_LANGUAGE)
    set_target_properties(${target} PROPERTIES LINKER_LANGUAGE ${M_LINKER_LANGUAGE})
  endif()
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${M_INCLUDES})
  vrx_use_warnings(${target})
  if(M_LIBS)
    target_link_libraries(${target} PRIVATE ${M_LIBS})
  endif()
endfunction()

# vrx_program_test(<name> COMMAND <target or file> [ARGS ...] EXPECT <code>
#                  [MATCH <regex>] [REJECT <regex>] [INPUT <file>] [NO_OUTPUT]
#                  [FIXTURES ...] [ENVIRONMENT ...] [WORKING_DIRECTORY <dir>])
# Runs a built program (under Wine in the Windows tree) through
# expect_run.cmake, which checks its exit status as well as its standard
# output; add_test alone can only tell zero from non-zero. No argument may
# contain a semicolon: the script splits the command line at them.
function(vrx_program_test name)
  cmake_parse_arguments(P "NO_OUTPUT" "COMMAND;EXPECT;MATCH;REJECT;INPUT;WORKING_DIRECTORY"
                        "ARGS;FIXTURES;ENVIRONMENT" ${ARGN})
  if(NOT DEFINED P_COMMAND OR NOT DEFINED P_EXPECT)
    message(FATAL_ERROR "vrx_program_test(${name}) needs COMMAND and EXPECT")
  endif()
  set(program ${P_COMMAND})
  if(TARGET ${P_COMMAND})
    set(program $<TARGET_FILE:${P_COMMAND}>)
  endif()
  set(command ${CMAKE_CROSSCOMPILING_EMULATOR} ${program} ${P_ARGS})
  set(defines -DEXPECT=${P_EXPECT})
  foreach(option MATCH REJECT INPUT)
    if(DEFINED P_${option})
      list(APPEND defines "-D${option}=${P_${option}}")
    endif()
  endforeach()
  if(P_NO_OUTPUT)
    list(APPEND defines -DNO_OUTPUT=ON)
  endif()
  set(directory)
  if(DEFINED P_WORKING_DIRECTORY)
    set(directory WORKING_DIRECTORY ${P_WORKING_DIRECTORY})
  endif()
  # CMD stays one argument here; expect_run.cmake splits it.
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} "-DCMD=${command}" ${defines}
                                -P ${CMAKE_SOURCE_DIR}/cmake/expect_run.cmake ${directory})
  set_tests_properties(${name} PROPERTIES TIMEOUT 60)
  if(P_FIXTURES)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${P_FIXTURES}")
  endif()
  if(P_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${P_ENVIRONMENT}")
  endif()
endfunction()

# Fails the configuration when a target of ours that compiles or links code
# does not link vrx_warnings; third-party trees (GoogleTest) are left alone.
function(vrx_check_warnings dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      get_target_property(libs ${target} LINK_LIBRARIES)
      if(NOT "vrx_warnings" IN_LIST libs)
        message(FATAL_ERROR "${target} (${dir}) does not link vrx_warnings: use vrx_use_warnings(${target})")
      endif()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${subdir}" NORMALIZE ours)
    if(ours)
      vrx_check_warnings(${subdir})
    endif()
  endforeach()
endfunction()

# vrx_version_resource(<target> VERSION <a.b.c.d> DESCRIPTION <text>)
# Gives a program or library a version resource (file and product version,
# English, Unicode), from cmake/version.rc.in. Windows tree only.
function(vrx_version_resource target)
  cmake_parse_arguments(V "" "VERSION;DESCRIPTION" "" ${ARGN})
  if(NOT VRX_WIN)
    return()
  endif()
  set(VRX_VERSION ${V_VERSION})
  string(REPLACE "." "," VRX_VERSION_COMMAS ${V_VERSION})
  set(VRX_VERSION_DESCRIPTION ${V_DESCRIPTION})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(VRX_VERSION_TYPE 0x1)
  else()
    set(VRX_VERSION_TYPE 0x2)
  endif()
  get_target_property(output_name ${target} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${target})
  endif()
  get_target_property(suffix ${target} SUFFIX)
  if(NOT suffix)
    if(type STREQUAL "EXECUTABLE")
      set(suffix ${CMAKE_EXECUTABLE_SUFFIX})
    else()
      set(suffix ${CMAKE_SHARED_LIBRARY_SUFFIX})
    endif()
  endif()
  set(VRX_VERSION_FILE ${output_name}${suffix})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
