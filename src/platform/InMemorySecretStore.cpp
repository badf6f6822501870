#include "platform/InMemorySecretStore.h"

#include <QObject>

namespace tv::platform {

InMemorySecretStore::InMemorySecretStore(std::optional<QString> stored)
    : stored_(std::move(stored)), context_(std::make_unique<QObject>())
{
}

InMemorySecretStore::~InMemorySecretStore() = default;

void InMemorySecretStore::read(ReadCompletion completion)
{
    complete([this, completion = std::move(completion)] {
        ++readCount_;
        ReadResult result;
        if (!readError_.isEmpty())
            result.error = readError_;
        else
            result.text = stored_;
        if (completion)
            completion(std::move(result));
    });
}

void InMemorySecretStore::write(const QString& text, WriteCompletion completion)
{
    complete([this, text, completion = std::move(completion)] {
        ++writeCount_;
        const QString error = writeError_;
        if (error.isEmpty())
            stored_ = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        if (completion)
            completion(error);
    });
}

void InMemorySecretStore::releaseHeld(std::size_t index)
{
    if (index >= held_.size())
        return;
    std::function<void()> operation = std::move(held_[index]);
    held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(index));
    operation();
}

void InMemorySecretStore::complete(std::function<void()> operation)
{
    if (hold_) {
        held_.push_back(std::move(operation));
        return;
    }
    QMetaObject::invokeMethod(context_.get(), std::move(operation), Qt::QueuedConnection);
}

}  // namespace tv::platform
