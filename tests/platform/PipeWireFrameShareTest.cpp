// Frame sharing on the PipeWire daemon of the test services: a server made
// here is a video source node other processes find and read.

#include "platform/PipeWireFrameShare.h"
#include "support/ProgramFolder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QElapsedTimer>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <vector>

using namespace tv::platform;

namespace {

// Generous bounds for a loaded machine; the tests end as soon as the
// condition holds.
constexpr int kWaitMilliseconds = 20000;
constexpr int kFrameIntervalMilliseconds = 16;

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// A 4 x 2 frame whose first pixel is B=0x10 G=0x20 R=0x30 A=0x00: the
// reader must see it with alpha 255.
std::vector<std::uint8_t> testFrame(int width, int height)
{
    std::vector<std::uint8_t> pixels(std::size_t(width * height * 4));
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 0x10;
        pixels[i + 1] = 0x20;
        pixels[i + 2] = 0x30;
        pixels[i + 3] = 0x00;
    }
    return pixels;
}

// pw-dump prints one JSON array per round of changes it saw while it ran: an
// object removed during the dump comes as an array of its own before or
// after the main one. All arrays' objects, in order.
QJsonArray pwDumpObjects(const QByteArray& output)
{
    QJsonArray objects;
    qsizetype at = 0;
    while (at < output.size()) {
        const QByteArray rest = output.mid(at);
        if (rest.trimmed().isEmpty())
            break;
        QJsonParseError error{};
        QJsonDocument document = QJsonDocument::fromJson(rest, &error);
        qsizetype used = rest.size();
        if (error.error == QJsonParseError::GarbageAtEnd) {
            used = error.offset;
            document = QJsonDocument::fromJson(rest.left(used), &error);
        }
        if (error.error != QJsonParseError::NoError || used <= 0) {
            ADD_FAILURE() << "pw-dump printed what is not JSON: " << error.errorString().toStdString();
            break;
        }
        for (const auto& value : document.array())
            objects.append(value);
        at += used;
    }
    return objects;
}

std::optional<FrameShareDescription> findServer(FrameShare& backend, const QString& uuid)
{
    for (const auto& description : backend.directory().servers())
        if (description.uuid == uuid)
            return description;
    return std::nullopt;
}

}  // namespace

TEST(PipeWireFrameShare, AnotherProcessReceivesPublishedFramesAndPwDumpSeesTheNode)
{
    auto backend = PipeWireFrameShare::create();
    ASSERT_TRUE(backend->isServiceReachable());
    const QString uuid = newUuid();
    FrameShareError error;
    auto server = backend->createServer(QStringLiteral("Tessaro Vanta"), QStringLiteral("Tessaro Vanta"), uuid, &error);
    ASSERT_NE(server, nullptr) << error.code << " " << error.message.toStdString();

    QProcess probe;
    probe.start(QString::fromStdString(tv::test::besideProgram(TV_FRAMESHARE_PROBE_FROM_PROGRAM)),
                {QStringLiteral("first"), uuid, QString::number(kWaitMilliseconds / 1000)});
    ASSERT_TRUE(probe.waitForStarted());
    const int width = 64;
    const int height = 36;
    const std::vector<std::uint8_t> pixels = testFrame(width, height);
    // Frames go out as a running source would send them until the reader
    // has one.
    QElapsedTimer clock;
    clock.start();
    while (probe.state() != QProcess::NotRunning && clock.elapsed() < kWaitMilliseconds) {
        ASSERT_TRUE(server->publish(pixels.data(), width, height, std::size_t(width) * 4));
        probe.waitForFinished(kFrameIntervalMilliseconds);
    }
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(),
              QStringLiteral("frame 64 36 102030ff102030ff"));

    QProcess dump;
    dump.start(QStringLiteral("pw-dump"), {});
    ASSERT_TRUE(dump.waitForFinished(kWaitMilliseconds));
    const QJsonArray objects = pwDumpObjects(dump.readAllStandardOutput());
    bool seen = false;
    for (const auto& value : objects) {
        const QJsonObject props = value[QStringLiteral("info")][QStringLiteral("props")].toObject();
        if (props.value(QLatin1String(PipeWireFrameShare::kUuidProperty)).toString() != uuid)
            continue;
        seen = true;
        EXPECT_EQ(props.value(QStringLiteral("node.name")).toString(), QStringLiteral("Tessaro Vanta"));
        EXPECT_EQ(props.value(QStringLiteral("application.name")).toString(), QStringLiteral("Tessaro Vanta"));
        EXPECT_EQ(props.value(QStringLiteral("media.class")).toString(), QStringLiteral("Video/Source"));
    }
    EXPECT_TRUE(seen) << "pw-dump lists no node with our uuid";
}

TEST(PipeWireFrameShare, DirectoryAnnouncesAndRetiresAServerOfAnotherConnection)
{
    auto reader = PipeWireFrameShare::create();
    auto writer = PipeWireFrameShare::create();
    ASSERT_TRUE(reader->isServiceReachable());
    ASSERT_TRUE(writer->isServiceReachable());
    QObject context;
    std::vector<std::pair<FrameShare::DirectoryEvent, FrameShareDescription>> events;
    auto handle = reader->directory().observe(&context, [&](FrameShare::DirectoryEvent event,
                                                            const FrameShareDescription& d) {
        events.emplace_back(event, d);
    });
    const QString uuid = newUuid();
    auto server = writer->createServer(QStringLiteral("Stage Left"), QStringLiteral("Other App"), uuid, nullptr);
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return findServer(*reader, uuid).has_value(); }, kWaitMilliseconds));
    const FrameShareDescription found = *findServer(*reader, uuid);
    EXPECT_EQ(found.name, QStringLiteral("Stage Left"));
    EXPECT_EQ(found.appName, QStringLiteral("Other App"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::any_of(events.begin(), events.end(), [&](const auto& e) {
                return e.first == FrameShare::DirectoryEvent::announce && e.second.uuid == uuid;
            });
        },
        kWaitMilliseconds));

    server.reset();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::any_of(events.begin(), events.end(), [&](const auto& e) {
                return e.first == FrameShare::DirectoryEvent::retire && e.second.uuid == uuid;
            });
        },
        kWaitMilliseconds));
    EXPECT_FALSE(findServer(*reader, uuid).has_value());
}

TEST(PipeWireFrameShare, AServerWithoutReadersHasNoClients)
{
    auto backend = PipeWireFrameShare::create();
    ASSERT_TRUE(backend->isServiceReachable());
    auto server = backend->createServer(QStringLiteral("Lonely"), QStringLiteral("Tessaro Vanta"), newUuid(), nullptr);
    ASSERT_NE(server, nullptr);
    EXPECT_FALSE(server->hasClients());
    const std::vector<std::uint8_t> pixels = testFrame(8, 8);
    EXPECT_TRUE(server->publish(pixels.data(), 8, 8, 32));
}

TEST(PipeWireFrameShare, AnUnreachableDaemonFailsServersAsServiceUnreachable)
{
    const QByteArray saved = qgetenv("PIPEWIRE_REMOTE");
    qputenv("PIPEWIRE_REMOTE", "tv-no-such-pipewire-daemon");
    auto backend = PipeWireFrameShare::create();
    if (saved.isEmpty())
        qunsetenv("PIPEWIRE_REMOTE");
    else
        qputenv("PIPEWIRE_REMOTE", saved);
    EXPECT_FALSE(backend->isServiceReachable());
    FrameShareError error;
    EXPECT_EQ(backend->createServer(QStringLiteral("x"), QStringLiteral("y"), newUuid(), &error), nullptr);
    EXPECT_TRUE(error.serviceUnreachable);
    EXPECT_LT(error.code, 0);
    auto client = backend->createClient({QStringLiteral("x"), {}, {}, {}}, {});
    EXPECT_FALSE(client->isValid());
}

TEST(PipeWireFrameShare, PublishRefusesAFrameShorterThanItsRows)
{
    auto backend = PipeWireFrameShare::create();
    ASSERT_TRUE(backend->isServiceReachable());
    auto server = backend->createServer(QStringLiteral("Rows"), QStringLiteral("Tessaro Vanta"), newUuid(), nullptr);
    ASSERT_NE(server, nullptr);
    const std::vector<std::uint8_t> pixels = testFrame(8, 8);
    EXPECT_FALSE(server->publish(pixels.data(), 8, 8, 16));  // rows of 8 pixels need 32 bytes
    EXPECT_EQ(server->lastError().code, -EINVAL);
}
