/*
 * Turns the update feed's XML into items, compares version texts part by part, and picks what to
 * offer and what to announce. `parse` keeps only items that carry both versions. `choose` then
 * sorts each item by `majorVersion` of its display version and ranks items with `compareVersions`.
 * `splitPart` and `readItem` are the local helpers of these two steps. Nothing here keeps state
 * between calls.
 */
#include "app/Appcast.h"

#include <QByteArray>
#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>
#include <limits>

namespace tv::app::appcast {

namespace {

struct VersionPart {
    qulonglong number = 0;
    QString suffix;
};

// Only ASCII digits count toward the number: "5b1" gives 5 and "b1", "rc1" gives 0 and "rc1", and
// a non-ASCII digit starts the suffix.
VersionPart splitPart(const QString& part)
{
    qsizetype digits = 0;
    while (digits < part.size() && part.at(digits).isDigit() && part.at(digits).unicode() < 128)
        ++digits;
    VersionPart parsed;
    // Absurdly long digit runs saturate rather than wrap.
    bool ok = false;
    parsed.number = digits ? part.left(digits).toULongLong(&ok) : 0;
    if (digits && !ok)
        parsed.number = std::numeric_limits<qulonglong>::max();
    parsed.suffix = part.mid(digits);
    return parsed;
}

// Called just after an item's start element and reads up to that item's end. Unknown children are
// skipped whole, so their nested elements never reach this loop; a repeated child keeps its last
// value.
Item readItem(QXmlStreamReader& xml)
{
    Item item;
    const QString ours = QString::fromLatin1(kNamespace);
    while (xml.readNextStartElement()) {
        const bool inOurs = xml.namespaceUri() == ours;
        const bool plain = xml.namespaceUri().isEmpty();
        if (inOurs && xml.name() == QLatin1String("version"))
            item.version = xml.readElementText().trimmed();
        else if (inOurs && xml.name() == QLatin1String("shortVersion"))
            item.shortVersion = xml.readElementText().trimmed();
        else if (plain && xml.name() == QLatin1String("title"))
            item.title = xml.readElementText().trimmed();
        else if (plain && xml.name() == QLatin1String("link"))
            item.infoURL = informationLink(xml.readElementText().trimmed());
        else
            xml.skipCurrentElement();
    }
    return item;
}

}  // namespace

model::Result<std::vector<Item>> parse(const QByteArray& document)
{
    QXmlStreamReader xml(document);
    // The root must be `rss` with version="2.0"; a malformed start reports the reader's own error
    // text instead.
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("rss")
        || xml.attributes().value(QLatin1String("version")) != QLatin1String("2.0"))
        return model::fail(xml.hasError() ? xml.errorString() : QStringLiteral("not an RSS 2.0 document"));
    std::vector<Item> items;
    bool sawChannel = false;
    // Items from every `channel` are collected, in document order.
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("channel")) {
            xml.skipCurrentElement();
            continue;
        }
        sawChannel = true;
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("item")) {
                xml.skipCurrentElement();
                continue;
            }
            Item item = readItem(xml);
            if (!item.version.isEmpty() && !item.shortVersion.isEmpty())
                items.push_back(std::move(item));
        }
    }
    // An XML error anywhere fails the whole parse, even when some items were already read.
    if (xml.hasError())
        return model::fail(QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString()));
    if (!sawChannel)
        return model::fail(QStringLiteral("the feed has no channel"));
    return items;
}

std::optional<QUrl> informationLink(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    // The scheme is compared lowercased, so "HTTPS" passes; a URL without a host, such as
    // "https:page", is refused.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return std::nullopt;
    return url;
}

int compareVersions(const QString& a, const QString& b)
{
    const QStringList left = a.trimmed().split(QLatin1Char('.'));
    const QStringList right = b.trimmed().split(QLatin1Char('.'));
    // The shorter list is padded with empty parts: "2" and "2.0" compare equal, and "2.10" beats
    // "2.9" because 10 > 9.
    const qsizetype count = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < count; ++i) {
        const VersionPart l = i < left.size() ? splitPart(left.at(i)) : VersionPart{};
        const VersionPart r = i < right.size() ? splitPart(right.at(i)) : VersionPart{};
        if (l.number != r.number)
            return l.number < r.number ? -1 : 1;
        if (l.suffix == r.suffix)
            continue;
        // A bare number beats the same number with a suffix: "5" against "5b1" returns 1.
        if (l.suffix.isEmpty())
            return 1;
        if (r.suffix.isEmpty())
            return -1;
        return QString::compare(l.suffix, r.suffix) < 0 ? -1 : 1;
    }
    return 0;
}

std::optional<int> majorVersion(const QString& version)
{
    // Empty parts are dropped, so ".3.1" has major 3.
    const QStringList parts = version.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    const QString first = parts.first().trimmed();
    // toInt accepts one leading '+' itself; stripping one and then refusing another accepts "+3"
    // but not "++3".
    const QStringView digits = first.startsWith(QLatin1Char('+')) ? QStringView(first).mid(1) : QStringView(first);
    bool ok = false;
    const int major = digits.toInt(&ok);
    if (!ok || digits.isEmpty() || digits.startsWith(QLatin1Char('+')))
        return std::nullopt;
    return major;
}

Choice choose(const std::vector<Item>& items, const QString& runningShortVersion, const std::optional<QUrl>& website)
{
    Choice choice;
    const std::optional<int> current = majorVersion(runningShortVersion);
    // Without a running major number, neither an offer nor an announcement is made.
    if (!current)
        return choice;
    const Item* announced = nullptr;
    for (const Item& item : items) {
        const std::optional<int> major = majorVersion(item.shortVersion);
        if (!major)
            continue;
        // Items of lower majors are ignored. Ties keep the earlier item in feed order, because
        // only a strictly newer one replaces it.
        if (*major == *current) {
            if (!choice.best || compareVersions(item.version, choice.best->version) > 0)
                choice.best = item;
        } else if (*major > *current) {
            if (!announced || compareVersions(item.shortVersion, announced->shortVersion) > 0)
                announced = &item;
        }
    }
    if (announced) {
        // Falls back to the product site; with neither, the announcement carries an empty URL.
        const std::optional<QUrl> link = announced->infoURL ? announced->infoURL : website;
        choice.announcement = MajorUpgrade{announced->shortVersion, link.value_or(QUrl())};
    }
    return choice;
}

}  // namespace tv::app::appcast
