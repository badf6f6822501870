# shellcheck shell=sh
# Sourced by the scripts/tsan-*.sh runs, from the repository root: builds
# one test program from chosen sources with -fsanitize=thread against the
# lower libraries of a ThreadSanitizer build folder, without building a whole
# test suite with it, and runs it inside the test services. Not part of
# `make test`.
#
# First: cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
#          -DTV_SANITIZE=thread -DTV_BUILD_BENCH=OFF \
#          "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1"
#        and the plain build (for the fake NDI runtimes and the fixtures).
#
# Qt and glib are not instrumented: their event queue hands work between
# threads behind synchronisation ThreadSanitizer cannot see, so those
# hand-offs are suppressed (scripts/tsan-qt-events.supp).
#
# TSAN_OPTIONS given to a run go after ours (halt_on_error=0 to read every
# report, print_suppressions=1 to see which lines matched); JOBS sets how
# many sources compile at once (3).

tsan_dir=build-tsan

# The test main and helpers every program needs (used by the scripts).
# shellcheck disable=SC2034
tsan_test_support="tests/support/TestMain.cpp tests/support/TestSupport.cpp"

# tsan_build NAME "HEADERS TO MOC" "LIBRARIES" SOURCES...
# LIBRARIES are tv_* library names of build-tsan (any order), brought up
# to date first. Builds build-tsan/NAME/tv_tsan_NAME; each source compiles
# through ccache.
tsan_build() {
  tsan_name=$1 tsan_moc=$2 tsan_libraries=$3
  shift 3
  # shellcheck disable=SC2086
  cmake --build "$tsan_dir" -j "${JOBS:-3}" --target $tsan_libraries
  tsan_out=$tsan_dir/$tsan_name
  mkdir -p "$tsan_out/obj"
  tsan_sources="$*"
  for header in $tsan_moc; do
    moc_source="$tsan_out/moc_$(basename "$header" .h).cpp"
    /usr/lib/qt6/libexec/moc -I src "$header" -o "$moc_source"
    tsan_sources="$tsan_sources $moc_source"
  done
  TSAN_CXXFLAGS="-std=c++20 -O1 -g1 -fsanitize=thread -fno-omit-frame-pointer -fPIC -pthread -DQT_NO_FOREACH \
    -Wall -Wextra -Wpedantic -Werror -Wno-maybe-uninitialized \
    -Isrc -Itests -Itests/devices -Itests/devices/ndi_runtime \
    $(pkg-config --cflags Qt6Core Qt6Gui Qt6Widgets Qt6Test libpipewire-0.3)"
  export TSAN_CXXFLAGS
  tsan_objects=
  for source in $tsan_sources; do
    tsan_objects="$tsan_objects $tsan_out/obj/$(echo "$source" | tr / _).o"
  done
  # One object per source, named after its path: "obj/<path with _>.o". The
  # fake NDI runtimes and the fixtures are the plain build's, named from the
  # program's folder (build-tsan/NAME) as the build names them.
  # shellcheck disable=SC2016,SC2086
  printf '%s\n' $tsan_sources | xargs -P "${JOBS:-3}" -I{} sh -c \
    'ccache g++ $TSAN_CXXFLAGS -DTV_FAKE_NDI_DIR_FROM_PROGRAM="\"../../build/fake-ndi\"" -DTV_FIXTURE_DIR_FROM_PROGRAM="\"../../build/fixtures\"" \
       -c "$1" -o "$2/obj/$(echo "$1" | tr / _).o"' sh {} "$tsan_out"
  tsan_archives=
  for library in $tsan_libraries; do
    tsan_archives="$tsan_archives $tsan_dir/src/lib$library.a"
  done
  # shellcheck disable=SC2046,SC2086
  g++ -fsanitize=thread -pthread $tsan_objects -o "$tsan_out/tv_tsan_$tsan_name" \
    -Wl,--start-group $tsan_archives -Wl,--end-group \
    $(pkg-config --libs Qt6Core Qt6Gui Qt6Widgets Qt6Test Qt6OpenGL Qt6DBus libavformat libavcodec libavutil \
      libswscale libswresample libavdevice rtaudio rtmidi libpipewire-0.3 jack libheif) \
    -lgtest -lgmock -lGL -lEGL -ldl -lpthread
}

# tsan_run NAME [test program arguments...]
tsan_run() {
  tsan_name=$1
  shift
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan-qt-events.supp ${TSAN_OPTIONS:-}" \
    scripts/test-env.sh "$tsan_dir/$tsan_name/tv_tsan_$tsan_name" "$@"
}
