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
function(tv_add_test_suite folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/${folder}/*.h)
  if(NOT _sources)
    return()
  endif()
  add_executable(tv_tests_${folder} ${_sources})
  target_link_libraries(tv_tests_${folder} PRIVATE tv_testsupport tv_${folder} ${ARG_DEPS})
  tv_apply_build_cost(tv_tests_${folder} TEST)
  # Discovery runs at test time, inside the test services, because the
  # test main needs a display for QApplication.
  gtest_discover_tests(tv_tests_${folder}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120)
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

# tv_add_fuzzer(<name> SOURCES <files>... DEPS <targets>...)
# A libFuzzer target, built only with -DTV_FUZZ=ON and clang.
function(tv_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT TV_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE tv_options ${ARG_DEPS})
endfunction()
