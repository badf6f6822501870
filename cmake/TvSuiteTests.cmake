# tv_add_suite_tests(<target> [EXCLUDE <regex>] [TIMEOUT <seconds>]
#                    [RESOURCE_LOCK <resource>])
# One CTest test per GoogleTest suite of <target>: the suite's cases run in
# one process, `<target> --gtest_filter=<Suite>.*`. Starting a test program
# (its libraries, the QApplication, the X connection, the sanitizers' set-up
# and leak check) costs far more than most cases, so a process per case
# spent most of the test time on starting.
# The suites are listed when CTest runs, inside the test services (the
# test main needs a display), and again whenever the program was rebuilt.
# Suites whose name matches EXCLUDE are left to another discovery (the JACK
# tests keep a process and a lock per case). A suite whose every case
# skipped is reported as skipped: the test main prints
# TV_ALL_TESTS_SKIPPED_LINE then. Each test gets TV_TEST_ENVIRONMENT (the
# caller's, NAME=VALUE entries) as its ENVIRONMENT; a test's own settings go
# in ENVIRONMENT_MODIFICATION, which adds to it. A stalled case is caught by
# the case watchdog of the test main (tests/support/CaseWatchdog.h), which
# prints the stacks; TIMEOUT bounds the whole suite and is well above its
# cases' sum.
set(TV_ALL_TESTS_SKIPPED_LINE "All tests of this run were skipped.")
# Suites that make their window the active one to type into it, or click
# through a popup list. The test services' display has no window manager:
# the last program to activate a window takes the keyboard focus from every
# other (a modal dialog does as it shows), and an editor that loses it ends
# its edit; a popup grabs the display's pointer and keyboard, and closes,
# unchosen, when another program's popup takes them. These suites each run
# on an X display of their own (scripts/with-own-display.sh).
set(TV_FOCUS_SUITE_REGEX
  "^(SmallFields|Preferences|OutputSettingsCards|KeyboardInCompositorMode|ShowKeysInPopups|ProgramMonitorOnAir|DocumentOpens|ShowLockKey|SingleOutputCueOnApplication)$")
# Suites that read their windows' pixels back from the screen: a window
# another test shows over theirs on the shared display (the main window of
# every application suite opens at the top left) covers the pixels they
# read, which happens when a loaded machine stretches both tests' time on
# screen. These suites too each run on an X display of their own.
set(TV_SCREEN_READ_SUITE_REGEX
  "^(LogDrawerOnApplication|Regions/OutputWindowRegionTest|DisplayOutputWindowTest|ShellViews)$")
set(TV_OWN_DISPLAY_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/../scripts/with-own-display.sh")
# Suites that switch the display modes of their screens (which would resize
# the shared display under every other test) and need two of them: each
# runs on a two-screen X display of its own.
set(TV_DISPLAY_MODE_SUITE_REGEX "^RandRDisplayModes$")
# Suites that lay the main window out on a 1280 x 720 screen as well as on
# a full HD one: each runs on a two-screen X display of its own whose first
# screen is the small one (Qt sizes a new window by the first screen).
set(TV_SMALL_SCREEN_SUITE_REGEX "^MainWindowLayout$")

function(tv_add_suite_tests target)
  cmake_parse_arguments(ARG "" "EXCLUDE;TIMEOUT;RESOURCE_LOCK" "" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 900)
  endif()
  set(_base ${CMAKE_CURRENT_BINARY_DIR}/${target})
  set(_include ${_base}_suites_include.cmake)
  set(_tests ${_base}_suites.cmake)
  file(GENERATE OUTPUT ${_include} CONTENT
"include([==[${CMAKE_SOURCE_DIR}/cmake/TvSuiteTests.cmake]==])
tv_suite_tests_file(
  [==[$<TARGET_FILE:${target}>]==]
  [==[${_tests}]==]
  [==[${ARG_EXCLUDE}]==]
  [==[${ARG_TIMEOUT}]==]
  [==[${CMAKE_CURRENT_BINARY_DIR}]==]
  [==[${ARG_RESOURCE_LOCK}]==]
  [==[${TV_TEST_ENVIRONMENT}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_include})
endfunction()

# Run by CTest: (re)writes <tests_file> when <program> is newer and includes
# it. A program that cannot list its tests gets one failing test that shows
# why.
function(tv_suite_tests_file program tests_file exclude timeout workdir lock environment)
  if(NOT EXISTS "${program}")
    get_filename_component(_name "${program}" NAME)
    add_test("${_name}_NOT_BUILT" "${_name}_NOT_BUILT")
    return()
  endif()
  if(NOT EXISTS "${tests_file}" OR NOT "${tests_file}" IS_NEWER_THAN "${program}"
     OR NOT "${tests_file}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}"
     OR NOT "${tests_file}" IS_NEWER_THAN "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
    _tv_write_suite_tests("${program}" "${tests_file}" "${exclude}" "${timeout}" "${workdir}" "${lock}"
      "${environment}")
  endif()
  include("${tests_file}")
endfunction()

function(_tv_write_suite_tests program tests_file exclude timeout workdir lock environment)
  get_filename_component(_name "${program}" NAME)
  execute_process(COMMAND "${program}" --gtest_list_tests
    WORKING_DIRECTORY "${workdir}"
    TIMEOUT 60
    OUTPUT_VARIABLE _listing
    ERROR_VARIABLE _errors
    RESULT_VARIABLE _result)
  set(_content "")
  set(_lock "")
  if(lock)
    set(_lock " RESOURCE_LOCK [==[${lock}]==]")
  endif()
  set(_environment "")
  if(environment)
    set(_environment " ENVIRONMENT [==[${environment}]==]")
  endif()
  if(NOT _result EQUAL 0)
    # Listing again as the test shows the failure in CTest's output.
    string(APPEND _content "add_test([==[${_name}.ListsItsTests]==] [==[${program}]==] --gtest_list_tests)\n")
    file(WRITE "${tests_file}" "${_content}")
    message(WARNING "${_name} could not list its tests (${_result}): ${_errors}")
    return()
  endif()
  string(REPLACE ";" "\\;" _listing "${_listing}")
  string(REPLACE "\n" ";" _lines "${_listing}")
  foreach(_line IN LISTS _lines)
    # A suite line starts in the first column: "Suite." or
    # "Prefix/Suite/0.  # TypeParam = ..."; its cases follow, indented.
    if(_line MATCHES "^([^ #][^ ]*)\\.")
      set(_suite "${CMAKE_MATCH_1}")
      if(exclude AND _suite MATCHES "${exclude}")
        continue()
      endif()
      set(_command "[==[${program}]==]")
      if(_suite MATCHES "${TV_FOCUS_SUITE_REGEX}" OR _suite MATCHES "${TV_SCREEN_READ_SUITE_REGEX}")
        get_filename_component(_script "${TV_OWN_DISPLAY_SCRIPT}" ABSOLUTE)
        set(_command "[==[${_script}]==] ${_command}")
      elseif(_suite MATCHES "${TV_DISPLAY_MODE_SUITE_REGEX}")
        get_filename_component(_script "${TV_OWN_DISPLAY_SCRIPT}" ABSOLUTE)
        set(_command "[==[${_script}]==] --two-screens ${_command}")
      elseif(_suite MATCHES "${TV_SMALL_SCREEN_SUITE_REGEX}")
        get_filename_component(_script "${TV_OWN_DISPLAY_SCRIPT}" ABSOLUTE)
        set(_command "[==[${_script}]==] --small-screen-first ${_command}")
      endif()
      string(APPEND _content
        "add_test([==[${_suite}]==] ${_command} [==[--gtest_filter=${_suite}.*]==])\n"
        "set_tests_properties([==[${_suite}]==] PROPERTIES WORKING_DIRECTORY [==[${workdir}]==]"
        " TIMEOUT ${timeout}${_lock}${_environment} SKIP_REGULAR_EXPRESSION [==[${TV_ALL_TESTS_SKIPPED_LINE}]==])\n")
    endif()
  endforeach()
  file(WRITE "${tests_file}" "${_content}")
endfunction()
