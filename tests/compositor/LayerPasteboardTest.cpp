/*
 * Tests the layer clipboard, which stores entries (a source track id paired with a layer) as
 * versioned JSON bytes. The fake pasteboard keeps the bytes in `held` and counts `writes`, so the
 * tests can check the encoding, the decoding and when writes happen without a display. readEntries
 * has two layers of result: empty when the clipboard holds no layers at all, otherwise a result
 * that holds either the entries or an error that gives the reason. The change handler is called
 * only when the content comes from another program. The last two tests repeat the round trip
 * through the system clipboard and a separate process when a display allows it.
 */
#include "compositor/FakeLayerPasteboard.h"
#include "compositor/LayerPasteboard.h"
#include "model/Keyframe.h"
#include "model/ProjectionWarpMesh.h"
#include "support/ProgramFolder.h"
#include "support/TestSupport.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>

#include <gtest/gtest.h>

#include <limits>

namespace tv::compositor {
namespace layer_pasteboard_test {

// The two layers differ in id, keyframes and warp mesh, so both present and absent values go
// through the coding; each is paired with its own random track id.
std::vector<LayerClipboardEntry> copiedEntries()
{
    model::Layer first;
    first.id = QUuid::createUuid();
    first.source = model::PlaylistItem(QUrl::fromLocalFile(QStringLiteral("/media/clip.mov")), QStringLiteral("clip"),
                                       model::MediaType::video);
    first.source.duration = 12.5;
    first.x = 0.1;
    first.timelineIn = 3.0;
    first.timelineOut = 8.0;
    first.keyframes.emplace_back(QUuid::createUuid(), model::KeyframeProperty::positionX, 1.0, 0.4,
                                 model::KeyframeEasing::bezier);
    first.fx.isChromaKeyEnabled = true;
    first.warpMesh = model::ProjectionWarpMesh{};
    first.audioMatrix.toggleCrosspoint(2, 5);
    model::Layer second = first;
    second.id = QUuid::createUuid();
    second.keyframes.clear();
    second.warpMesh.reset();
    return {{QUuid::createUuid(), first}, {QUuid::createUuid(), second}};
}

TEST(LayerPasteboard, RoundTripThroughTheClipboard)
{
    FakeLayerPasteboard pasteboard;
    EXPECT_FALSE(pasteboard.readEntries()) << "an empty clipboard holds no layers";
    const std::vector<LayerClipboardEntry> entries = copiedEntries();
    ASSERT_TRUE(pasteboard.writeEntries(entries).ok());
    const auto read = pasteboard.readEntries();
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->ok()) << read->error().toStdString();
    // The first dereference opens the optional, the second the result, and the entries must equal
    // what was written, field for field.
    EXPECT_EQ(**read, entries);
}

TEST(LayerPasteboard, AnotherProgramsLayersAnnounceThemselves)
{
    FakeLayerPasteboard pasteboard;
    int announced = 0;
    pasteboard.setChangeHandler([&] { ++announced; });
    ASSERT_TRUE(pasteboard.writeEntries(copiedEntries()).ok());
    EXPECT_EQ(announced, 0) << "our own copy is no news";

    const std::vector<LayerClipboardEntry> theirs = copiedEntries();
    // receiveFromAnotherProgram stands in for content arriving from another program: layer bytes,
    // or nullopt for content that holds no layers, each announced once.
    pasteboard.receiveFromAnotherProgram(*LayerPasteboard::encode(theirs));
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(**pasteboard.readEntries(), theirs);

    pasteboard.receiveFromAnotherProgram(std::nullopt);
    EXPECT_EQ(announced, 2);
    EXPECT_FALSE(pasteboard.readEntries()) << "other content is none of the layers' business";
}

TEST(LayerPasteboard, BadDataIsRefusedWithTheReason)
{
    const QByteArray valid = *LayerPasteboard::encode(copiedEntries());
    QByteArray otherVersion = valid;
    // The ASSERT_NE below shows the encoding really contains this compact text; otherwise the
    // version case would be decoding unchanged data.
    otherVersion.replace("\"version\":1", "\"version\":2");
    ASSERT_NE(otherVersion, valid);
    struct Case {
        const char* name;
        QByteArray data;
        const char* reasonContains;
    };
    const Case cases[] = {
        {"over 64 MiB", QByteArray(LayerPasteboard::kMaximumBytes + 1, ' '), "larger than 64 MiB"},
        {"not JSON", QByteArrayLiteral("{\"version\":"), "not valid JSON"},
        {"not an object", QByteArrayLiteral("[1,2]"), "not a JSON object"},
        {"no version", QByteArrayLiteral("{\"entries\":[]}"), "version"},
        {"another version", otherVersion, "version 2"},
        {"entries not a list", QByteArrayLiteral("{\"version\":1,\"entries\":{}}"), "entries"},
        {"bad track id", QByteArrayLiteral("{\"version\":1,\"entries\":[{\"sourceTrackID\":\"x\",\"layer\":{}}]}"),
         "entries[0].sourceTrackID"},
        {"layer without source",
         QByteArrayLiteral("{\"version\":1,\"entries\":[{\"sourceTrackID\":\"00000000-0000-0000-0000-000000000001\","
                           "\"layer\":{}}]}"),
         "entries[0].layer"},
    };
    // A fresh pasteboard for each case, so no case sees what an earlier one left behind.
    for (const Case& c : cases) {
        FakeLayerPasteboard pasteboard;
        pasteboard.held = c.data;
        const auto read = pasteboard.readEntries();
        ASSERT_TRUE(read) << c.name;
        ASSERT_FALSE(read->ok()) << c.name;
        EXPECT_TRUE(read->error().contains(QLatin1String(c.reasonContains)))
            << c.name << ": " << read->error().toStdString();
    }
}

TEST(LayerPasteboard, ALayerThatCannotBeCodedLeavesTheClipboard)
{
    FakeLayerPasteboard pasteboard;
    pasteboard.held = QByteArrayLiteral("earlier");
    std::vector<LayerClipboardEntry> entries = copiedEntries();
    entries[1].layer.opacity = std::numeric_limits<double>::quiet_NaN();
    // NaN has no JSON form, so the write fails. The previous bytes and a write count of zero show
    // the clipboard is left untouched when any entry fails to encode.
    EXPECT_FALSE(pasteboard.writeEntries(entries).ok());
    EXPECT_EQ(pasteboard.held, QByteArrayLiteral("earlier"));
    EXPECT_EQ(pasteboard.writes, 0);
}

// The system clipboard of the test display.
TEST(LayerPasteboard, RoundTripThroughTheSystemClipboard)
{
    // These two platforms are skipped since they give no clipboard that other programs share.
    if (QGuiApplication::platformName() == QLatin1String("offscreen") ||
        QGuiApplication::platformName() == QLatin1String("minimal"))
        GTEST_SKIP() << "needs a display with a clipboard (scripts/test-env.sh)";
    SystemLayerPasteboard pasteboard;
    int announced = 0;
    pasteboard.setChangeHandler([&] { ++announced; });
    const std::vector<LayerClipboardEntry> entries = copiedEntries();
    ASSERT_TRUE(pasteboard.writeEntries(entries).ok());
    // Delivers the clipboard's change notice before the check that our own write was not
    // announced.
    QCoreApplication::processEvents();
    const auto read = pasteboard.readEntries();
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->ok()) << read->error().toStdString();
    EXPECT_EQ(**read, entries);
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(
        QStringLiteral("application/x-tessarovanta-layers")));
    EXPECT_EQ(announced, 0) << "our own copy is no news";

    // Plain text replaces the layers, after which readEntries reports no layers rather than an
    // error.
    QGuiApplication::clipboard()->setText(QStringLiteral("plain words"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(pasteboard.readEntries());
}

// Layers copied in another program on the same display.
TEST(LayerPasteboard, LayersFromAnotherProgramArriveThroughTheSystemClipboard)
{
    // Only the xcb platform, where another process can take over the clipboard selection.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    SystemLayerPasteboard pasteboard;
    int announced = 0;
    pasteboard.setChangeHandler([&] { ++announced; });
    const std::vector<LayerClipboardEntry> theirs = copiedEntries();
    struct Case {
        const char* name;
        QByteArray data;
        bool decodes;
    };
    const Case cases[] = {
        {"their layers", *LayerPasteboard::encode(theirs), true},
        {"data that does not decode", QByteArrayLiteral("{\"version\":1,\"entries\":[{}]}"), false},
    };
    test::TempFolder folder;
    for (const Case& c : cases) {
        // Each case writes its bytes to a file that the helper program reads and then puts on the
        // clipboard.
        const QString path = folder.path() + QStringLiteral("/copied.json");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.data);
        file.close();
        const int before = announced;
        QProcess other;
        other.start(QString::fromStdString(test::besideProgram(TV_CLIPBOARD_PROBE_FROM_PROGRAM)),
                    {path, QStringLiteral("60")});
        ASSERT_TRUE(other.waitForStarted()) << c.name;
        // Waits for a line of output or the helper's exit, up to 20 seconds times the sanitizer
        // slowdown, so an early crash fails here instead of hanging.
        ASSERT_TRUE(test::waitUntil([&] { return other.canReadLine() || other.state() == QProcess::NotRunning; },
                                    std::chrono::seconds(20) * test::kSanitizerSlowdown))
            << c.name;
        // Any line other than "ready" fails the case and shows the helper's error output.
        ASSERT_EQ(other.readLine().trimmed(), QByteArrayLiteral("ready")) << other.readAllStandardError().toStdString();
        // The selection's new owner reaches this process as an X event some time after "ready".
        EXPECT_TRUE(test::waitUntil([&] { return announced > before && pasteboard.readEntries(); },
                                    std::chrono::seconds(10)))
            << c.name << ": the change was not announced";
        const auto read = pasteboard.readEntries();
        ASSERT_TRUE(read) << c.name;
        EXPECT_EQ(read->ok(), c.decodes) << c.name;
        if (c.decodes) {
            EXPECT_EQ(**read, theirs) << c.name;
        }
        // The helper is killed and reaped so that it gives up the clipboard before the next case.
        other.kill();
        other.waitForFinished();
        // The owner's end empties the clipboard, announced as a change of its own: let it pass
        // before the next case counts announcements.
        EXPECT_TRUE(test::waitUntil([&] { return !pasteboard.readEntries(); }, std::chrono::seconds(10)));
        // Gives any late events 100 ms to arrive before the next case takes its `before` count.
        test::pumpEvents(std::chrono::milliseconds(100));
    }
}

}  // namespace layer_pasteboard_test
}  // namespace tv::compositor
