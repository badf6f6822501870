#!/bin/sh
# The NDI video send's tests (the concurrent senders among them) under
# ThreadSanitizer, without building the whole devices suite with it: the
# send's sources and its test are compiled with -fsanitize=thread against
# the lower libraries of a ThreadSanitizer build folder, then run inside the
# test services. Not part of `make test`.
#
# First: cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
#          -DTV_SANITIZE=thread -DTV_BUILD_BENCH=OFF \
#          "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1"
#        cmake --build build-tsan --target tv_media
#        and the plain build (for the fake NDI runtimes).
# Qt is not instrumented: its event queue hands work between threads
# behind synchronisation ThreadSanitizer cannot see, so those hand-offs are
# suppressed (scripts/tsan-qt-events.supp).
set -e
cd "$(dirname "$0")/.."
out=build-tsan/ndi-send
mkdir -p "$out"
/usr/lib/qt6/libexec/moc -I src src/devices/NDISender.h -o "$out/moc_NDISender.cpp"
g++ -std=c++20 -O1 -g1 -fsanitize=thread -fno-omit-frame-pointer -fPIC -pthread -DQT_NO_FOREACH \
  -DTV_FAKE_NDI_DIR="\"$PWD/build/fake-ndi\"" -DTV_FIXTURE_DIR="\"$PWD/build/fixtures\"" \
  -Isrc -Itests -Itests/devices -Itests/devices/ndi_runtime $(pkg-config --cflags Qt6Core Qt6Gui Qt6Widgets Qt6Test) \
  tests/devices/NDIVideoSenderTest.cpp tests/support/TestMain.cpp tests/support/TestSupport.cpp \
  src/devices/NDIVideoSender.cpp src/devices/NDISender.cpp src/devices/NDILibrary.cpp \
  src/devices/NDILetterboxScaler.cpp src/devices/NDIInputRegistry.cpp src/output/HalfFloatToBGRA.cpp \
  "$out/moc_NDISender.cpp" -o "$out/tv_tsan_ndi_send" \
  -Wl,--start-group build-tsan/src/libtv_media.a build-tsan/src/libtv_audio.a build-tsan/src/libtv_platform.a \
  build-tsan/src/libtv_diagnostics.a build-tsan/src/libtv_model.a -Wl,--end-group \
  $(pkg-config --libs Qt6Core Qt6Gui Qt6Widgets Qt6Test Qt6OpenGL Qt6DBus libavformat libavcodec libavutil \
    libswscale libswresample libavdevice rtaudio rtmidi libpipewire-0.3 jack) \
  -lgtest -lgmock -lGL -lEGL -ldl -lpthread
TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/scripts/tsan-qt-events.supp" \
  scripts/test-env.sh "$out/tv_tsan_ndi_send" --gtest_filter='NDIVideoSend*'
