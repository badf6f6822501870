// The ingest records and the status lines of the watch folders.

#include "model/IngestedFileRecord.h"
#include "model/WatchfolderStatus.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tv::model {
namespace {

// Returns the top-level object of the text; both inputs below are objects.
QJsonValue parse(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// A record must come back unchanged from encoding and decoding, and dropping any one of its four
// keys must make decoding fail.
TEST(IngestedFileRecord, RoundTripsAndEveryKeyIsRequired)
{
    const IngestedFileRecord record{u"/shows/in/clip.mov"_s, 1234, ReferenceDate{700000000.25},
                                    ReferenceDate{700000100.5}};
    auto encoded = record.toJson();
    ASSERT_TRUE(encoded.ok());
    auto decoded = IngestedFileRecord::fromJson(*encoded);
    ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
    EXPECT_EQ(*decoded, record);

    for (const char* key : {"path", "fileSize", "modificationDate", "lastIngestedAt"}) {
        QJsonObject object = encoded->toObject();
        object.remove(QLatin1StringView(key));
        EXPECT_FALSE(IngestedFileRecord::fromJson(object).ok()) << key;
    }
}

TEST(IngestedFileRecord, MatchesTheSameSizeWithinOneSecond)
{
    const IngestedFileRecord record{u"/a.mov"_s, 100, ReferenceDate{1000.0}, ReferenceDate{2000.0}};
    struct Case {
        qint64 size;
        double modified;
        bool matches;
    };
    // The window is open on both sides: 1000.999 and 999.001 match, 1001.0 and 999.0, exactly one
    // second off, do not, and size 101 never matches.
    for (const Case c : {Case{100, 1000.0, true}, Case{100, 1000.999, true}, Case{100, 999.001, true},
                         Case{100, 1001.0, false}, Case{100, 999.0, false}, Case{101, 1000.0, false}}) {
        EXPECT_EQ(record.matches(c.size, ReferenceDate{c.modified}), c.matches) << c.size << " " << c.modified;
    }
}

TEST(IngestedFileRecords, OneBadRecordFailsTheMapAndNamesItsKey)
{
    // The map is keyed by path, and each value is a full record.
    auto good = decodeIngestedFileRecords(parse(
        R"({"/a.mov":{"path":"/a.mov","fileSize":1,"modificationDate":1,"lastIngestedAt":2}})"));
    ASSERT_TRUE(good.ok());
    // fileSize 1 shows the inner record was decoded under its key.
    EXPECT_EQ(good->value(u"/a.mov"_s).fileSize, 1);

    // Only /b.mov is bad, its fileSize a string; the whole map fails and the error names that key.
    auto bad = decodeIngestedFileRecords(parse(
        R"({"/a.mov":{"path":"/a.mov","fileSize":1,"modificationDate":1,"lastIngestedAt":2},)"
        R"("/b.mov":{"path":"/b.mov","fileSize":"big","modificationDate":1,"lastIngestedAt":2}})"));
    ASSERT_FALSE(bad.ok());
    EXPECT_TRUE(bad.error().contains(u"/b.mov"_s)) << bad.error().toStdString();
}

TEST(WatchfolderStatus, StatusLines)
{
    struct Case {
        WatchfolderStatus status;
        QString text;
    };
    const Case cases[] = {
        {WatchfolderStatus::idle(), u"Idle"_s},
        {WatchfolderStatus::monitoring(), u"Active & Monitoring"_s},
        {WatchfolderStatus::scanning(), u"Scanning directory..."_s},
        {WatchfolderStatus::fileStabilizing(u"a.mov"_s, 1.5), u"Stabilizing 'a.mov' (verifying copy completion)..."_s},
        {WatchfolderStatus::ingesting(u"a.mov"_s), u"Ingesting 'a.mov'..."_s},
        {WatchfolderStatus::offline(WatchfolderStatus::unreachableReason()),
         u"Offline: Directory not found or unreachable"_s},
        {WatchfolderStatus::error(u"disk"_s), u"Error: disk"_s},
    };
    // Names and reasons appear inside the fixed wording of each line.
    for (const Case& c : cases)
        EXPECT_EQ(c.status.displayText(), c.text);
    // The progress shows nowhere but still tells two statuses apart.
    EXPECT_EQ(WatchfolderStatus::fileStabilizing(u"a"_s, 0).displayText(),
              WatchfolderStatus::fileStabilizing(u"a"_s, 1).displayText());
    EXPECT_NE(WatchfolderStatus::fileStabilizing(u"a"_s, 0), WatchfolderStatus::fileStabilizing(u"a"_s, 1));
}

}  // namespace
}  // namespace tv::model
