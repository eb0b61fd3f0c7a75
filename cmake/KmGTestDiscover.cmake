# Run by ctest (TEST_INCLUDE_FILES, see km_test): registers the tests of one GoogleTest program.
# Each test suite is one ctest test, one process running every case of the suite
# (--gtest_filter=Suite.*), so start-up (sanitizers, Qt) is paid once per suite, not once per case.
# Suites named in KM_GT_CASE_SUITES, and every suite when the environment has KM_TEST_CASES=1, get
# one ctest test per case instead (named Suite.Case, as GoogleTest names them).
# Input variables: KM_GT_EXE, KM_GT_DIR (working folder), KM_GT_OUT (prefix of the generated
# files), KM_GT_PROPS (test properties), KM_GT_CASE_SUITES, KM_GT_TIMEOUT (seconds per case),
# KM_GT_LAUNCHER (a command the program runs under, with its arguments; may be empty).
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${KM_GT_EXE}")
  get_filename_component(km_gt_name "${KM_GT_EXE}" NAME)
  add_test(${km_gt_name}_NOT_BUILT ${km_gt_name}_NOT_BUILT)
  return()
endif()

set(km_gt_suites "${KM_GT_OUT}_suites.cmake")
set(km_gt_cases "${KM_GT_OUT}_cases.cmake")

function(km_gt_quote out value)
  set(eq "=")
  while(value MATCHES "]${eq}]")
    string(APPEND eq "=")
  endwhile()
  set(${out} "[${eq}[${value}]${eq}]" PARENT_SCOPE)
endfunction()

function(km_gt_generate)
  execute_process(COMMAND "${KM_GT_EXE}" --gtest_list_tests
    WORKING_DIRECTORY "${KM_GT_DIR}" TIMEOUT 60
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${KM_GT_EXE} failed (${rc}):\n${listing}\n${errors}")
  endif()
  km_gt_quote(exe "${KM_GT_EXE}")
  set(launch "")
  foreach(a IN LISTS KM_GT_LAUNCHER)
    km_gt_quote(q "${a}")
    string(APPEND launch "${q} ")
  endforeach()
  set(exe "${launch}${exe}")
  km_gt_quote(dir "${KM_GT_DIR}")
  set(common "WORKING_DIRECTORY ${dir} ${KM_GT_PROPS}")
  # A per-case test that skips its case is reported as skipped; a suite is skipped only when it has
  # a single case (a suite's output that shows one skip may also hold passes and failures).
  set(skip [==[SKIP_REGULAR_EXPRESSION [=[\[  SKIPPED \]]=]]==])
  set(suites_script "")
  set(cases_script "")
  set(suite "")
  set(cases "")
  # Lines: "Suite." (typed suites: "Suite/0.  # TypeParam = T") then "  Case" (parameterized:
  # "  Case/0  # GetParam() = V").
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  list(APPEND lines "END.")
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      continue()
    endif()
    if(line MATCHES "^  ")
      if(NOT suite STREQUAL "")
        string(REGEX REPLACE " +#.*" "" c "${line}")
        string(STRIP "${c}" c)
        list(APPEND cases "${c}")
      endif()
      continue()
    endif()
    if(NOT line MATCHES "^[A-Za-z_][A-Za-z0-9_/]*\\.( *#.*)?$")
      continue()
    endif()
    if(NOT suite STREQUAL "")
      set(per_case "")
      foreach(c IN LISTS cases)
        km_gt_quote(name "${suite}.${c}")
        km_gt_quote(filter "--gtest_filter=${suite}.${c}")
        string(APPEND per_case "add_test(${name} ${exe} ${filter})\n"
          "set_tests_properties(${name} PROPERTIES ${common} TIMEOUT ${KM_GT_TIMEOUT} ${skip})\n")
        if(suite MATCHES "^DISABLED_" OR c MATCHES "^DISABLED_")
          string(APPEND per_case "set_tests_properties(${name} PROPERTIES DISABLED TRUE)\n")
        endif()
      endforeach()
      string(APPEND cases_script "${per_case}")
      if(suite IN_LIST KM_GT_CASE_SUITES)
        string(APPEND suites_script "${per_case}")
      else()
        list(LENGTH cases n)
        # The cases run one after the other in this process: a little more time for each further
        # one, at most three times a single case's.
        math(EXPR timeout "${KM_GT_TIMEOUT} + (${n} - 1) * ${KM_GT_TIMEOUT} / 10")
        math(EXPR most "${KM_GT_TIMEOUT} * 3")
        if(timeout GREATER most)
          set(timeout ${most})
        endif()
        km_gt_quote(name "${suite}")
        km_gt_quote(filter "--gtest_filter=${suite}.*")
        set(props "${common} TIMEOUT ${timeout}")
        if(n EQUAL 1)
          string(APPEND props " ${skip}")
        endif()
        string(APPEND suites_script "add_test(${name} ${exe} ${filter})\n"
          "set_tests_properties(${name} PROPERTIES ${props})\n")
      endif()
    endif()
    string(REGEX REPLACE "\\.( *#.*)?$" "" suite "${line}")
    set(cases "")
  endforeach()
  file(WRITE "${km_gt_suites}" "${suites_script}")
  file(WRITE "${km_gt_cases}" "${cases_script}")
endfunction()

if(NOT EXISTS "${km_gt_suites}" OR NOT EXISTS "${km_gt_cases}"
   OR NOT "${km_gt_suites}" IS_NEWER_THAN "${KM_GT_EXE}"
   OR NOT "${km_gt_suites}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}"
   OR NOT "${km_gt_suites}" IS_NEWER_THAN "${KM_GT_SELF}")
  km_gt_generate()
endif()
if("$ENV{KM_TEST_CASES}" STREQUAL "1")
  include("${km_gt_cases}")
else()
  include("${km_gt_suites}")
endif()
