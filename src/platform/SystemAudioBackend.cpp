/*
 * Builds the process-wide audio backend once. RtAudio is used when its creation succeeds;
 * otherwise a null backend is used, and the reason RtAudio gave is kept beside it. Both live in
 * one heap singleton that the two accessors read.
 */
#include "platform/SystemAudioBackend.h"

#include "platform/NullAudioBackend.h"
#include "platform/RtAudioBackend.h"

#include <memory>

namespace tv::platform {

namespace {

struct SystemBackend {
    std::unique_ptr<AudioBackend> backend;
    QString fallbackReason;
};

SystemBackend makeSystemBackend()
{
    auto rtAudio = RtAudioBackend::create();
    if (rtAudio)
        return {std::move(*rtAudio), {}};
    // The reason is what systemAudioBackendFallbackReason reports.
    return {std::make_unique<NullAudioBackend>(), rtAudio.failure().reason};
}

// Never destroyed: streams opened on it may outlive static destruction order.
SystemBackend& systemBackend()
{
    static SystemBackend* const instance = new SystemBackend(makeSystemBackend());
    return *instance;
}

}  // namespace

AudioBackend& systemAudioBackend() { return *systemBackend().backend; }

QString systemAudioBackendFallbackReason() { return systemBackend().fallbackReason; }

}  // namespace tv::platform
