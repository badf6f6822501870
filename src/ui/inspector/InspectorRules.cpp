/*
 * Implements the inspector's stateless helpers: choosing sections per media type, formatting
 * times, formats, sizes, speeds and jump entries, clamping in and out points, and reading typed
 * numbers. Each result depends only on its arguments, plus the default or given locale for
 * sizeText and parseLocaleNumber. The target-output helpers share outputTitle, so a picker entry
 * and the picker's shown title read alike.
 */
#include "ui/inspector/InspectorRules.h"

#include "model/PlaylistItem.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tv::ui::inspector {

using model::MediaType;

// Four common sections always come first, and a composition adds only its own section. Every other
// kind gets the image, sequence and wait sections, and kinds other than image and wait also add
// video and audio. Example: a composition gives 5 entries, an image or wait cue 7, any other kind
// 9.
std::vector<SectionKind> sectionsFor(MediaType type)
{
    std::vector<SectionKind> kinds{SectionKind::cueHeader, SectionKind::metadata, SectionKind::playback,
                                   SectionKind::timecode};
    if (type == MediaType::composition) {
        kinds.push_back(SectionKind::composition);
        return kinds;
    }
    kinds.insert(kinds.end(), {SectionKind::imageDuration, SectionKind::imageSequence, SectionKind::waitDuration});
    if (type != MediaType::image && type != MediaType::wait)
        kinds.insert(kinds.end(), {SectionKind::video, SectionKind::audio});
    return kinds;
}

bool showsKindSection(MediaType kind, const model::PlaylistItem& inspected, qsizetype selectedIds,
                      const std::vector<const model::PlaylistItem*>& selectedCues)
{
    // With zero or one id, the inspected cue alone decides. With several, every listed cue must be
    // of the kind and an empty list never shows, so a selection mixing an image and a wait cue
    // shows neither section.
    if (selectedIds <= 1)
        return inspected.mediaType == kind;
    return !selectedCues.empty() &&
           std::all_of(selectedCues.begin(), selectedCues.end(), [kind](const auto* cue) { return cue->mediaType == kind; });
}

QString durationText(std::optional<double> seconds)
{
    if (!seconds)
        return QStringLiteral("00:00.0");
    const double d = *seconds;
    // 2^63: the largest whole number of seconds a 64-bit count holds.
    if (!std::isfinite(d) || std::abs(d) >= 9.2233720368547758e18)
        return QStringLiteral("--:--");
    // t keeps its sign to choose the layout, while whole is floored at 0, so a negative time
    // prints as 00:00.0. Example: 125.5 gives whole 125 and tenths 5, so "02:05.5".
    const auto t = static_cast<qint64>(std::trunc(d));
    const qint64 whole = std::max<qint64>(t, 0);
    // A negative time shows as zero, tenths included.
    const auto tenths = d < 0.0 ? 0 : static_cast<int>(std::trunc((d - static_cast<double>(whole)) * 10.0));
    if (t < 3600)
        return QString::asprintf("%02lld:%02lld.%d", whole / 60, whole % 60, tenths);
    // Example: 3725.5 gives 1 hour, (3725-3600)/60 = 2 minutes and 3725 % 60 = 5 seconds, so
    // "01:02:05.5".
    const qint64 hours = whole / 3600;
    return QString::asprintf("%02lld:%02lld:%02lld.%d", hours, (whole - hours * 3600) / 60, whole % 60, tenths);
}

QString formatLabel(MediaType type, const QUrl& url)
{
    if (type == MediaType::wait)
        return QStringLiteral("Virtual Cue");
    if (type == MediaType::composition)
        return QStringLiteral("Composition");
    // Only the path's last suffix counts, upper-cased, so "clip.final.MOV" and "clip.mov" both
    // give QuickTime.
    const QString extension = QFileInfo(url.path()).suffix().toUpper();
    if (extension == u"MP4")
        return QStringLiteral("MPEG-4 (.mp4)");
    if (extension == u"MOV")
        return QStringLiteral("QuickTime (.mov)");
    if (extension == u"M4V")
        return QStringLiteral("MPEG-4 (.m4v)");
    if (extension == u"WAV")
        return QStringLiteral("WAV Audio (.wav)");
    if (extension == u"MP3")
        return QStringLiteral("MP3 Audio (.mp3)");
    if (extension == u"AIFF" || extension == u"AIF")
        return QStringLiteral("AIFF Audio (.aiff)");
    // The lower-cased extension is kept, so "x.m4a" shows "AAC Audio (.m4a)".
    if (extension == u"AAC" || extension == u"M4A")
        return QStringLiteral("AAC Audio (.%1)").arg(extension.toLower());
    if (extension == u"JPG" || extension == u"JPEG")
        return QStringLiteral("JPEG Image (.jpg)");
    if (extension == u"PNG")
        return QStringLiteral("PNG Image (.png)");
    if (extension == u"HEIC")
        return QStringLiteral("HEIC Image (.heic)");
    if (extension == u"PRORES")
        return QStringLiteral("Apple ProRes");
    if (extension == u"HAP")
        return QStringLiteral("HAP Video (.mov)");
    if (extension == u"HAPQ" || extension == u"HAP_Q")
        return QStringLiteral("HAP Q Video (.mov)");
    if (extension == u"HAP5" || extension == u"HAPALPHA")
        return QStringLiteral("HAP Alpha (.mov)");
    // Any other suffix is shown as it stands, e.g. "WEBM File"; a path without one gives "Media
    // File".
    if (!extension.isEmpty())
        return extension + QStringLiteral(" File");
    return QStringLiteral("Media File");
}

QString sizeText(MediaType type, std::optional<qint64> bytes)
{
    if (type == MediaType::wait || type == MediaType::composition)
        return QStringLiteral("N/A");
    if (!bytes)
        return QStringLiteral("Unknown");
    // Base-1000 units with one decimal, formatted by the default locale.
    return QLocale().formattedDataSize(*bytes, 1, QLocale::DataSizeSIFormat);
}

QString mediaKindSummary(const std::vector<const model::PlaylistItem*>& cues)
{
    const auto count = [&cues](MediaType type) {
        return std::count_if(cues.begin(), cues.end(), [type](const auto* cue) { return cue->mediaType == type; });
    };
    QStringList parts;
    // Kinds with no cues are left out, and wait and composition cues are never counted, so a
    // selection of waits alone gives an empty string. Example: two audio cues and one image cue
    // give "2 Audio, 1 Image".
    const std::pair<MediaType, const char*> kinds[] = {
        {MediaType::audio, " Audio"}, {MediaType::video, " Video"}, {MediaType::image, " Image"}};
    for (const auto& [type, suffix] : kinds)
        if (const auto n = count(type); n > 0)
            parts << QString::number(n) + QString::fromLatin1(suffix);
    return parts.join(QStringLiteral(", "));
}

double totalDuration(const std::vector<const model::PlaylistItem*>& cues)
{
    double total = 0.0;
    for (const auto* cue : cues)
        total += cue->duration.value_or(0.0);
    return total;
}

QString frameRateLabel(double rate)
{
    // Whole rates print without decimals and others with three, e.g. 25 as "25 fps" and 59.94 as
    // "59.940 fps".
    if (rate == std::trunc(rate))
        return QString::asprintf("%.0f fps", rate);
    return QString::asprintf("%.3f fps", rate);
}

QString speedText(double speed)
{
    if (speed == 1.0)
        return QStringLiteral("Normal");
    // Two significant digits: 0.5 gives "0.5×", 2 gives "2×".
    return QString::asprintf("%.2g\u00d7", speed);
}

QString speedPresetLabel(double preset)
{
    if (preset == 1.0)
        return QStringLiteral("1\u00d7");
    // Two significant digits suffice below 1 (0.75); from 1 up, three keep 1.25 from being cut to
    // two.
    return QString::asprintf(preset < 1.0 ? "%.2g\u00d7" : "%.3g\u00d7", preset);
}

QString speedPresetHelp(double preset)
{
    if (preset == 1.0)
        return QStringLiteral("Normal playback speed");
    // Four significant digits, e.g. "Play at 0.75× speed".
    return QString::asprintf("Play at %.4g\u00d7 speed", preset);
}

QString jumpEntryText(const model::PlaylistItem& cue, qsizetype index)
{
    // index is 0-based; the text shows it 1-based.
    const QString position = QString::number(index + 1);
    if (cue.cueID.isEmpty())
        return position + QStringLiteral(". ") + cue.name;
    return position + QStringLiteral(". [") + cue.cueID + QStringLiteral("] ") + cue.name;
}

std::optional<double> knownDuration(const model::PlaylistItem& cue)
{
    // Missing, non-finite, zero or negative durations all count as unknown.
    if (cue.duration && std::isfinite(*cue.duration) && *cue.duration > 0.0)
        return cue.duration;
    return std::nullopt;
}

double clampedInPoint(double value, const model::PlaylistItem& cue, std::optional<double> duration)
{
    // The out point, when set, bounds the in point before the duration does. Example: out point 10
    // and value 12 give 9.9; no out point, duration 30 and value 40 give 29.9.
    const std::optional<double> limit = cue.outPoint ? cue.outPoint : duration;
    double in = limit ? std::min(value, *limit - kMinimumRange) : value;
    // Written as !(in >= 0.0) so that NaN, which fails every comparison, also falls back to 0. So
    // does a negative result when the limit is below 0.1.
    if (!(in >= 0.0) || !std::isfinite(in))
        in = 0.0;
    return in;
}

double clampedOutPoint(double value, const model::PlaylistItem& cue, std::optional<double> duration)
{
    // Example: in point 2 and value 1 give 2.1; with duration 5, value 8 gives 5.
    double out = std::max(value, cue.inPoint + kMinimumRange);
    if (duration)
        out = std::min(out, *duration);
    // An infinite value with no known duration falls back to in point + 0.1.
    return std::isfinite(out) ? out : cue.inPoint + kMinimumRange;
}

std::optional<double> parsePositiveSeconds(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    // "-3" and "0" pass the pattern but fail here, as does an exponent large enough to leave the
    // double range.
    if (!ok || !std::isfinite(value) || !(value > 0.0))
        return std::nullopt;
    return value;
}

std::optional<double> parseLocaleNumber(const QString& text, const QLocale& locale)
{
    bool ok = false;
    // Unlike parsePositiveSeconds, this follows the locale's decimal and group separators and
    // keeps zero and negative values.
    const double value = locale.toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// ---- target output ----

namespace {

QString outputTitle(const std::vector<QString>& outputNames, qint64 index)
{
    // An index inside the list uses the canvas name, or "OUT n" numbered from 1 when the name is
    // empty; an index past its end is marked as not in the canvas.
    if (index < qint64(outputNames.size()))
        return outputNames[size_t(index)].isEmpty() ? QStringLiteral("OUT %1").arg(index + 1) : outputNames[size_t(index)];
    return QStringLiteral("OUT %1 (not in the canvas)").arg(index + 1);
}

}  // namespace

std::vector<TargetOutputChoice> targetOutputChoices(const std::vector<QString>& outputNames, qint64 current)
{
    // The program mix (-1) comes first, and output 0 is never listed on its own, so the loop
    // starts at 1. Example: names {"Main", "", "Side"} with current 4 give Program Mix, "OUT 2",
    // "Side", "OUT 5 (not in the canvas)".
    std::vector<TargetOutputChoice> choices{{QString::fromLatin1(kProgramOutputTitle), -1}};
    for (qint64 index = 1; index < qint64(outputNames.size()); ++index)
        choices.push_back({outputTitle(outputNames, index), index});
    // Only an index past the canvas gets an extra entry: one inside it is already listed, and 0 or
    // below maps to the program mix.
    if (current >= qint64(outputNames.size()) && current >= 1)
        choices.push_back({outputTitle(outputNames, current), current});
    return choices;
}

QString targetOutputTitle(const std::vector<QString>& outputNames, qint64 current)
{
    // An index of 1 or more reads the same as its entry in targetOutputChoices.
    return current < 1 ? QString::fromLatin1(kProgramOutputTitle) : outputTitle(outputNames, current);
}

}  // namespace tv::ui::inspector
