#include "model/FrameFilename.h"

#include "model/SupportedMediaFormats.h"

#include <QRegularExpression>
#include <QUrl>

#include <limits>

namespace tv::model {

namespace {

// Text after the last dot of the name; empty without a dot.
QStringView pathExtension(QStringView name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QStringView() : name.mid(dot + 1);
}

std::optional<std::int64_t> decimalValue(QStringView digits)
{
    std::int64_t value = 0;
    for (const QChar ch : digits) {
        const int digit = ch.unicode() - u'0';
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

std::optional<FrameFilename> FrameFilename::parse(QStringView name)
{
    const QStringView extension = pathExtension(name);
    if (extension.isEmpty() || !SupportedMediaFormats::imageSequenceExtensions().contains(extension.toString().toLower()))
        return std::nullopt;
    const QStringView stem = name.left(name.size() - extension.size() - 1);
    // The first group is lazy, so the digits take every trailing digit and a
    // separator directly before them goes to the second group. "$" also
    // matches before a final line feed, and a name may end in one: the
    // digits must end the stem.
    static const QRegularExpression frameName(QStringLiteral("^(.*?)([_.\\-]?)([0-9]+)$"));
    if (!frameName.isValid())
        return std::nullopt;
    const QRegularExpressionMatch match = frameName.match(stem.toString());
    if (!match.hasMatch() || match.capturedEnd(3) != stem.size())
        return std::nullopt;
    const QStringView digits = match.capturedView(3);
    const auto number = decimalValue(digits);
    if (!number)
        return std::nullopt;
    return FrameFilename{match.captured(1), match.captured(2), *number, digits.size(), extension.toString()};
}

QString FrameFilename::nameOf(const QUrl& url)
{
    return url.adjusted(QUrl::StripTrailingSlash).fileName();
}

}  // namespace tv::model
