#pragma once
// ActiveBuffer: one of the two program buffers, A or B (the side a running
// transition starts from). Stored as "a" and "b". Any thread.

#include <QString>

#include <optional>

namespace tv::model {

enum class ActiveBuffer {
    a,
    b,
};

[[nodiscard]] inline QString toString(ActiveBuffer buffer)
{
    return buffer == ActiveBuffer::a ? QStringLiteral("a") : QStringLiteral("b");
}

[[nodiscard]] inline std::optional<ActiveBuffer> activeBufferFromString(const QString& text)
{
    if (text == QLatin1String("a"))
        return ActiveBuffer::a;
    if (text == QLatin1String("b"))
        return ActiveBuffer::b;
    return std::nullopt;
}

}  // namespace tv::model
