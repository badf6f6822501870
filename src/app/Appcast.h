#pragma once
// The update feed's format and the decisions taken on it: an RSS 2.0
// channel whose items carry our namespace's `version` (the build) and
// `shortVersion` (the display version), with `link` as the release's
// information page; version texts compared by their numeric dot-separated
// parts; and the major-version rule, which offers updates within the
// running major version and announces the newest higher one instead.
// Pure, any thread.

#include "model/Result.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

class QByteArray;

namespace tv::app::appcast {

inline constexpr const char* kNamespace = "urn:com.tessaro.vanta:appcast";

struct Item {
    QString title;
    QString version;       // the build, compared for the update
    QString shortVersion;  // the display version, whose major number decides
    std::optional<QUrl> infoURL;  // absolute http(s) only; anything else counts as none

    friend bool operator==(const Item&, const Item&) = default;
};

// The release of a higher major version, announced instead of offered.
struct MajorUpgrade {
    QString version;  // the display version
    QUrl infoURL;     // the release's page, or the product web site

    friend bool operator==(const MajorUpgrade&, const MajorUpgrade&) = default;
};

// The items in feed order. A document that is not an RSS 2.0 channel fails;
// an item without either version is left out.
[[nodiscard]] model::Result<std::vector<Item>> parse(const QByteArray& document);

// The link of a feed item when it is an absolute http or https URL.
[[nodiscard]] std::optional<QUrl> informationLink(const QString& text);

// <0, 0 or >0 as `a` is older than, the same as or newer than `b`. Parts
// compare as numbers ("2.10" is newer than "2.9"); missing parts count as
// 0; a part with a suffix ("5b1", "5-rc2") is older than the bare number
// and suffixes compare as text.
[[nodiscard]] int compareVersions(const QString& a, const QString& b);

// The first dot-separated part as a signed integer, white space around it
// ignored; none when there is no such integer.
[[nodiscard]] std::optional<int> majorVersion(const QString& version);

struct Choice {
    // The newest item (by `version`) of the running major version; none
    // when there is none or the running version has no major number.
    std::optional<Item> best;
    // The newest item (by `shortVersion`) of a higher major version.
    std::optional<MajorUpgrade> announcement;
};
[[nodiscard]] Choice choose(const std::vector<Item>& items, const QString& runningShortVersion,
                            const std::optional<QUrl>& website);

}  // namespace tv::app::appcast
