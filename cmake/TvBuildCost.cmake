# What keeps a cold build affordable on a 2-core CI machine with an empty
# ccache. scripts/ci-cost.sh measures the effect of every setting here.
#
# - Precompiled headers: nearly every translation unit includes the same
#   standard and Qt Core headers (about 100,000 preprocessed lines each), and
#   parsing them was half the cost of a typical file. Two headers are
#   precompiled per build, one for the libraries and programs and one for the
#   tests (which add GoogleTest); every target reuses one of them, so each is
#   compiled once. Reuse needs identical flags that touch these headers, so
#   -pthread is on every target (see tv_options) and the owners link what
#   their users link. -DTV_PRECOMPILE_HEADERS=OFF builds without them, which
#   shows a file that misses an include.
# - moc runs only for the libraries; tests and benchmarks declare no
#   signals (tv_add_test_suite turns it on for a suite with a Q_OBJECT).
# - Test code is compiled at -Og: the tests exercise the libraries, which keep
#   the build's optimisation; GoogleTest's assertion code is most of a test
#   file's compile time and gains nothing from -O2 (-Og compiles it fastest,
#   faster even than -O0, which emits more code).
# - mold (or lld) links: linking the test programs with debug information was
#   a large share of the build with GNU ld.
# - Unity builds: CMake compiles the .cpp files of a target in batches of
#   TV_UNITY_BATCH_SIZE, each batch one translation unit, so the headers
#   that the precompiled header leaves out (project, Qt Gui and Widgets,
#   FFmpeg) are parsed and their inline and template code instantiated once
#   per batch instead of once per file. On for the libraries, the application
#   and tv_app, the test suites and tv_testsupport, and the benchmarks; off
#   for the fuzz targets (one source each). Files of one batch share one
#   scope, so file-local names (anonymous namespaces, static functions,
#   constants, macros) must be unique within a target: a clash either fails
#   to compile or, worse, an overload of another file wins silently.
#   scripts/unity-collisions.py lists such names; -DTV_UNITY_BUILD=OFF
#   builds every file alone, which shows a file that misses an include that
#   a file before it in its batch happened to provide.

option(TV_PRECOMPILE_HEADERS "Precompile the common standard, Qt Core and GoogleTest headers" ON)
option(TV_UNITY_BUILD "Compile the .cpp files of a target in batches (unity builds)" ON)
# Files per batch: larger batches parse the shared headers fewer times but
# rebuild more code when one file changes, and leave fewer units to spread
# over the cores.
set(TV_UNITY_BATCH_SIZE 8 CACHE STRING "Files per unity batch")

# Headers most files include anyway. Only headers that every user may see:
# nothing with macros that change other code, nothing from FFmpeg or RtAudio
# (their users are few and each pulls its own C headers in extern "C").
set(TV_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstring>
  <functional> <limits> <memory> <mutex> <optional> <span> <string> <utility>
  <vector>
  <QByteArray> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QJsonValue>
  <QList> <QObject> <QString> <QStringList> <QStringView> <QUrl> <QUuid>)
set(TV_PCH_TEST_HEADERS ${TV_PCH_HEADERS} <gtest/gtest.h>)

# Test code's optimisation; it follows the build type's flags, so it wins.
set(TV_TEST_OPTIMIZATION_FLAGS -Og)

include(CheckLinkerFlag)
set(TV_LINKER "" CACHE STRING "Linker for -fuse-ld (empty: mold, else lld, else the compiler's default)")
if(NOT TV_LINKER)
  foreach(_tv_ld mold lld)
    check_linker_flag(CXX -fuse-ld=${_tv_ld} TV_LINKER_${_tv_ld}_WORKS)
    if(TV_LINKER_${_tv_ld}_WORKS)
      set(TV_LINKER ${_tv_ld} CACHE STRING "Linker for -fuse-ld" FORCE)
      break()
    endif()
  endforeach()
endif()
if(TV_LINKER)
  add_link_options(-fuse-ld=${TV_LINKER})
  message(STATUS "Linking with ${TV_LINKER}")
endif()

if(TV_PRECOMPILE_HEADERS)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # ccache needs it to hash a precompiled header in place of its text
    # (with sloppiness pch_defines,time_macros set by the Makefile).
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fpch-preprocess>)
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Without it every rebuild of the header changes every user's hash.
    # Quoted: unquoted, the space splits the expression into two arguments
    # that reach the compiler as two broken words.
    add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>")
  endif()

  # The owners: an empty file each, compiled with the flags of their users.
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/tv_pch/Owner.cpp
    CONTENT "// Owner of a shared precompiled header; nothing else.\n")
  add_library(tv_pch_code OBJECT ${CMAKE_BINARY_DIR}/tv_pch/Owner.cpp)
  target_link_libraries(tv_pch_code PRIVATE tv_options Qt6::Core)
  target_precompile_headers(tv_pch_code PRIVATE ${TV_PCH_HEADERS})
endif()

# tv_add_test_pch_owner()
# The owner of the tests' header; called once GoogleTest has been found.
function(tv_add_test_pch_owner)
  if(NOT TV_PRECOMPILE_HEADERS)
    return()
  endif()
  add_library(tv_pch_tests OBJECT ${CMAKE_BINARY_DIR}/tv_pch/Owner.cpp)
  target_link_libraries(tv_pch_tests PRIVATE tv_options Qt6::Core GTest::gtest)
  target_compile_options(tv_pch_tests PRIVATE ${TV_TEST_OPTIMIZATION_FLAGS})
  target_precompile_headers(tv_pch_tests PRIVATE ${TV_PCH_TEST_HEADERS})
endfunction()

# tv_apply_build_cost(<target> CODE|TEST [NO_UNITY])
# CODE: libraries, the application and benchmarks; TEST: test programs and
# their support library. NO_UNITY: never batched (the fuzz targets).
function(tv_apply_build_cost target kind)
  cmake_parse_arguments(ARG "NO_UNITY" "" "" ${ARGN})
  if(kind STREQUAL "TEST")
    target_compile_options(${target} PRIVATE ${TV_TEST_OPTIMIZATION_FLAGS})
    set(_owner tv_pch_tests)
  else()
    set(_owner tv_pch_code)
  endif()
  if(TV_PRECOMPILE_HEADERS)
    target_precompile_headers(${target} REUSE_FROM ${_owner})
  endif()
  if(TV_UNITY_BUILD AND NOT ARG_NO_UNITY)
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${TV_UNITY_BATCH_SIZE})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # GCC warns about a class with a base or member of an anonymous
      # namespace's type when the class is defined in a header, since every
      # file including the header would get a different type. To GCC the
      # .cpp files of a batch are included files, so every test fixture kept
      # in an anonymous namespace would be reported. The build without unity
      # keeps the warning for real headers.
      target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
    endif()
  endif()
endfunction()
