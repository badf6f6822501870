#!/bin/sh
# The live inputs' tests under ThreadSanitizer: the capture input on the
# scripted backend and on libavdevice's generated source, the V4L2 backend,
# the NDI input, the frame-sharing input (in-process and on PipeWire), and
# the application's live-input factory that makes all three; how to prepare
# build-tsan is in scripts/tsan-common.sh (libraries: see below).
set -e
cd "$(dirname "$0")/.."
. scripts/tsan-common.sh
# shellcheck disable=SC2086
tsan_build live-input \
  "src/devices/CaptureBackend.h src/devices/V4L2CaptureBackend.h src/devices/VideoCaptureDeviceDiscovery.h \
   src/devices/SyphonServerDiscovery.h" \
  "tv_compositor tv_media tv_audio tv_platform tv_diagnostics tv_model" \
  $tsan_test_support \
  tests/devices/VideoCaptureInputManagerTest.cpp tests/devices/LibavCaptureSessionTest.cpp \
  tests/devices/V4L2CaptureBackendTest.cpp tests/devices/VideoCaptureDeviceDiscoveryTest.cpp \
  tests/devices/NDIInputManagerTest.cpp tests/devices/SyphonInputManagerTest.cpp \
  tests/devices/SyphonInputPipeWireTest.cpp \
  tests/devices/DeviceLiveInputFactoryTest.cpp \
  src/devices/VideoCaptureInputManager.cpp src/devices/DeviceLiveInputFactory.cpp \
  src/devices/LibavCaptureSession.cpp src/devices/LibavCaptureReader.cpp src/devices/V4L2CaptureBackend.cpp \
  src/devices/V4L2NodeProbe.cpp src/devices/VideoCaptureDeviceDiscovery.cpp src/devices/VideoCaptureDeviceInfo.cpp \
  src/devices/CaptureFormat.cpp src/devices/NDIInputManager.cpp src/devices/NDIInputRegistry.cpp \
  src/devices/NDIReceiveLibrary.cpp src/devices/NDILibrary.cpp src/devices/SyphonInputManager.cpp \
  src/devices/SyphonServerDiscovery.cpp src/devices/SyphonServerInfo.cpp
tsan_run live-input \
  --gtest_filter='CaptureInput*:LibavCapture*:V4L2Capture*:CaptureDeviceDiscovery*:NDIInput*:SyphonInput*:DeviceLiveInputFactory*' "$@"
