// External control as the application assembles it on the real playout
// hub: the hub's external control is the manager, an OSC GO over loopback
// fires the selected cue, the compositor's model reaches the manager once
// the hub has made it, and the project files see the manager's settings.

#include "app/ExternalControlAssembly.h"
#include "app/StageCompositorAssembly.h"
#include "compositor/StageCompositorViewModel.h"
#include "control/ExternalControlManager.h"
#include "control/osc/OSCFeedbackManager.h"
#include "control/osc/OSCParser.h"
#include "control/osc/OSCServer.h"
#include "playout/PlayoutFixture.h"
#include "project/ExternalControlTarget.h"
#include "support/TestSupport.h"

#include <QUdpSocket>

#include <gtest/gtest.h>

namespace tv::app {
namespace {

using tv::test::waitUntil;

class ExternalControlOnHub : public playout::test::PlayoutFixture {
protected:
    ExternalControlOnHub()
    {
        fakeSelection = false;
        adjustServices = [this](playout::PlayoutServices& s) {
            compositor.install(s);
            control.install(s);
        };
    }
    ~ExternalControlOnHub() override { destroyHub(); }

    [[nodiscard]] StageCompositorAssembly::Neighbours compositorNeighbours()
    {
        StageCompositorAssembly::Neighbours n;
        n.scheduler = &clock;
        n.errorManager = &errors.manager();
        return n;
    }
    [[nodiscard]] ExternalControlAssembly::Neighbours controlNeighbours()
    {
        ExternalControlAssembly::Neighbours n;
        n.scheduler = &clock;
        n.errorManager = &errors.manager();
        n.compositor = [this] { return compositor.model(); };
        return n;
    }
    void sendOSC(quint16 port, const char* address)
    {
        const QByteArray datagram = control::OSCParser::encodeMessage(QString::fromLatin1(address), {});
        ASSERT_EQ(sender.writeDatagram(datagram, QHostAddress::LocalHost, port), datagram.size());
    }

    StageCompositorAssembly compositor{compositorNeighbours()};
    ExternalControlAssembly control{controlNeighbours()};
    QUdpSocket sender;
};

TEST_F(ExternalControlOnHub, AnOSCGoOverLoopbackFiresTheSelectedCue)
{
    (void)hub();
    control::ExternalControlManager* manager = control.manager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(hub().services().externalControl, manager);
    quint16 port = 0;
    {
        QUdpSocket probe;
        ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
        port = probe.localPort();
    }
    manager->oscServer().setPort(port);
    manager->setOSCEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return manager->oscServer().isRunning(); }));

    auto x = playout::test::cue("x", model::MediaType::wait, 30.0);
    auto y = playout::test::cue("y", model::MediaType::wait, 30.0);
    show({x, y}, 1);
    sendOSC(port, "/tessaro/take");
    ASSERT_TRUE(waitUntil([&] {
        const auto onAir = hub().activeProgramItem();
        return onAir && onAir->id == y.id;
    }));

    // The status follows the GO 15 ms after the playout's last change.
    manager->oscFeedbackManager().setIsEnabled(false);
    advance(1.0);  // the status of the start-up goes out while feedback is off
    const auto before = manager->oscFeedbackManager().sentDatagrams();
    QUdpSocket console;
    ASSERT_TRUE(console.bind(QHostAddress::LocalHost, 0));
    manager->oscFeedbackManager().setTargetPort(console.localPort());
    manager->oscFeedbackManager().setIsEnabled(true);
    sendOSC(port, "/tessaro/blackout");
    ASSERT_TRUE(waitUntil([&] { return hub().isBlackout(); }));
    tv::test::pumpEvents(std::chrono::milliseconds(20));
    advance(0.014);
    EXPECT_EQ(manager->oscFeedbackManager().sentDatagrams(), before);
    advance(0.001);
    ASSERT_TRUE(waitUntil([&] { return manager->oscFeedbackManager().sentDatagrams() == before + 22; }));

    // The compositor's model was handed over on the turn after start-up.
    sendOSC(port, "/compositor/loop");
    ASSERT_TRUE(waitUntil([&] { return compositor.model() && compositor.model()->isLoopPlaybackEnabled(); }));

    project::ExternalControlTarget* target = control.projectTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(target->isOSCServerRunning());
    EXPECT_EQ(target->oscServerPort(), port);
    target->stopOSCServer();
    ASSERT_TRUE(waitUntil([&] { return !manager->oscServer().isRunning(); }));
}

}  // namespace
}  // namespace tv::app
