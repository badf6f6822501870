#pragma once
// An open output stream on one device: started and stopped at will, closed
// once. Made by an AudioBackend. Call it from one non-real-time thread at a
// time (the owner's); underflowCount() may be read from any thread.

#include "model/Result.h"
#include "platform/AudioStream.h"

#include <QString>

#include <cstdint>

namespace tv::platform {

class AudioOutputStream {
public:
    static const QString kClosedText;  // what start() answers after close()

    virtual ~AudioOutputStream() = default;  // implementations close the stream

    AudioOutputStream(const AudioOutputStream&) = delete;
    AudioOutputStream& operator=(const AudioOutputStream&) = delete;

    // Starts calling the render callback. Starting a running stream does nothing.
    [[nodiscard]] virtual model::Result<void> start() = 0;
    // Stops the render callback; when this returns it is no longer running.
    [[nodiscard]] virtual model::Result<void> stop() = 0;
    // Stops and releases the device. After this neither callback runs again
    // (an error already queued to another thread's context is dropped when
    // it arrives). Closing twice does nothing.
    virtual void close() = 0;

    [[nodiscard]] virtual bool isRunning() const = 0;
    [[nodiscard]] virtual const AudioStreamFormat& format() const = 0;
    // Blocks the device had to play without fresh audio since the stream opened.
    [[nodiscard]] virtual std::int64_t underflowCount() const = 0;

protected:
    AudioOutputStream() = default;
};

}  // namespace tv::platform
