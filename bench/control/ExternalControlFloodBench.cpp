// What senders on the show network can make the running application hold:
// the application (app::Application, its own wiring) with OSC on a loopback
// port and the Art-Net node on 6454, then 1,000,000 datagrams from 100,000
// addresses each kind, written as raw IPv4 packets from a thread (spoofed
// sources need no handshake): OSC GOs and ArtDmx frames from addresses
// outside every allowed range, ArtPolls from as many loopback addresses, and
// ArtDmx frames from loopback addresses naming 32,768 universes. Then one
// bundle of 8,000 "/go" from an allowed sender, three times.
//
// Reported: resident memory (VmRSS) before, after the flood and after each
// bundle; what each server read and refused; how many GOs the bundles ran
// (messages handed to the dispatcher, and the playback engine's transport
// commands). Needs CAP_NET_RAW (run as root, as the test services do).
//
// Usage: tv_bench_control_flood [--datagrams N] (default 1,000,000).

#include "app/Application.h"
#include "control/ExternalControlManager.h"
#include "control/artnet/ArtNetInput.h"
#include "control/artnet/ArtNetServer.h"
#include "control/osc/OSCServer.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "ui/shell/ShellPresenterWidgets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QUdpSocket>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr int kAddresses = 100'000;
// Each bundle is an 8-byte "#bundle" header, an 8-byte time tag and 8,000 elements of 8 bytes (a
// 4-byte size and "/go" padded to four), so it is 16 + 64,000 = 64,016 bytes, under the
// 65,507-byte limit for a UDP payload over IPv4.
constexpr int kBundleMessages = 8000;

// Returns the number after the "VmRSS:" label in /proc/self/status, which is in kB. For example,
// "VmRSS:   123456 kB" gives 123456. It returns -1 when the file cannot be opened or has no such
// line, and a printed difference is then meaningless.
long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    }
    return -1;
}

// Runs the main thread's event loop for the given time so that the servers living on it read what
// is queued; each pass waits at most 5 ms for events.
void pumpFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Builds an ArtDmx packet: the ID, opcode 0x5000 low byte first, protocol version 14, zero
// sequence and physical, then the universe low byte first and the data length high byte first. For
// example, 512 levels give 0x02 0x00, followed by that many bytes of 0x80.
QByteArray artDmx(int universe, int levels)
{
    QByteArray bytes("Art-Net", 8);
    bytes.append(char(0x00)).append(char(0x50)).append(char(0)).append(char(14)).append(char(0)).append(char(0));
    // Masking the high byte to seven bits keeps the universe within 0..32,767.
    bytes.append(char(universe & 0xFF)).append(char((universe >> 8) & 0x7F));
    bytes.append(char(levels >> 8)).append(char(levels & 0xFF));
    return bytes + QByteArray(levels, char(0x80));
}

// One IPv4/UDP packet from `source` to 127.0.0.1:`port` on a raw socket.
bool sendRaw(int fd, quint32 source, quint16 port, const QByteArray& payload)
{
    // The first 28 bytes are a 20-byte IPv4 header without options and an 8-byte UDP header. They
    // are zero-filled, so the identification and both checksums start at zero; for IPPROTO_RAW
    // sockets Linux fills in the IP checksum, and a zero UDP checksum means none.
    QByteArray packet(28 + payload.size(), '\0');
    auto* p = reinterpret_cast<uchar*>(packet.data());
    // Version 4 with a header length of five 32-bit words.
    p[0] = 0x45;
    qToBigEndian<quint16>(quint16(packet.size()), p + 2);
    p[8] = 64;
    p[9] = IPPROTO_UDP;
    qToBigEndian<quint32>(source, p + 12);
    qToBigEndian<quint32>(INADDR_LOOPBACK, p + 16);
    // Every packet uses source port 7000; only the source address varies.
    qToBigEndian<quint16>(7000, p + 20);
    qToBigEndian<quint16>(port, p + 22);
    qToBigEndian<quint16>(quint16(8 + payload.size()), p + 24);
    std::memcpy(p + 28, payload.constData(), std::size_t(payload.size()));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // True only when the whole packet was written; a -1 failure compares unequal.
    return ::sendto(fd, packet.constData(), std::size_t(packet.size()), 0, reinterpret_cast<const sockaddr*>(&to),
                    sizeof to) == packet.size();
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("TV_TEST_HARNESS", "1");  // temporary defaults and key store, no alerts
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qtApplication(argc, argv);
    // Arguments are read in pairs. A non-numeric count parses as 0 and is raised to the floor of
    // 10.
    long datagrams = 1'000'000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--datagrams") == 0)
            datagrams = std::max(10L, std::atol(argv[i + 1]));
    }
    // Opened before the application is built; without the capability the run reports a skip and
    // exits 0, so scripted runs do not fail.
    const int raw = ::socket(AF_INET, SOCK_RAW, IPPROTO_RAW);
    if (raw < 0) {
        std::printf("skipped: raw sockets are not allowed here (CAP_NET_RAW)\n");
        return 0;
    }

    tv::app::Application application{tv::ui::makeShellPresenters()};
    tv::control::ExternalControlManager& control = *application.externalControl();
    tv::playout::PlaylistManager& hub = application.playlistManager();
    std::vector<tv::model::PlaylistItem> cues;
    // Twenty wait cues an hour long, so GOs have items to step through and none runs out within
    // the few seconds measured.
    for (int i = 0; i < 20; ++i) {
        tv::model::PlaylistItem cue(QUrl(), QStringLiteral("Wait %1").arg(i + 1), tv::model::MediaType::wait);
        cue.duration = 3600.0;
        cues.push_back(cue);
    }
    hub.setItems(cues);
    hub.setSelectedItem(hub.items().front());

    // Binding port 0 picks a free port. The probe closes at the end of the block so the OSC server
    // can bind that port.
    quint16 oscPort = 0;
    {
        QUdpSocket probe;
        probe.bind(QHostAddress::LocalHost, 0);
        oscPort = probe.localPort();
    }
    control.oscServer().setPort(oscPort);
    control.setOSCEnabled(true);
    control.setArtNetEnabled(true);
    // A dynamic_cast to a reference throws std::bad_cast if artNet() is not an ArtNetInput.
    auto& artNet = dynamic_cast<tv::control::ArtNetInput&>(*control.artNet()).server();
    QElapsedTimer waited;
    waited.start();
    while (!(control.oscServer().isRunning() && artNet.isRunning()) && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!control.oscServer().isRunning() || !artNet.isRunning()) {
        std::fprintf(stderr, "the OSC server or the Art-Net node did not start\n");
        return 1;
    }
    // Two seconds of settling before the baseline, so start-up allocations stay out of the
    // difference.
    pumpFor(2000);
    const long before = residentKiB();

    // The flood, from a thread, while the main thread runs the application.
    std::atomic<bool> done{false};
    std::atomic<long> sent{0};
    // The thread touches only the raw socket and the two atomics; every application object stays
    // on the main thread.
    std::thread sender([&] {
        // Adding offsets of up to 99,999 keeps these sources inside the /15, which holds 131,072
        // addresses.
        const quint32 refused = QHostAddress(QStringLiteral("198.18.0.0")).toIPv4Address();   // 198.18.0.0/15
        const quint32 pollers = QHostAddress(QStringLiteral("127.64.0.0")).toIPv4Address();
        const quint32 desks = QHostAddress(QStringLiteral("127.128.0.0")).toIPv4Address();
        // The OSC address "/go" and the type tag "," each padded to four bytes: a message with no
        // arguments.
        const QByteArray go("/go\0,\0\0\0", 8);
        const QByteArray poll("Art-Net\0\x00\x20\x00\x0e\x00\x00", 14);
        const QByteArray refusedDmx = artDmx(1, 512);
        for (long i = 0; i < datagrams; ++i) {
            const quint32 address = quint32(i % kAddresses);
            // i % 10 sets the mix: 40 % OSC GOs and 40 % refused ArtDmx, then 10 % polls and 10 %
            // loopback ArtDmx. The default of 1,000,000 gives 400,000, 400,000, 100,000 and
            // 100,000.
            switch (i % 10) {
            case 0: case 1: case 2: case 3:
                (void)sendRaw(raw, refused + address, oscPort, go);
                break;
            case 4: case 5: case 6: case 7:
                (void)sendRaw(raw, refused + address, tv::control::kArtNetPort, refusedDmx);
                break;
            case 8:
                (void)sendRaw(raw, pollers + address, tv::control::kArtNetPort, poll);
                break;
            default:
                (void)sendRaw(raw, desks + address, tv::control::kArtNetPort, artDmx(int(i / 10 % 32768), 512));
                break;
            }
            sent = i + 1;
            // A 500 µs pause every 200 datagrams caps the rate at about 400,000 a second, fewer
            // once the sleep overshoots.
            if (i % 200 == 199)
                std::this_thread::sleep_for(std::chrono::microseconds(500));  // the receivers keep up
        }
        done = true;
    });
    QElapsedTimer flood;
    flood.start();
    // The main thread keeps processing events during the flood so the servers drain their sockets
    // as the datagrams arrive.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    sender.join();
    const double floodSeconds = double(flood.elapsed()) / 1000.0;
    // Three more seconds let queued datagrams be read before memory and statistics are taken.
    pumpFor(3000);
    const long afterFlood = residentKiB();
    const auto osc = control.oscServer().stats();
    const auto art = artNet.stats();

    std::printf("load average ");
    {
        QFile load(QStringLiteral("/proc/loadavg"));
        if (load.open(QIODevice::ReadOnly))
            std::printf("%s", load.readAll().split(' ').front().constData());
    }
    std::printf("\n%ld datagrams from %d addresses per kind sent in %.1f s\n", sent.load(), kAddresses, floodSeconds);
    std::printf("OSC read %llu, refused senders %llu\n", static_cast<unsigned long long>(osc.datagrams),
                static_cast<unsigned long long>(osc.refusedSenders));
    std::printf("Art-Net read %llu, refused senders %llu, poll replies %llu, polls not answered %llu, frames "
                "delivered %llu, last universe %d\n",
                static_cast<unsigned long long>(art.datagrams), static_cast<unsigned long long>(art.refusedSenders),
                static_cast<unsigned long long>(art.pollReplies), static_cast<unsigned long long>(art.pollsThrottled),
                static_cast<unsigned long long>(art.framesDelivered), artNet.lastReceivedUniverse());
    std::printf("RSS before %ld KiB, after the flood %ld KiB (%+ld KiB)\n", before, afterFlood, afterFlood - before);

    // Bundles of 8,000 GOs from an allowed (loopback) sender.
    QByteArray bundle("#bundle", 8);
    // A time tag of 1 means "immediately" in OSC. Each element is a 4-byte big-endian size
    // followed by "/go" with no type tag string.
    bundle += QByteArray::fromHex("0000000000000001");
    for (int i = 0; i < kBundleMessages; ++i)
        bundle += QByteArray::fromHex("00000004") + QByteArray("/go\0", 4);
    QUdpSocket console;
    for (int round = 1; round <= 3; ++round) {
        // Each round reports differences from the counters read here, so earlier rounds and the
        // flood are not counted.
        const auto delivered = control.oscServer().stats().delivered;
        const auto commands = hub.playbackEngine().transportCommandCount();
        QElapsedTimer turn;
        turn.start();
        // A send failure is reported and the round still runs.
        if (console.writeDatagram(bundle, QHostAddress::LocalHost, oscPort) != bundle.size())
            std::printf("the bundle of %d bytes was not sent: %s\n", int(bundle.size()),
                        qUtf8Printable(console.errorString()));
        pumpFor(3000);
        std::printf("bundle %d of %d \"/go\" (%d bytes): %llu GOs ran (%llu transport commands), RSS %ld KiB\n", round,
                    kBundleMessages, int(bundle.size()),
                    static_cast<unsigned long long>(control.oscServer().stats().delivered - delivered),
                    static_cast<unsigned long long>(hub.playbackEngine().transportCommandCount() - commands),
                    residentKiB());
    }
    // The servers are stopped and the playlist hub is prepared for termination before the
    // application is destroyed on return.
    control.setOSCEnabled(false);
    control.setArtNetEnabled(false);
    hub.prepareForTermination();
    ::close(raw);
    return 0;
}
