// External control on the composition root with its real services: the
// Art-Net engine the application builds hears an ArtDmx frame sent on
// loopback and sets the master volume on the hub's audio engine, and the
// LTC engine reads the system's audio input (the test services' JACK
// server); once the application has finished, the node and the input are
// closed and a later frame changes nothing.

#include "app/Application.h"
#include "audio/AudioEngine.h"
#include "control/ExternalControlManager.h"
#include "playout/PlaylistManager.h"
#include "support/TestSupport.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace tv::app {
namespace {

using tv::test::waitUntil;

QByteArray artDmx(qint64 universe, const QByteArray& levels)
{
    QByteArray bytes("Art-Net", 8);
    bytes.append(char(0x00)).append(char(0x50)).append(char(0)).append(char(14)).append(char(0)).append(char(0));
    bytes.append(char(universe & 0xFF)).append(char((universe >> 8) & 0x7F));
    bytes.append(char(levels.size() >> 8)).append(char(levels.size() & 0xFF));
    return bytes + levels;
}

TEST(ExternalControlOnApplication, AnArtDmxFrameSetsTheMasterVolumeUntilTheApplicationFinishes)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    Application application;
    control::ExternalControlManager* manager = application.externalControl();
    ASSERT_NE(manager, nullptr);
    EXPECT_NE(manager->midiEngine(), nullptr);
    EXPECT_NE(manager->ltcEngine(), nullptr);
    ASSERT_NE(manager->artNet(), nullptr);

    playout::PlaylistManager& hub = application.playlistManager();
    manager->setArtNetMappings({{QUuid::createUuid(), 1, model::MIDIActionType::masterVolume, {}}});
    manager->setArtNetEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return manager->artNet()->isServerRunning(); }));
    if (tv::test::jackServerExpected()) {
        manager->setLTCEnabled(true);
        ASSERT_TRUE(waitUntil([&] { return manager->ltcEngine()->isRunning(); }));
    }

    // Loopback's broadcast address: every node bound to the Art-Net port on
    // this machine hears it, ours included, whoever else holds the port.
    QUdpSocket desk;
    const auto send = [&](const QByteArray& levels) {
        const QByteArray datagram = artDmx(manager->artNet()->targetUniverse(), levels);
        ASSERT_EQ(desk.writeDatagram(datagram, QHostAddress(QStringLiteral("127.255.255.255")), 6454),
                  datagram.size());
    };
    send(QByteArray("\x80\x00", 2));
    ASSERT_TRUE(waitUntil([&] { return hub.audioEngine().masterVolume() == 128.0f / 255.0f; }))
        << "volume " << hub.audioEngine().masterVolume();

    application.finish();
    ASSERT_TRUE(waitUntil([&] { return !manager->artNet()->isServerRunning(); }));
    EXPECT_FALSE(manager->ltcEngine()->isRunning());
    send(QByteArray("\x10\x00", 2));
    tv::test::pumpEvents(std::chrono::milliseconds(200));
    EXPECT_EQ(hub.audioEngine().masterVolume(), 128.0f / 255.0f) << "a frame after the finish was delivered";
}

}  // namespace
}  // namespace tv::app
