# Run by ctest (through the include file zz_add_test_groups writes) whenever
# a suite's executable is newer than its list: asks the executable for its
# tests and writes one ctest entry per group of at most ZZ_GROUP_SIZE tests of
# one GoogleTest suite, each run as one process.
#
# In: ZZ_EXE, ZZ_EMULATOR, ZZ_FILTER, ZZ_GROUP_SIZE, ZZ_WORKING_DIR,
#     ZZ_PROPERTIES (a list of property/value pairs), ZZ_CTEST_FILE.

set(list_command ${ZZ_EMULATOR} "${ZZ_EXE}" --gtest_list_tests)
if(ZZ_FILTER)
  list(APPEND list_command "--gtest_filter=${ZZ_FILTER}")
endif()
execute_process(COMMAND ${list_command}
                WORKING_DIRECTORY "${ZZ_WORKING_DIR}"
                TIMEOUT 120
                OUTPUT_VARIABLE output
                ERROR_VARIABLE errors
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Cannot list the tests of ${ZZ_EXE} (${result}):\n${output}\n${errors}")
endif()

# "Suite." lines, then "  Test" lines; both may carry a "  # GetParam() = ..."
# comment. Semicolons are list separators here: no test name has one.
string(REPLACE ";" "" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE " +#.*$" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set("tests_${suite}" "")
  elseif(line MATCHES "^  +([^ ]+)$" AND suite)
    list(APPEND "tests_${suite}" "${suite}.${CMAKE_MATCH_1}")
  endif()
endforeach()

set(script "")
foreach(suite IN LISTS suites)
  set(tests ${tests_${suite}})
  list(LENGTH tests count)
  if(count EQUAL 0)
    continue()
  endif()
  math(EXPR groups "(${count} + ${ZZ_GROUP_SIZE} - 1) / ${ZZ_GROUP_SIZE}")
  # Spread evenly: 9 tests in groups of 8 run as 5 and 4, not 8 and 1.
  math(EXPR size "(${count} + ${groups} - 1) / ${groups}")
  set(index 0)
  set(group 1)
  while(index LESS count)
    list(SUBLIST tests ${index} ${size} chunk)
    list(JOIN chunk ":" filter)
    if(groups EQUAL 1)
      set(name "${suite}")
    else()
      set(name "${suite}[${group}/${groups}]")
    endif()
    string(APPEND script
      "add_test([==[${name}]==] ${ZZ_EMULATOR} [==[${ZZ_EXE}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${ZZ_WORKING_DIR}]==]")
    set(pairs ${ZZ_PROPERTIES})
    while(pairs)
      list(POP_FRONT pairs key value)
      string(APPEND script " ${key} [==[${value}]==]")
    endwhile()
    string(APPEND script ")\n")
    math(EXPR index "${index} + ${size}")
    math(EXPR group "${group} + 1")
  endwhile()
endforeach()
file(WRITE "${ZZ_CTEST_FILE}" "${script}")
