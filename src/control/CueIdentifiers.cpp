/*
 * Resolves identifier text from external controllers to a cue, a compositor layer or a marker, and
 * reads integers and numbers that must fill the whole text. Each finder runs ordered passes over
 * the whole list and returns the first match of the earliest pass that finds one, so a later pass
 * never overrides an earlier one.
 */
#include "control/CueIdentifiers.h"

#include "model/RelationalCueNumber.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <locale.h>

namespace tv::control {

namespace {

bool sameIgnoringCase(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces); }

// Made once and kept for the program's life, so strtod_l reads '.' as the decimal point whatever
// the process locale is.
locale_t identifierCLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

}  // namespace

std::optional<qint64> wholeDecimalInteger(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    // std::from_chars takes no leading '+', so one is skipped here; "+-5" is refused because
    // from_chars would then read the '-' as a sign.
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin != end && *begin == '-')
            return std::nullopt;
    }
    qint64 value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // Empty text, a lone "+", out-of-range values and trailing characters give none: " 12", "12a"
    // and "99999999999999999999" are all none.
    if (begin == end || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

std::optional<double> wholeDecimalNumber(const QString& text)
{
    // strtod would skip leading white space, so it is refused here.
    if (text.isEmpty() || text.front().isSpace())
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    char* stop = nullptr;
    const double value = strtod_l(bytes.constData(), &stop, identifierCLocale());
    // Forms such as "1e3" read; "inf" and "nan" read too, but the finite check refuses them.
    if (stop == bytes.constData() || stop != bytes.constData() + bytes.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<model::PlaylistItem> findPlaylistItem(const std::vector<model::PlaylistItem>& items,
                                                    const QString& identifier)
{
    const QString text = identifier.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // If one cue's UUID text equals the identifier, that cue wins even when an earlier cue has the
    // same text as its cue ID or name.
    for (const auto& cue : items) {
        if (sameIgnoringCase(uuidText(cue.id), text))
            return cue;
    }
    for (const auto& cue : items) {
        if (!cue.cueID.isEmpty() && sameIgnoringCase(cue.cueID, text))
            return cue;
    }
    for (const auto& cue : items) {
        if (sameIgnoringCase(cue.name, text))
            return cue;
    }
    if (const auto number = model::RelationalCueNumber::parse(text)) {
        for (const auto& cue : items) {
            const auto other = model::RelationalCueNumber::parse(cue.cueID);
            if (other && other->segments() == number->segments())
                return cue;
        }
    }
    if (const auto x = wholeDecimalNumber(text)) {
        for (const auto& cue : items) {
            const auto y = wholeDecimalNumber(cue.cueID);
            // For example, "2.50" matches a cue ID "2.5", since both read as 2.5.
            if (y && std::abs(*y - *x) < 1e-6)
                return cue;
        }
    }
    // Reached only when nothing else matched: with some cue ID "3", "3" names that cue, not the
    // third item; "0" and numbers past the end give none.
    if (const auto n = wholeDecimalInteger(text); n && *n >= 1 && *n <= qint64(items.size()))
        return items[static_cast<size_t>(*n - 1)];
    return std::nullopt;
}

std::optional<model::Layer> findLayer(const model::CompositionTimeline& timeline,
                                      const std::optional<QUuid>& selectedLayerID, const QString& identifier)
{
    const QString text = identifier.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const std::vector<model::Layer> layers = timeline.allLayers();
    // A selected ID that no layer has gives none instead of falling through, so a layer titled
    // "selected" is never found by its title.
    if (sameIgnoringCase(text, QStringLiteral("selected")) || sameIgnoringCase(text, QStringLiteral("current"))) {
        if (!selectedLayerID)
            return std::nullopt;
        for (const auto& layer : layers) {
            if (layer.id == *selectedLayerID)
                return layer;
        }
        return std::nullopt;
    }
    for (const auto& layer : layers) {
        if (sameIgnoringCase(uuidText(layer.id), text))
            return layer;
    }
    for (const auto& layer : layers) {
        if (!layer.title.isEmpty() && sameIgnoringCase(layer.title, text))
            return layer;
    }
    if (const auto n = wholeDecimalInteger(text); n && *n >= 1 && *n <= qint64(layers.size()))
        return layers[static_cast<size_t>(*n - 1)];
    return std::nullopt;
}

std::optional<model::CompositionMarker> findMarker(const model::CompositionTimeline& timeline,
                                                   const QString& identifier)
{
    // Name and UUID share one pass, so the first marker matching either wins; the identifier is
    // not trimmed here, and an empty one matches a marker with an empty name.
    for (const auto& marker : timeline.markers) {
        if (sameIgnoringCase(marker.name, identifier) || sameIgnoringCase(uuidText(marker.id), identifier))
            return marker;
    }
    if (const auto n = wholeDecimalInteger(identifier); n && *n >= 1 && *n <= qint64(timeline.markers.size()))
        return timeline.markers[static_cast<size_t>(*n - 1)];
    return std::nullopt;
}

}  // namespace tv::control
