#pragma once
// What an output stream is opened with and what it delivers: the stream's
// parameters, the real-time render callback and its block timing, and the
// stream errors that reach the owner off the real-time thread.
// Plain values; any thread.

#include "platform/AudioDeviceInfo.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <functional>

namespace tv::platform {

inline constexpr int kDefaultAudioSampleRate = 48000;   // hertz
inline constexpr int kDefaultAudioPeriodFrames = 512;

struct AudioStreamParameters {
    quint32 deviceId = 0;                           // 0: the default output device
    int sampleRate = kDefaultAudioSampleRate;       // hertz; 0: the device's preferred rate
    int channelCount = 2;
    int periodFrames = kDefaultAudioPeriodFrames;   // a wish; JACK keeps its server's period
    QString clientName;                             // the name JACK shows; empty: a default
};

// What the device actually gave.
struct AudioStreamFormat {
    AudioDeviceInfo device;
    int sampleRate = 0;    // hertz
    int channelCount = 0;
    int periodFrames = 0;  // frames per render call, at most
};

// Where a rendered block sits in the stream.
struct AudioRenderTime {
    std::int64_t sampleTime = 0;  // frames this stream rendered before this block
    double sampleRate = 0.0;      // hertz
    bool afterUnderflow = false;  // the device ran dry since the previous block
};

// Called on the real-time thread with planar float audio: `channels` holds
// `channelCount` planes of `frameCount` samples each, zeroed beforehand, and
// the callback writes the block into them. It must not lock, allocate, log
// or wait. `frameCount` never exceeds the stream's periodFrames.
using AudioRenderCallback =
    std::function<void(float* const* channels, int channelCount, int frameCount, const AudioRenderTime& time)>;

struct AudioStreamError {
    enum class Kind {
        disconnected,  // the device or the audio server went away; the stream has stopped
        stalled,       // the stream is started but the device stopped asking for audio
    };
    Kind kind = Kind::disconnected;
    QString message;
};

struct AudioStreamCallbacks {
    AudioRenderCallback render;
    // Runs on errorContext's thread, never on the real-time thread, and not
    // at all once errorContext is gone or the stream has been closed from
    // that thread. Without a context, errors are not reported.
    std::function<void(const AudioStreamError&)> error;
    QPointer<QObject> errorContext;
};

}  // namespace tv::platform
