#pragma once
// SdiDevice: the output side of one SDI card as the card driver uses it:
// display modes, video output on and off, frame creation, scheduled
// playback against the card's own stream clock, and completion callbacks.
// Status codes are the driver's: 0 is success, anything else failure.
//
// The controller calls a device from one thread at a time (the SDI output
// manager's card lock); the card calls the completion callback on a thread
// of its own.

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <memory>

namespace tv::output {

using SdiStatus = quint32;
inline constexpr SdiStatus kSdiOk = 0;
inline constexpr SdiStatus kSdiNotImplemented = 0x80000001;
inline constexpr SdiStatus kSdiNoInterface = 0x80000004;
inline constexpr SdiStatus kSdiInvalidPointer = 0x80000005;
inline constexpr SdiStatus kSdiFailed = 0x80000008;

// Four-character codes of display modes and pixel formats ('Hp59').
[[nodiscard]] constexpr quint32 fourCharCode(const char (&code)[5])
{
    return (static_cast<quint32>(static_cast<unsigned char>(code[0])) << 24)
           | (static_cast<quint32>(static_cast<unsigned char>(code[1])) << 16)
           | (static_cast<quint32>(static_cast<unsigned char>(code[2])) << 8)
           | static_cast<quint32>(static_cast<unsigned char>(code[3]));
}

inline constexpr quint32 kSdiPixelFormatBGRA = fourCharCode("BGRA");

// How the card finished with a scheduled frame.
enum class SdiFrameCompletion : quint32 {
    completed = 0,
    displayedLate = 1,
    dropped = 2,
    flushed = 3,
};

struct SdiDisplayModeInfo {
    quint32 mode = 0;
    qint64 frameDuration = 0;  // time-scale units
    qint64 timeScale = 0;      // units per second
    qint32 width = 0;          // pixels
    qint32 height = 0;         // pixels
};

// One card frame: rows of `rowBytes()` bytes in the card's memory.
class SdiVideoFrame {
public:
    virtual ~SdiVideoFrame() = default;
    [[nodiscard]] virtual qint32 width() const = 0;
    [[nodiscard]] virtual qint32 height() const = 0;
    [[nodiscard]] virtual qint32 rowBytes() const = 0;
    [[nodiscard]] virtual quint32 pixelFormat() const = 0;
    // The first byte, or null when the card gives no access.
    [[nodiscard]] virtual std::uint8_t* bytes() = 0;
};

// Receives completions on the card's thread.
class SdiFrameCompletionCallback {
public:
    virtual ~SdiFrameCompletionCallback() = default;
    virtual void scheduledFrameCompleted(SdiFrameCompletion result) = 0;
};

class SdiDevice {
public:
    virtual ~SdiDevice() = default;

    virtual SdiStatus displayMode(quint32 mode, SdiDisplayModeInfo& info) = 0;
    virtual SdiStatus enableVideoOutput(quint32 mode, quint32 flags) = 0;
    virtual SdiStatus disableVideoOutput() = 0;
    // The device shares `callback` until another one (or null) is set.
    virtual SdiStatus setScheduledFrameCompletionCallback(std::shared_ptr<SdiFrameCompletionCallback> callback) = 0;
    virtual SdiStatus createVideoFrame(qint32 width, qint32 height, qint32 rowBytes, quint32 pixelFormat,
                                       quint32 flags, std::unique_ptr<SdiVideoFrame>& frame) = 0;
    // Takes the frame whatever the outcome.
    virtual SdiStatus scheduleVideoFrame(std::unique_ptr<SdiVideoFrame> frame, qint64 displayTime,
                                         qint64 displayDuration, qint64 timeScale) = 0;
    virtual SdiStatus bufferedVideoFrameCount(quint32& count) = 0;
    virtual SdiStatus scheduledStreamTime(qint64 timeScale, qint64& streamTime) = 0;
    virtual SdiStatus startScheduledPlayback(qint64 startTime, qint64 timeScale, double speed) = 0;
    virtual SdiStatus stopScheduledPlayback(qint64 stopTime, qint64 timeScale) = 0;
};

// What a search for the first card found.
struct SdiDiscovery {
    bool driverInstalled = false;
    bool deviceFound = false;
    QString deviceName;                  // empty when the card tells none
    std::unique_ptr<SdiDevice> output;   // null when the card has no output
};

// Finds SDI cards. Main thread.
class SdiDeviceProvider {
public:
    virtual ~SdiDeviceProvider() = default;
    [[nodiscard]] virtual SdiDiscovery findFirstDevice() = 0;
};

// The provider of this build: no vendor driver binding exists, so it
// reports the driver missing and finds no card.
[[nodiscard]] std::unique_ptr<SdiDeviceProvider> makeDefaultSdiDeviceProvider();

}  // namespace tv::output
