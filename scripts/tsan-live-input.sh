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
  "src/devices/capture/CaptureBackend.h src/devices/capture/V4L2CaptureBackend.h src/devices/capture/VideoCaptureDeviceDiscovery.h \
   src/devices/frameshare/SyphonServerDiscovery.h" \
  "tv_compositor tv_media tv_audio tv_platform tv_diagnostics tv_model" \
  $tsan_test_support \
  tests/devices/capture/VideoCaptureInputManagerTest.cpp tests/devices/capture/LibavCaptureSessionTest.cpp \
  tests/devices/capture/V4L2CaptureBackendTest.cpp tests/devices/capture/VideoCaptureDeviceDiscoveryTest.cpp \
  tests/devices/ndi/NDIInputManagerTest.cpp tests/devices/frameshare/SyphonInputManagerTest.cpp \
  tests/devices/frameshare/SyphonInputPipeWireTest.cpp \
  tests/devices/DeviceLiveInputFactoryTest.cpp \
  src/devices/capture/VideoCaptureInputManager.cpp src/devices/DeviceLiveInputFactory.cpp \
  src/devices/capture/LibavCaptureSession.cpp src/devices/capture/LibavCaptureReader.cpp src/devices/capture/V4L2CaptureBackend.cpp \
  src/devices/capture/V4L2NodeProbe.cpp src/devices/capture/VideoCaptureDeviceDiscovery.cpp src/devices/capture/VideoCaptureDeviceInfo.cpp \
  src/devices/capture/CaptureFormat.cpp src/devices/ndi/NDIInputManager.cpp src/devices/ndi/NDIInputRegistry.cpp \
  src/devices/ndi/NDIReceiveLibrary.cpp src/devices/ndi/NDILibrary.cpp src/devices/frameshare/SyphonInputManager.cpp \
  src/devices/frameshare/SyphonServerDiscovery.cpp src/devices/frameshare/SyphonServerInfo.cpp
tsan_run live-input \
  --gtest_filter='CaptureInput*:LibavCapture*:V4L2Capture*:CaptureDeviceDiscovery*:NDIInput*:SyphonInput*:DeviceLiveInputFactory*' "$@"
