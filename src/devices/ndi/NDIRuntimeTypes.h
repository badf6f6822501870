#pragma once
// Our own declarations of the NDI runtime's C interface: the structures and
// entry points that NDI output and input call through the function tables
// of NDILibrary and NDIReceiveLibrary. No vendor header is used; every
// layout below is worked out from the field lists and checked with
// static_asserts (x86-64 and arm64 Linux, LP64). The runtime is opened with
// dlopen, so nothing here is linked.
//
// Field order, types and padding must match the runtime byte for byte:
// change nothing here without changing the asserts with it.

#include "platform/NDISharedSender.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

namespace tv::devices {

// Opaque handles the runtime hands out.
using NDISendInstance = void*;
using NDIFindInstance = void*;
using NDIRecvInstance = void*;

// Pixel layouts: the four letters in memory order read as a little-endian
// 32-bit value.
enum class NDIFourCC : std::uint32_t {
    UYVY = 0x59565955,
    BGRA = 0x41524742,
    BGRX = 0x58524742,
    RGBA = 0x41424752,
    RGBX = 0x58424752,
};

// Accepts exactly the layouts above.
[[nodiscard]] constexpr std::optional<NDIFourCC> ndiFourCCFromRaw(std::uint32_t raw)
{
    switch (static_cast<NDIFourCC>(raw)) {
    case NDIFourCC::UYVY:
    case NDIFourCC::BGRA:
    case NDIFourCC::BGRX:
    case NDIFourCC::RGBA:
    case NDIFourCC::RGBX: return static_cast<NDIFourCC>(raw);
    }
    return std::nullopt;
}

// Whether a received frame of this layout is 4 bytes a pixel.
[[nodiscard]] constexpr bool isFourBytesPerPixel(std::uint32_t raw)
{
    return raw == static_cast<std::uint32_t>(NDIFourCC::BGRA) || raw == static_cast<std::uint32_t>(NDIFourCC::BGRX) ||
           raw == static_cast<std::uint32_t>(NDIFourCC::RGBA) || raw == static_cast<std::uint32_t>(NDIFourCC::RGBX);
}

inline constexpr std::int32_t kNDIFrameFormatProgressive = 1;
// Asks the runtime to make the time code itself (100 ns units otherwise).
inline constexpr std::int64_t kNDITimecodeSynthesize = platform::kNDITimecodeSynthesize;

// What recv_capture_v2 returns.
enum class NDIFrameType : std::int32_t {
    none = 0,
    video = 1,
    audio = 2,
    metadata = 3,
    error = 4,
    statusChange = 100,
};

// Receiver colour formats and bandwidths used here.
inline constexpr std::int32_t kNDIRecvColorFormatBGRXBGRA = 0;
inline constexpr std::int32_t kNDIRecvBandwidthHighest = 100;

// Sender creation settings. The name must stay alive as long as the sender.
struct NDISenderSettings {
    const char* name = nullptr;    // NUL-terminated UTF-8
    const char* groups = nullptr;  // null: the default groups
    bool clockVideo = true;
    bool clockAudio = false;
};
static_assert(offsetof(NDISenderSettings, name) == 0);
static_assert(offsetof(NDISenderSettings, groups) == 8);
static_assert(offsetof(NDISenderSettings, clockVideo) == 16);
static_assert(offsetof(NDISenderSettings, clockAudio) == 17);
static_assert(sizeof(NDISenderSettings) == 24);

// Version-2 video frame, sent and received.
struct NDIVideoFrameV2 {
    std::int32_t xres = 0;  // pixels
    std::int32_t yres = 0;
    std::uint32_t fourCC = static_cast<std::uint32_t>(NDIFourCC::BGRA);
    std::int32_t frameRateN = 30;
    std::int32_t frameRateD = 1;
    float pictureAspectRatio = 0.0f;  // 0: xres / yres
    std::int32_t frameFormat = kNDIFrameFormatProgressive;
    std::int64_t timecode = kNDITimecodeSynthesize;
    std::uint8_t* data = nullptr;
    std::int32_t lineStrideInBytes = 0;  // 0 on receive: xres × bytes per pixel
    const char* metadata = nullptr;
    std::int64_t timestamp = 0;
};
static_assert(offsetof(NDIVideoFrameV2, xres) == 0);
static_assert(offsetof(NDIVideoFrameV2, yres) == 4);
static_assert(offsetof(NDIVideoFrameV2, fourCC) == 8);
static_assert(offsetof(NDIVideoFrameV2, frameRateN) == 12);
static_assert(offsetof(NDIVideoFrameV2, frameRateD) == 16);
static_assert(offsetof(NDIVideoFrameV2, pictureAspectRatio) == 20);
static_assert(offsetof(NDIVideoFrameV2, frameFormat) == 24);
static_assert(offsetof(NDIVideoFrameV2, timecode) == 32);
static_assert(offsetof(NDIVideoFrameV2, data) == 40);
static_assert(offsetof(NDIVideoFrameV2, lineStrideInBytes) == 48);
static_assert(offsetof(NDIVideoFrameV2, metadata) == 56);
static_assert(offsetof(NDIVideoFrameV2, timestamp) == 64);
static_assert(sizeof(NDIVideoFrameV2) == 72);

// The interleaved 32-bit float audio frame is the one the shared sender
// already declares.
using NDIAudioFrameInterleaved32f = platform::NDIAudioFrameInterleaved32f;
static_assert(offsetof(NDIAudioFrameInterleaved32f, sampleRate) == 0);
static_assert(offsetof(NDIAudioFrameInterleaved32f, channelCount) == 4);
static_assert(offsetof(NDIAudioFrameInterleaved32f, sampleCount) == 8);
static_assert(offsetof(NDIAudioFrameInterleaved32f, timecode) == 16);
static_assert(offsetof(NDIAudioFrameInterleaved32f, data) == 24);
static_assert(sizeof(NDIAudioFrameInterleaved32f) == 32);

// Finder creation settings.
struct NDIFinderSettings {
    bool showLocalSources = true;
    const char* groups = nullptr;
    const char* extraIps = nullptr;
};
static_assert(offsetof(NDIFinderSettings, showLocalSources) == 0);
static_assert(offsetof(NDIFinderSettings, groups) == 8);
static_assert(offsetof(NDIFinderSettings, extraIps) == 16);
static_assert(sizeof(NDIFinderSettings) == 24);

// One source as the finder lists it; both texts belong to the finder.
struct NDISource {
    const char* name = nullptr;
    const char* urlAddress = nullptr;
};
static_assert(offsetof(NDISource, urlAddress) == 8);
static_assert(sizeof(NDISource) == 16);

// Receiver creation settings, version 3.
struct NDIReceiverSettingsV3 {
    NDISource source;
    std::int32_t colorFormat = kNDIRecvColorFormatBGRXBGRA;
    std::int32_t bandwidth = kNDIRecvBandwidthHighest;
    bool allowVideoFields = false;
    const char* receiverName = nullptr;
};
static_assert(offsetof(NDIReceiverSettingsV3, colorFormat) == 16);
static_assert(offsetof(NDIReceiverSettingsV3, bandwidth) == 20);
static_assert(offsetof(NDIReceiverSettingsV3, allowVideoFields) == 24);
static_assert(offsetof(NDIReceiverSettingsV3, receiverName) == 32);
static_assert(sizeof(NDIReceiverSettingsV3) == 40);

// Frames we never ask for on receive (always passed as null).
struct NDIAudioFrameV2;
struct NDIMetadataFrame;

// ---- entry points, by their runtime symbol names ----
// Sending.
using NDIInitializeFn = bool (*)();                                              // NDIlib_initialize
using NDIDestroyFn = void (*)();                                                 // NDIlib_destroy
using NDIVersionFn = const char* (*)();                                          // NDIlib_version
using NDISendCreateFn = NDISendInstance (*)(const NDISenderSettings*);           // NDIlib_send_create
using NDISendVideoFn = void (*)(NDISendInstance, const NDIVideoFrameV2*);        // NDIlib_send_send_video_v2, _async_v2
using NDISendAudioInterleaved32fFn = platform::NDISendAudioInterleaved32f;       // NDIlib_util_send_send_audio_interleaved_32f
using NDISendDestroyFn = void (*)(NDISendInstance);                              // NDIlib_send_destroy
// Finding and receiving.
using NDIFindCreateFn = NDIFindInstance (*)(const NDIFinderSettings*);           // NDIlib_find_create_v2
using NDIFindDestroyFn = void (*)(NDIFindInstance);                              // NDIlib_find_destroy
using NDIFindGetCurrentSourcesFn = const NDISource* (*)(NDIFindInstance, std::uint32_t* count);
using NDIFindWaitForSourcesFn = bool (*)(NDIFindInstance, std::uint32_t timeoutMs);
using NDIRecvCreateFn = NDIRecvInstance (*)(const NDIReceiverSettingsV3*);       // NDIlib_recv_create_v3
using NDIRecvDestroyFn = void (*)(NDIRecvInstance);
using NDIRecvCaptureFn = std::int32_t (*)(NDIRecvInstance, NDIVideoFrameV2*, NDIAudioFrameV2*, NDIMetadataFrame*,
                                          std::uint32_t timeoutMs);              // NDIlib_recv_capture_v2
using NDIRecvFreeVideoFn = void (*)(NDIRecvInstance, const NDIVideoFrameV2*);    // NDIlib_recv_free_video_v2

inline constexpr char kNDIInitializeSymbol[] = "NDIlib_initialize";
inline constexpr char kNDIDestroySymbol[] = "NDIlib_destroy";
inline constexpr char kNDIVersionSymbol[] = "NDIlib_version";
inline constexpr char kNDISendCreateSymbol[] = "NDIlib_send_create";
inline constexpr char kNDISendVideoSymbol[] = "NDIlib_send_send_video_v2";
inline constexpr char kNDISendVideoAsyncSymbol[] = "NDIlib_send_send_video_async_v2";
inline constexpr char kNDISendAudioSymbol[] = "NDIlib_util_send_send_audio_interleaved_32f";
inline constexpr char kNDISendDestroySymbol[] = "NDIlib_send_destroy";
inline constexpr char kNDIFindCreateSymbol[] = "NDIlib_find_create_v2";
inline constexpr char kNDIFindDestroySymbol[] = "NDIlib_find_destroy";
inline constexpr char kNDIFindGetCurrentSourcesSymbol[] = "NDIlib_find_get_current_sources";
inline constexpr char kNDIFindWaitForSourcesSymbol[] = "NDIlib_find_wait_for_sources";
inline constexpr char kNDIRecvCreateSymbol[] = "NDIlib_recv_create_v3";
inline constexpr char kNDIRecvDestroySymbol[] = "NDIlib_recv_destroy";
inline constexpr char kNDIRecvCaptureSymbol[] = "NDIlib_recv_capture_v2";
inline constexpr char kNDIRecvFreeVideoSymbol[] = "NDIlib_recv_free_video_v2";

}  // namespace tv::devices
