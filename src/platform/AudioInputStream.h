#pragma once
// An open input stream on one capture device: what it is opened with, the
// real-time capture callback, and the stream itself, started and stopped at
// will and closed once. Made by an AudioBackend. Call it from one
// non-real-time thread at a time (the owner's).

#include "model/Result.h"
#include "platform/AudioStream.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace tv::platform {

struct AudioInputParameters {
    QString deviceUid;     // an AudioDeviceInfo uid; empty: the default input device
    int channelCount = 1;  // the first channels of the device
    int periodFrames = 1024;  // a wish; JACK keeps its server's period
    QString clientName;    // the name JACK shows; empty: a default
};

// Called on the real-time thread with planar float audio: `channelCount`
// planes of `frameCount` samples each, valid during the call only. It must
// not lock, allocate, log or wait.
using AudioCaptureCallback = std::function<void(const float* const* channels, int channelCount, int frameCount)>;

struct AudioInputCallbacks {
    AudioCaptureCallback capture;
    // Runs on errorContext's thread, never on the real-time thread; not
    // at all once errorContext is gone or the stream is closed.
    std::function<void(const AudioStreamError&)> error;
    QPointer<QObject> errorContext;
};

class AudioInputStream {
public:
    virtual ~AudioInputStream() = default;  // implementations close the stream
    AudioInputStream(const AudioInputStream&) = delete;
    AudioInputStream& operator=(const AudioInputStream&) = delete;

    [[nodiscard]] virtual model::Result<void> start() = 0;
    // When this returns the capture callback no longer runs.
    [[nodiscard]] virtual model::Result<void> stop() = 0;
    virtual void close() = 0;
    [[nodiscard]] virtual bool isRunning() const = 0;
    // The device, its sample rate and the channels delivered.
    [[nodiscard]] virtual const AudioStreamFormat& format() const = 0;

protected:
    AudioInputStream() = default;
};

}  // namespace tv::platform
