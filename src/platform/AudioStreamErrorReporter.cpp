/*
 * Posts each error as a queued call on the context object. The call carries copies of the callback
 * and of a shared enabled flag, so disable() or destruction also stops calls that are already
 * queued.
 */
#include "platform/AudioStreamErrorReporter.h"

#include <QMetaObject>

#include <utility>

namespace tv::platform {

AudioStreamErrorReporter::AudioStreamErrorReporter(AudioStreamCallbacks callbacks)
    : callback_(std::move(callbacks.error))
    , context_(callbacks.errorContext)
    , enabled_(std::make_shared<std::atomic<bool>>(true))
{
}

AudioStreamErrorReporter::~AudioStreamErrorReporter() { disable(); }

void AudioStreamErrorReporter::report(AudioStreamError error) const
{
    QObject* context = context_.data();
    // With no callback, no live context, or after disabling, the error is dropped instead of
    // queued.
    if (!callback_ || !context || !enabled_->load())
        return;
    // The queued call owns copies: the stream may be gone when it runs.
    QMetaObject::invokeMethod(
        context,
        [callback = callback_, enabled = enabled_, error = std::move(error)] {
            if (enabled->load())
                callback(error);
        },
        Qt::QueuedConnection);
}

void AudioStreamErrorReporter::disable() { enabled_->store(false); }

}  // namespace tv::platform
