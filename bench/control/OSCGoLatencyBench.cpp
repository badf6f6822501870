// GO by OSC: a sender thread writes "/tessaro/take" to the manager's
// loopback port every millisecond; the time from writeDatagram to the
// show's GO on the main thread is taken 10,000 times, first idle, then with
// the status feedback on (a full status after every GO and twice a second),
// and then with 16 Art-Net universes arriving at 44 Hz on top of that.
// Prints p50, p99, p99.9 and the maximum, also as fractions of a 16.7 ms
// frame (goal p99: 0.06 idle, 0.12 under load).

#include "control/RecordingShow.h"

#include "control/ExternalControlManager.h"
#include "control/artnet/ArtNetInput.h"
#include "control/osc/OSCFeedbackManager.h"
#include "control/osc/OSCParser.h"
#include "control/osc/OSCServer.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUdpSocket>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kGos = 10000;
constexpr double kFrame = 1.0 / 60.0;  // seconds

// Takes the vector by value because it sorts it. The index rounds p·(n−1) to the nearest element:
// for 10,000 values and p = 0.99, 0.99·9999 + 0.5 = 9899.51, which gives index 9899. An empty
// vector would underflow size() − 1, so run returns before calling this on empty input.
double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * double(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

QByteArray artDmx(int universe, quint8 level)
{
    // The eight bytes include the literal's terminating NUL. Next come the ArtDmx opcode 0x5000
    // (low byte first), protocol version 14 (high byte first), and zero sequence and physical
    // bytes.
    QByteArray bytes("Art-Net", 8);
    bytes.append(char(0x00)).append(char(0x50)).append(char(0)).append(char(14)).append(char(0)).append(char(0));
    // The universe goes low byte first. The length 2, 0 is read high byte first as 512, matching
    // the 512 level bytes appended below.
    bytes.append(char(universe & 0xFF)).append(char(universe >> 8)).append(char(2)).append(char(0));
    return bytes + QByteArray(512, char(level));
}

// Port 0 makes the system choose a port. The probe socket closes on return, leaving that port for
// the caller to bind.
quint16 freeLoopbackPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// Each call builds its own temporary defaults, sockets, show and manager, so the three runs in
// main share no state.
void run(const char* label, bool feedback, int artNetUniverses = 0)
{
    auto defaults = tv::platform::UserDefaults::temporary();
    QUdpSocket console;  // the feedback's receiver, never read
    console.bind(QHostAddress::LocalHost, 0);
    (void)defaults->setBool(QString::fromLatin1(tv::control::OSCFeedbackManager::kEnabledKey), feedback);
    (void)defaults->setInteger(QString::fromLatin1(tv::control::OSCFeedbackManager::kTargetPortKey),
                               console.localPort());
    const quint16 port = freeLoopbackPort();
    (void)defaults->setInteger(QString::fromLatin1(tv::control::ExternalControlManager::kOSCServerPortKey), port);
    tv::control::test::RecordingShow show;
    show.list = {tv::control::test::cueNumbered("1")};
    // onTake reads sent[latencies.size()], so each take is matched to the GO with the same count.
    // This relies on one take per datagram, arriving in order.
    std::vector<Clock::time_point> sent(kGos);
    std::vector<double> latencies;
    latencies.reserve(kGos);
    std::atomic<int> sentCount{0};
    show.onTake = [&] {
        const auto now = Clock::now();
        const std::size_t n = latencies.size();
        latencies.push_back(std::chrono::duration<double>(now - sent[n]).count());
    };
    tv::control::ExternalControlManager::Options options;
    options.defaults = defaults.get();
    options.show = &show;
    // A port is drawn even when Art-Net is off. Only the desk thread and the engine options use
    // it, and only when universes are requested.
    const quint16 artNetPort = freeLoopbackPort();
    if (artNetUniverses > 0) {
        tv::control::ArtNetInput::Options artNet;
        artNet.server.port = artNetPort;
        artNet.server.bindAddress = QHostAddress::LocalHost;
        artNet.server.defaults = defaults.get();
        artNet.defaults = defaults.get();
        options.engines.artNet = std::make_unique<tv::control::ArtNetInput>(std::move(artNet));
    }
    tv::control::ExternalControlManager manager(std::move(options));
    manager.oscFeedbackManager().observePlaylistState();
    manager.setOSCEnabled(true);
    QElapsedTimer wait;
    wait.start();
    if (artNetUniverses > 0)
        manager.setArtNetEnabled(true);
    // This waits up to 5 s, processing events in 10 ms slices, for the OSC server (and the Art-Net
    // server if used) to listen. It carries on after the limit either way.
    while ((!manager.oscServer().isRunning() || (artNetUniverses > 0 && !manager.artNet()->isServerRunning()))
           && wait.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The desk: every universe each 1/44 s, the watched one's levels
    // changing every frame, so the engine compares all 512 channels.
    std::atomic<bool> sending{true};
    std::thread desk;
    if (artNetUniverses > 0) {
        desk = std::thread([&] {
            QUdpSocket socket;
            // The two sets alternate per tick (90, then 20), so every frame differs from the last.
            std::vector<QByteArray> frames[2];
            for (int u = 0; u < artNetUniverses; ++u) {
                frames[0].push_back(artDmx(u, 90));
                frames[1].push_back(artDmx(u, 20));
            }
            auto next = Clock::now();
            for (int tick = 0; sending.load(); ++tick) {
                for (const QByteArray& datagram : frames[tick % 2])
                    socket.writeDatagram(datagram, QHostAddress::LocalHost, artNetPort);
                // 22,727 µs is about 1/44 s. Adding to the previous deadline, not to now, keeps
                // the average rate even when sending takes time.
                next += std::chrono::microseconds(22727);
                std::this_thread::sleep_until(next);
            }
        });
    }
    std::thread sender([&] {
        QUdpSocket socket;
        const QByteArray go = tv::control::OSCParser::encodeMessage(QStringLiteral("/tessaro/take"), {});
        for (int n = 0; n < kGos; ++n) {
            // The time is stamped before writeDatagram, so the latency includes the send.
            sent[std::size_t(n)] = Clock::now();
            sentCount.store(n + 1, std::memory_order_release);
            socket.writeDatagram(go, QHostAddress::LocalHost, port);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    wait.restart();
    // Takes are delivered on this thread while events are processed. The loop ends at 10,000
    // latencies or after 120 s.
    while (int(latencies.size()) < kGos && wait.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (feedback)
            show.announceChange();
    }
    // The sender stops on its own after kGos sends. The desk loops until sending is cleared, so it
    // is joined only after that.
    sender.join();
    sending.store(false);
    if (desk.joinable())
        desk.join();
    if (latencies.empty()) {
        std::printf("%s: no GO arrived\n", label);
        return;
    }
    const double p50 = percentile(latencies, 0.5), p99 = percentile(latencies, 0.99),
                 p999 = percentile(latencies, 0.999), max = *std::max_element(latencies.begin(), latencies.end());
    // Times print in microseconds. The last figure is p99 over one 60 Hz frame: a p99 of 1 ms
    // gives 0.001 / 0.0167 ≈ 0.06.
    std::printf("%-22s %6zu GOs  p50 %7.1f us  p99 %7.1f us  p99.9 %7.1f us  max %7.1f us  "
                "(p99 %.3f of a frame)\n",
                label, latencies.size(), p50 * 1e6, p99 * 1e6, p999 * 1e6, max * 1e6, p99 / kFrame);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    run("idle", false);
    run("feedback on", true);
    // The runs go idle, then feedback, then feedback with 16 universes, one after another on the
    // same application object.
    run("feedback, 16 Art-Net", true, 16);
    return 0;
}
