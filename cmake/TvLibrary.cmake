# tv_add_library(<folder> [DEPS <targets>...])
# One static library per folder of src/, named tv_<folder>, holding every
# .cpp under it. Headers are included from the src/ root.
function(tv_add_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp
    ${CMAKE_SOURCE_DIR}/src/${folder}/*.h
    ${CMAKE_SOURCE_DIR}/src/${folder}/*.qrc)
  add_library(tv_${folder} STATIC ${_sources})
  target_include_directories(tv_${folder} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(tv_${folder} PUBLIC tv_options ${ARG_DEPS})
  set_target_properties(tv_${folder} PROPERTIES AUTOMOC ON AUTORCC ON)
  tv_apply_build_cost(tv_${folder} CODE)
endfunction()

# tv_add_test_suite(<folder> [DEPS <targets>...])
# One GoogleTest executable per folder of tests/, run through CTest.
# The JACK tests of every suite, by the naming rule below, and their timeout
# in seconds: well above what one takes on a loaded machine, well below the
# default.
set(TV_JACK_TEST_FILTER "*Jack*.*")
set(TV_JACK_SUITE_REGEX "Jack")
set(TV_JACK_TEST_TIMEOUT 30)
# The case watchdog (tests/support/CaseWatchdog.h) prints the stacks of a
# stalled JACK test before CTest's timeout kills it without a trace.
set(TV_JACK_CASE_SECONDS 25)
function(tv_add_test_suite folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/${folder}/*.h)
  if(NOT _sources)
    return()
  endif()
  add_executable(tv_tests_${folder} ${_sources})
  # moc only for a suite whose own types declare signals or slots (a fake
  # D-Bus service, for instance).
  foreach(_source IN LISTS _sources)
    file(STRINGS ${_source} _qobject REGEX "Q_OBJECT")
    if(_qobject)
      set_target_properties(tv_tests_${folder} PROPERTIES AUTOMOC ON)
      break()
    endif()
  endforeach()
  target_link_libraries(tv_tests_${folder} PRIVATE tv_testsupport tv_${folder} ${ARG_DEPS})
  tv_apply_build_cost(tv_tests_${folder} TEST)
  # Tests are listed at test time, inside the test services, because the
  # test main needs a display for QApplication. Each suite is one test.
  # A test that talks to a JACK server has "Jack" in its suite name (see
  # tests/support/TestSupport.h). Those tests stay one process each and hold
  # the one "jack" resource lock, so CTest runs them one at a time beside
  # the others, and have a short timeout, so a stall inside libjack fails
  # that test alone.
  tv_add_suite_tests(tv_tests_${folder} EXCLUDE "${TV_JACK_SUITE_REGEX}")
  gtest_discover_tests(tv_tests_${folder}
    TEST_FILTER "${TV_JACK_TEST_FILTER}"
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES RESOURCE_LOCK jack TIMEOUT ${TV_JACK_TEST_TIMEOUT}
      ENVIRONMENT "${TV_TEST_ENVIRONMENT}"
      ENVIRONMENT_MODIFICATION "TV_TEST_CASE_SECONDS=set:${TV_JACK_CASE_SECONDS}")
endfunction()

# tv_add_benchmark(<name> SOURCES <files>... DEPS <targets>...)
# A Google Benchmark program under bench/, run by `make bench`.
function(tv_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/bench)
  target_link_libraries(${name} PRIVATE tv_options benchmark::benchmark ${ARG_DEPS})
  tv_apply_build_cost(${name} CODE)
  set_property(GLOBAL APPEND PROPERTY TV_BENCHMARKS ${name})
endfunction()

# tv_add_fuzzer(<name> SOURCES <files>... DEPS <targets>... [GENERATED_SEEDS]
#               [OPTIONS <libFuzzer flags>...])
# One fuzz target: a source file defining LLVMFuzzerTestOneInput (and
# LLVMFuzzerInitialize where it needs one). With -DTV_FUZZ=ON (clang) it is a
# libFuzzer program that `make fuzz` runs with OPTIONS; otherwise the same
# source is linked against the replay main of fuzz/support. Either way, with
# tests on, CTest replays the seed corpus once: corpus/<name>/ beside the
# calling CMakeLists.txt and, with GENERATED_SEEDS, the seeds that
# fuzz/make-seeds.sh writes for <name> at build time.
function(tv_add_fuzzer name)
  cmake_parse_arguments(ARG "GENERATED_SEEDS" "" "SOURCES;DEPS;OPTIONS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/fuzz)
  target_link_libraries(${name} PRIVATE tv_options tv_fuzz_support ${ARG_DEPS})
  if(TV_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${name} PRIVATE tv_fuzz_replay_main)
    tv_apply_build_cost(${name} CODE NO_UNITY)
  endif()

  set(_corpus "")
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
    list(APPEND _corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  endif()
  if(ARG_GENERATED_SEEDS)
    list(APPEND _corpus ${TV_FUZZ_SEED_DIR}/${name})
    add_dependencies(${name} tv_fuzz_seeds)
  endif()
  if(NOT _corpus)
    message(FATAL_ERROR "fuzz target ${name} has no seed corpus")
  endif()

  if(TV_BUILD_TESTS)
    # -runs=0: libFuzzer executes the corpus and stops; the replay main
    # ignores flags.
    add_test(NAME FuzzSeeds.${name} COMMAND ${name} -runs=0 ${_corpus})
    set_tests_properties(FuzzSeeds.${name} PROPERTIES TIMEOUT 120 LABELS fuzz)
  endif()

  # One line per target for fuzz/run-fuzzers.sh: name, program, corpus
  # folders (colon-separated), libFuzzer flags (space-separated).
  list(JOIN _corpus ":" _corpus_text)
  list(JOIN ARG_OPTIONS " " _options_text)
  set_property(GLOBAL APPEND PROPERTY TV_FUZZ_TARGETS ${name})
  set_property(GLOBAL APPEND PROPERTY TV_FUZZ_MANIFEST
    "${name}\t$<TARGET_FILE:${name}>\t${_corpus_text}\t${_options_text}")
endfunction()

# tv_define_path_from_program(<target> <macro> <path>)
# Defines <macro> in <target>'s code as <path> (which may be a generator
# expression such as $<TARGET_FILE:...>) relative to the folder of
# <target>'s program; support/ProgramFolder.h (tests/) turns it into a path
# at run time. A compile line that named the checkout or the build folder
# would differ in every clone, and ccache would compile the code anew in
# each: CI builds in a fresh clone in another folder.
function(tv_define_path_from_program target macro path)
  target_compile_definitions(${target} PRIVATE
    "${macro}=\"$<PATH:RELATIVE_PATH,${path},$<TARGET_FILE_DIR:${target}>>\"")
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endfunction()
