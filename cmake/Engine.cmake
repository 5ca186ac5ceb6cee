# Shared compile settings and the helpers that turn folders into targets.
add_library(zz_settings INTERFACE)
target_compile_options(zz_settings INTERFACE -Wall -Wextra)
target_include_directories(zz_settings INTERFACE ${PROJECT_SOURCE_DIR}/source/engine)
target_compile_definitions(zz_settings INTERFACE
  ZZ_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(zz_settings INTERFACE Threads::Threads ${CMAKE_DL_LIBS})
# clang stamps a precompiled header with its build time unless told not to,
# which would make every compile using it new to ccache.
if(ZZ_PCH AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(zz_settings INTERFACE "SHELL:-Xclang -fno-pch-timestamp")
endif()
if(ZZ_SANITIZE STREQUAL "address")
  target_compile_options(zz_settings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(zz_settings INTERFACE -fsanitize=address,undefined)
elseif(ZZ_SANITIZE STREQUAL "thread")
  target_compile_options(zz_settings INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(zz_settings INTERFACE -fsanitize=thread)
endif()

# zz_engine_library(NAME FOLDER [EXCLUDE subfolder...] [DEPS targets...])
# One static library per engine folder: every .cpp below FOLDER, except the
# subfolders that are libraries of their own.
function(zz_engine_library name folder)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.c)
  foreach(ex ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "/${folder}/${ex}/")
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC zz_settings ${ARG_DEPS})
    if(ZZ_UNITY_ENGINE)
      # Compiled a batch of files at a time, so the engine's and the standard
      # library's headers are parsed once a batch: on a two-core machine the
      # build is most of CI's time.
      set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZZ_UNITY_BATCH})
      # Files whose file-local names meet another file's in a batch compile
      # on their own.
      foreach(alone ${ZZ_UNITY_ALONE})
        if(alone MATCHES "^${folder}/")
          set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${alone} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endforeach()
    endif()
  else()
    # Header-only so far: keep the name usable by dependents.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE zz_settings ${ARG_DEPS})
  endif()
endfunction()

# What every test target is compiled with.
function(zz_test_definitions target)
  target_compile_definitions(${target} PRIVATE
    ZZ_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    ZZ_BIN_DIR="${ZZ_BIN_DIR}")
  # Most of a suite's build is the compiler optimising GoogleTest's macros:
  # the test code itself is built lightly (line tables still name failures),
  # while the engine it calls keeps the preset's optimisation.
  if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Og -g1)
  elseif(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
    # clang's -Og is its -O1, which nearly doubles a suite's compile.
    target_compile_options(${target} PRIVATE -O0 -g1)
  elseif(ZZ_SANITIZE)
    # Unoptimised: instrumenting GoogleTest's macros at -O1 is half the
    # sanitizer build, and the engine under test keeps the preset's level.
    # Line tables are all a sanitizer's stack trace needs.
    target_compile_options(${target} PRIVATE -O0 -g1)
  endif()
endfunction()

# zz_add_test_groups(TARGET [FILTER gtest-filter] [EMULATOR program]
#                    [PROPERTIES name value...]): the suite's tests as ctest
# entries of up to eight tests of one GoogleTest suite, each group one process.
# A test process costs a tenth of a second to start, and a third of a second
# under a sanitizer: one per test was a fifth of the sanitizer stage's tests
# on a two-core machine. The list is taken when ctest runs and the executable
# is newer than it, as gtest_discover_tests's PRE_TEST mode does.
function(zz_add_test_groups target)
  cmake_parse_arguments(ARG "" "FILTER;EMULATOR" "PROPERTIES" ${ARGN})
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_groups.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_groups_include.cmake)
  set(discover ${PROJECT_SOURCE_DIR}/cmake/TestGroupsDiscover.cmake)
  set(properties "")
  foreach(item IN LISTS ARG_PROPERTIES)
    string(APPEND properties " [==[${item}]==]")
  endforeach()
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(ZZ_EXE [==[$<TARGET_FILE:${target}>]==])
set(ZZ_EMULATOR [==[${ARG_EMULATOR}]==])
set(ZZ_FILTER [==[${ARG_FILTER}]==])
set(ZZ_GROUP_SIZE 8)
set(ZZ_WORKING_DIR [==[${ZZ_BIN_DIR}]==])
set(ZZ_PROPERTIES${properties})
set(ZZ_CTEST_FILE [==[${ctest_file}]==])
if(EXISTS \"\${ZZ_EXE}\")
  if(NOT EXISTS \"\${ZZ_CTEST_FILE}\" OR \"\${ZZ_EXE}\" IS_NEWER_THAN \"\${ZZ_CTEST_FILE}\"
     OR [==[${discover}]==] IS_NEWER_THAN \"\${ZZ_CTEST_FILE}\")
    include([==[${discover}]==])
  endif()
  include(\"\${ZZ_CTEST_FILE}\")
else()
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# zz_test_suite(AREA LABEL [FAST_UNWIND] [SLOW_UNWIND] [OWN_PCH] [PCH headers...]
#               [SERIAL tests...] [DEPS targets...]): one GoogleTest executable per folder of
# tests/, registered with ctest under a label. The suites share the
# precompiled GoogleTest header of zz_test_pch, made with the settings of the
# platform library's users. OWN_PCH precompiles it for the suite alone (for a
# suite with other settings), with the PCH headers (a heavy header most of
# its files include) when given.
# SERIAL names tests that run alone: the demo plays for a fixed time and
# needs its frames, which a busy two-core machine running seven other tests
# beside it does not give.
# FAST_UNWIND is for suites that run the OpenGL driver: its JIT registers
# code under the unwinder's lock, so those suites must never unwind slowly,
# and under asan they run through tests/support/lsan-tracer-retry.sh.
function(zz_test_suite area label)
  cmake_parse_arguments(ARG "FAST_UNWIND;SLOW_UNWIND;OWN_PCH" "" "DEPS;PCH;SERIAL" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target zz_tests_${area})
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE zz_settings GTest::gtest GTest::gtest_main GTest::gmock ${ARG_DEPS})
  zz_test_definitions(${target})
  if(ZZ_UNITY_TESTS)
    # Compiled a batch of files at a time: each batch parses the engine
    # headers and instantiates GoogleTest's templates once, not per file.
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZZ_UNITY_BATCH})
    # gcc takes a file's anonymous namespace for a header's once the file is
    # included in a batch, and warns about every fixture built on it.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  list(LENGTH sources count)
  if(count LESS 4)
    # A precompiled header costs about what three test files do.
  elseif((ARG_OWN_PCH OR ARG_PCH) AND ZZ_PCH)
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> ${ARG_PCH})
  elseif(TARGET zz_test_pch)
    target_precompile_headers(${target} REUSE_FROM zz_test_pch)
  endif()
  set(env "")
  set(emulator "")
  if(ZZ_SANITIZE STREQUAL "address")
    # Suites unwind fast at each allocation: the slow unwinder made
    # allocation-heavy tests tens of times slower, past their time-out on a
    # two-core machine. SLOW_UNWIND suites start viewers that load and unload
    # the OpenGL driver and check their leaks at exit: only a slow unwind
    # reaches a frame of a library still loaded then, which the suppressions
    # can name.
    set(fast 1)
    if(ARG_SLOW_UNWIND)
      set(fast 0)
    endif()
    set(env ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:fast_unwind_on_malloc=${fast}:print_suppressions=0")
    if(ARG_FAST_UNWIND)
      set(emulator ${PROJECT_SOURCE_DIR}/tests/support/lsan-tracer-retry.sh)
      set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR ${emulator})
    endif()
  elseif(ZZ_SANITIZE STREQUAL "thread")
    set(env ENVIRONMENT "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp:print_suppressions=0")
  endif()
  set(filter "")
  if(ARG_SERIAL)
    list(JOIN ARG_SERIAL ":" serial)
    set(filter "-${serial}")
  endif()
  zz_add_test_groups(${target} FILTER "${filter}" EMULATOR "${emulator}"
    PROPERTIES LABELS ${label} TIMEOUT 900 ${env})
  foreach(name ${ARG_SERIAL})
    add_test(NAME ${name} COMMAND ${target} --gtest_filter=${name} WORKING_DIRECTORY ${ZZ_BIN_DIR})
    set_tests_properties(${name} PROPERTIES LABELS ${label} TIMEOUT 300 RUN_SERIAL TRUE ${env})
  endforeach()
endfunction()
