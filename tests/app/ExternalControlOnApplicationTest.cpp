// External control on the composition root with its real services: the
// Art-Net engine the application builds hears an ArtDmx frame sent on
// loopback and sets the master volume on the hub's audio engine, and the
// LTC engine reads the system's audio input (the test services' JACK
// server); once the application has finished, the node and the input are
// closed and a later frame changes nothing. Every layer command of the
// stage compositor arrives through the application's OSC socket and edits
// the application's compositor under its own undo name.

#include "app/Application.h"
#include "audio/AudioEngine.h"
#include "compositor/StageCompositorViewModel.h"
#include "control/ExternalControlManager.h"
#include "control/osc/OSCParser.h"
#include "control/osc/OSCServer.h"
#include "platform/UndoManager.h"
#include "playout/PlaylistManager.h"
#include "support/TestSupport.h"
#include "ui/shell/ShellPresenterWidgets.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <cmath>

namespace tv::app {
namespace {

using tv::test::waitUntil;
using control::OSCArgument;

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
    Application application{ui::makeShellPresenters()};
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

// Two clips side by side on one track, the first selected: 0-10 s and
// 10-20 s, each a quarter of the canvas at its top left.
model::CompositionTimeline twoClips()
{
    model::CompositionTimeline timeline;
    timeline.id = QUuid::createUuid();
    timeline.name = QStringLiteral("Layers");
    model::CompositionTrack track;
    track.id = QUuid::createUuid();
    for (int i = 0; i < 2; ++i) {
        model::Layer layer;
        layer.id = QUuid::createUuid();
        layer.source = model::PlaylistItem(QUrl(), QStringLiteral("Clip %1").arg(i + 1), model::MediaType::generator);
        layer.timelineIn = 10.0 * i;
        layer.timelineOut = 10.0 * (i + 1);
        layer.width = 0.25;
        layer.height = 0.25;
        track.layers.push_back(layer);
    }
    timeline.tracks.push_back(track);
    return timeline;
}

// These addresses used to do nothing (the split, delete, duplicate, fit,
// fill, centre and loop commands) or were missing (the per-layer setters).
TEST(ExternalControlOnApplication, EveryLayerCommandEditsTheCompositorThroughTheOSCSocket)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    Application application{ui::makeShellPresenters()};
    control::ExternalControlManager* manager = application.externalControl();
    ASSERT_NE(manager, nullptr);
    compositor::StageCompositorViewModel* model = application.stageCompositor();
    ASSERT_NE(model, nullptr);
    playout::PlaylistManager& hub = application.playlistManager();
    quint16 port = 0;
    {
        QUdpSocket probe;
        ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
        port = probe.localPort();
    }
    manager->oscServer().setPort(port);
    manager->setOSCEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return manager->oscServer().isRunning(); }));
    QUdpSocket console;
    const auto send = [&](const QString& address, const std::vector<OSCArgument>& arguments) {
        const auto before = manager->oscServer().stats().delivered;
        const QByteArray datagram = control::OSCParser::encodeMessage(address, arguments);
        ASSERT_EQ(console.writeDatagram(datagram, QHostAddress::LocalHost, port), datagram.size());
        // Counted as it is handed to the dispatcher, on this thread.
        ASSERT_TRUE(waitUntil([&] { return manager->oscServer().stats().delivered > before; }));
    };
    using Layers = std::decay_t<decltype(model->timeline().tracks.front().layers)>;
    const auto layers = [&] { return model->timeline().tracks.front().layers; };
    const auto near = [](double a, double b) { return std::abs(a - b) < 1e-9; };
    struct Case {
        const char* address;
        std::vector<OSCArgument> arguments;
        const char* undoName;
        std::function<bool(const Layers&)> done;
    };
    const OSCArgument quarter = OSCArgument::makeFloat(0.25F);
    const Case cases[] = {
        {"/compositor/layer/split", {}, "Split Layer",
         [&](const Layers& l) { return l.size() == 3 && near(l[0].timelineOut, 4.0) && near(l[2].timelineIn, 4.0); }},
        {"/compositor/layer/delete", {}, "Remove Layers", [](const Layers& l) { return l.size() == 1; }},
        {"/compositor/layer/duplicate", {}, "Duplicate Layers", [](const Layers& l) { return l.size() == 3; }},
        {"/compositor/layer/fit", {}, "Fit to Canvas", [&](const Layers& l) { return l[0].width > 0.25; }},
        {"/compositor/layer/fill", {}, "Fill Canvas",
         [&](const Layers& l) { return near(l[0].x, 0.0) && near(l[0].width, 1.0) && near(l[0].height, 1.0); }},
        {"/compositor/layer/center", {}, "Center Layer",
         [&](const Layers& l) { return near(l[0].x, 0.375) && near(l[0].y, 0.375) && near(l[0].width, 0.25); }},
        {"/compositor/layer/loop", {}, "Toggle Loop", [](const Layers& l) { return l[0].isLooping && !l[1].isLooping; }},
        {"/compositor/layer/selected/opacity", {quarter}, "Adjust Property",
         [&](const Layers& l) { return near(l[0].opacity, 0.25); }},
        {"/compositor/layer/2/x", {quarter}, "Adjust Property",
         [&](const Layers& l) { return near(l[1].x, 0.25) && near(l[0].x, 0.0); }},
        {"/compositor/layer/selected/y", {quarter}, "Adjust Property", [&](const Layers& l) { return near(l[0].y, 0.25); }},
        {"/compositor/layer/selected/width", {OSCArgument::makeFloat(0.5F)}, "Adjust Property",
         [&](const Layers& l) { return near(l[0].width, 0.5); }},
        {"/compositor/layer/selected/height", {OSCArgument::makeFloat(0.5F)}, "Adjust Property",
         [&](const Layers& l) { return near(l[0].height, 0.5); }},
        {"/compositor/layer/selected/rotation", {OSCArgument::makeInt(45)}, "Adjust Property",
         [&](const Layers& l) { return near(l[0].rotation, 45.0); }},
        {"/compositor/layer/selected/volume", {OSCArgument::makeFloat(0.5F)}, "Adjust Property",
         [&](const Layers& l) { return near(l[0].volume, 0.5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        model->setTimeline(twoClips());
        model->setSelectedLayerIDs({layers()[0].id});
        model->setSelectedLayerID(layers()[0].id);
        model->setScrubTime(false, 4.0);
        platform::UndoManager& undo = model->undoManager();  // the compositor's own history
        undo.removeAllActions();
        send(QString::fromLatin1(c.address), c.arguments);
        EXPECT_TRUE(c.done(layers()));
        // The step is closed at the end of the turn.
        ASSERT_TRUE(waitUntil([&] { return undo.groupingLevel() == 0 && undo.undoCount() > 0; })) << "no undo step";
        EXPECT_EQ(undo.undoCount(), 1) << "one undo step";
        EXPECT_EQ(undo.undoActionName(), QString::fromLatin1(c.undoName));
    }
    manager->setOSCEnabled(false);
    hub.prepareForTermination();
}

}  // namespace
}  // namespace tv::app
