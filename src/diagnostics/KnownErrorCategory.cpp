#include "diagnostics/KnownErrorCategory.h"

#include "diagnostics/ErrorSeverity.h"

namespace tv::diagnostics {

namespace {

struct CategoryText {
    const char* tag;
    const char* title;
};

// Indexed by KnownErrorCategory.
constexpr std::array<CategoryText, 21> kCategoryTexts{{
    {"[MEDIA]", "Media File Not Found / Permission Denied"},
    {"[DECODE-FAIL]", "Media Decode Failed"},
    {"[NDI]", "NDI Connection Lost"},
    {"[AUDIO]", "Audio Device Disconnected"},
    {"[SAVE]", "Project File Save Failed"},
    {"[LTC]", "LTC Signal Lost"},
    {"[MIDI]", "MIDI Device Error"},
    {"[ARTNET]", "Art-Net Listener Lost"},
    {"[OSC]", "OSC Listener Lost"},
    {"[SYNC]", "Stage Sync Listener Lost"},
    {"[SYNC-AUTH]", "Stage Sync Unauthenticated"},
    {"[SYNC-CONFLICT]", "Stage Sync Dual Master Collision"},
    {"[MTC]", "MTC Signal Lost"},
    {"[FRAME-SHARING]", "Frame Sharing Output Error"},
    {"[FRAME-SHARING]", "Frame Sharing Stream Error"},
    {"[CAPTURE]", "Capture Device Error"},
    {"[DECKLINK]", "DeckLink SDI Unavailable"},
    {"[DECODE]", "Concurrent Decode Load"},
    {"[AUDIO-MATRIX]", "Audio Matrix Channel Overflow"},
    {"[PIPELINE]", "Render Pipeline Failure"},
    {"[SYSTEM]", "System & Diagnostics"},
}};

const CategoryText& textsOf(KnownErrorCategory category) { return kCategoryTexts[static_cast<size_t>(category)]; }

}  // namespace

const std::array<KnownErrorCategory, 21>& allErrorCategories()
{
    static const std::array<KnownErrorCategory, 21> all = [] {
        std::array<KnownErrorCategory, 21> list{};
        for (size_t i = 0; i < list.size(); ++i)
            list[i] = static_cast<KnownErrorCategory>(i);
        return list;
    }();
    return all;
}

QString logTag(KnownErrorCategory category) { return QString::fromLatin1(textsOf(category).tag); }

QString title(KnownErrorCategory category) { return QString::fromUtf8(textsOf(category).title); }

std::optional<KnownErrorCategory> knownErrorCategoryFromTitle(QStringView text)
{
    for (KnownErrorCategory category : allErrorCategories()) {
        if (text == QLatin1StringView(textsOf(category).title))
            return category;
    }
    return std::nullopt;
}

QString toString(ErrorSeverity severity)
{
    switch (severity) {
    case ErrorSeverity::error: return QStringLiteral("ERROR");
    case ErrorSeverity::warning: return QStringLiteral("WARNING");
    case ErrorSeverity::info: return QStringLiteral("INFO");
    }
    return QStringLiteral("INFO");
}

std::optional<ErrorSeverity> errorSeverityFromString(QStringView text)
{
    if (text == u"ERROR")
        return ErrorSeverity::error;
    if (text == u"WARNING")
        return ErrorSeverity::warning;
    if (text == u"INFO")
        return ErrorSeverity::info;
    return std::nullopt;
}

}  // namespace tv::diagnostics
