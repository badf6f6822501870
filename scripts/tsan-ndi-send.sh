#!/bin/sh
# The NDI video send's tests (the concurrent senders among them) under
# ThreadSanitizer; how to prepare build-tsan is in scripts/tsan-common.sh
# (libraries: see below).
set -e
cd "$(dirname "$0")/.."
. scripts/tsan-common.sh
# shellcheck disable=SC2086
tsan_build ndi-send "src/devices/NDISender.h" \
  "tv_media tv_audio tv_platform tv_diagnostics tv_model" \
  $tsan_test_support tests/devices/NDIVideoSenderTest.cpp \
  src/devices/NDIVideoSender.cpp src/devices/NDISender.cpp src/devices/NDILibrary.cpp \
  src/devices/NDILetterboxScaler.cpp src/devices/NDIInputRegistry.cpp src/output/HalfFloatToBGRA.cpp
tsan_run ndi-send --gtest_filter='NDIVideoSend*' "$@"
