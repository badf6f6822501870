#!/bin/sh
# The NDI video send's tests (the concurrent senders among them) under
# ThreadSanitizer; how to prepare build-tsan is in scripts/tsan-common.sh
# (libraries: see below).
set -e
cd "$(dirname "$0")/.."
. scripts/tsan-common.sh
# shellcheck disable=SC2086
tsan_build ndi-send "src/devices/ndi/NDISender.h" \
  "tv_media tv_audio tv_platform tv_diagnostics tv_model" \
  $tsan_test_support tests/devices/ndi/NDIVideoSenderTest.cpp \
  src/devices/ndi/NDIVideoSender.cpp src/devices/ndi/NDISender.cpp src/devices/ndi/NDILibrary.cpp \
  src/devices/ndi/NDILetterboxScaler.cpp src/devices/ndi/NDIInputRegistry.cpp src/output/HalfFloatToBGRA.cpp
tsan_run ndi-send --gtest_filter='NDIVideoSend*' "$@"
