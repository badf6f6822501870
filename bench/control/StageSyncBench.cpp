// Stage sync between a master and a backup: the cost of signing and of
// refusing forgeries, a flood of forged datagrams at a running pair over
// loopback, and takeover and election through the tests' seeded relay.
//
// Reported, each part with the load average:
// - signing: sign plus verify of a typical state (encode, sign, wrap; then
//   unwrap, verify, decode and the freshness check, as the socket's queue
//   does, the handshake's answer included) against QMessageAuthenticationCode (HMAC-SHA256) over the same
//   payload, best of several runs (goal <= 15); refusing a forged packet
//   against the same (goal <= 5);
// - flood: a master on 127.0.0.2 and a backup on 127.0.0.3, real sockets and
//   clocks, while another thread sends forged datagrams at the backup
//   (default 100,000 a second for 10 s): the longest main-thread stall
//   against one 16.7 ms frame (goal <= 0.1), beside the same measured
//   without the flood, and false takeovers (goal 0). The main thread runs a
//   1 ms timer; a stall is the gap between two of its turns beyond that,
//   also measured before the engines exist (the machine's own floor);
// - takeover: seeded runs on the manual clock through the relay (0 % and
//   10 % loss, 0-150 ms delay, 5 % duplication): the master sends for 20 s
//   (takeovers meanwhile: goal 0), falls silent ((takeover - last state
//   delivered) / 2.0 s, minimum, median and maximum; 1.0-1.25 at 0 % loss),
//   then the pair is split, the backup promoted and the split healed:
//   master ticks (0.25 s) until one master is left.
//
// Usage: tv_bench_stagesync [signing] [flood] [takeover] [--runs N]
//        [--flood-seconds S] [--flood-rate N]  (defaults: all parts, 100
//        runs per loss, 10 s, 100000 a second).

#include "control/stagesync/StageSyncRelay.h"
#include "control/stagesync/StageSyncCodec.h"
#include "control/stagesync/StageSyncEngine.h"
#include "control/stagesync/StageSyncInbound.h"
#include "control/stagesync/StageSyncTransport.h"
#include "diagnostics/ErrorManager.h"
#include "platform/CrashReportSink.h"
#include "platform/InMemorySecretStore.h"
#include "platform/UserDefaults.h"
#include "support/ManualStepScheduler.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QMessageAuthenticationCode>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <QUuid>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using tv::control::StageSyncCodec;
using tv::control::StageSyncEngine;
using tv::control::StageSyncInbound;
using tv::control::StageSyncOutcome;
using tv::control::test::StageSyncRelay;
using tv::model::StageSyncState;
using tv::model::SyncRedundancyRole;

constexpr double kFrame = 1.0 / 60.0;  // seconds
const QString kSecret = QStringLiteral("stage secret");

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    return file.readLine().trimmed().toStdString();
}

// Developer lines (forged packets, takeover alerts) would drown the figures.
void quietMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

StageSyncState typicalState(double timestamp)
{
    StageSyncState state;
    state.machineID = QStringLiteral("stage-left-playback");
    state.timestamp = timestamp;
    state.activeCueID = QUuid(QStringLiteral("{6f1c1d2e-8a37-4b55-9c0e-2f4f0e6b9a11}"));
    state.playheadTime = 734.218;
    state.isPlaying = true;
    state.senderInstanceID = QStringLiteral("0E7A6C52-3B4D-4F21-A1D8-5C2B9E7F1A03");
    state.epoch = 3;
    state.electedAt = 81234.5625;
    state.nonce = QByteArray(16, '\x5a');
    state.echo = QByteArray(16, '\xa5');
    return state;
}

// An error manager of its own: no log file, banners that stay, a spool in a
// temporary folder.
class QuietErrors {
public:
    QuietErrors() : manager_(options()) {}
    tv::diagnostics::ErrorManager& manager() { return manager_; }

private:
    tv::diagnostics::ErrorManager::Options options()
    {
        tv::diagnostics::ErrorManager::Options o;
        o.errorBannerDuration = std::chrono::hours(1);
        o.otherBannerDuration = std::chrono::hours(1);
        o.defaults = defaults_.get();
        o.crashReportSink = &sink_;
        return o;
    }
    QTemporaryDir folder_;
    std::unique_ptr<tv::platform::UserDefaults> defaults_ = tv::platform::UserDefaults::temporary();
    tv::platform::CrashReportSink sink_{folder_.filePath(QStringLiteral("CrashReports"))};
    tv::diagnostics::ErrorManager manager_;
};

// ---- signing -------------------------------------------------------------------

template <typename Work>
double bestPerCall(int runs, int calls, Work work)
{
    double best = std::numeric_limits<double>::infinity();
    for (int r = 0; r < runs; ++r) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < calls; ++i)
            work(r * calls + i);
        best = std::min(best, seconds(Clock::now() - start) / calls);
    }
    return best;
}

int runSigning()
{
    constexpr int kRuns = 7;
    constexpr int kCalls = 20000;
    std::printf("== signing (load average %s)\n", loadAverage().c_str());
    const QByteArray key = *StageSyncCodec::signingKey(kSecret);
    const QByteArray payload = *StageSyncCodec::encodeState(typicalState(1000.0));
    const QByteArray forged = *StageSyncCodec::signedDatagram("not the secret", typicalState(1000.0));

    std::size_t sink = 0;
    const double hmac = bestPerCall(kRuns, kCalls, [&](int) {
        sink += QMessageAuthenticationCode::hash(payload, key, QCryptographicHash::Sha256).size();
    });

    double clock = 0.0;
    StageSyncInbound inbound([&clock] { return clock; });
    inbound.setKey(key);
    auto handshake = std::make_shared<tv::control::StageSyncHandshake>([&clock] { return clock; });
    inbound.setHandshake(handshake);
    std::uint64_t accepted = 0;
    const double signAndVerify = bestPerCall(kRuns, kCalls, [&](int i) {
        // A new state each time, as the master's ticks send them: the same
        // one again would be refused as a duplicate.
        clock = i * 0.25;
        StageSyncState state = typicalState(1000.0 + i * 0.25);
        state.echo = handshake->stamp().nonce;  // a peer that hears us answers our challenge
        const std::optional<QByteArray> datagram = StageSyncCodec::signedDatagram(key, state);
        accepted += inbound.process(*datagram).outcome == StageSyncOutcome::accepted ? 1 : 0;
    });
    std::uint64_t refused = 0;
    const double refuse = bestPerCall(kRuns, kCalls, [&](int) {
        refused += inbound.process(forged).outcome == StageSyncOutcome::unauthenticated ? 1 : 0;
    });
    if (accepted != std::uint64_t{kRuns} * kCalls || refused != std::uint64_t{kRuns} * kCalls) {
        std::fprintf(stderr, "signing: %llu accepted, %llu refused of %d each\n",
                     static_cast<unsigned long long>(accepted), static_cast<unsigned long long>(refused),
                     kRuns * kCalls);
        return 1;
    }
    std::printf("payload %lld bytes, datagram %lld bytes; HMAC-SHA256 alone %.2f us (%zu)\n",
                static_cast<long long>(payload.size()), static_cast<long long>(forged.size()), hmac * 1e6,
                sink % 2);
    std::printf("sign + verify %.2f us: ratio %.2f (goal <= 15)\n", signAndVerify * 1e6, signAndVerify / hmac);
    std::printf("refusing a forged packet %.2f us: ratio %.2f (goal <= 5)\n", refuse * 1e6, refuse / hmac);
    return 0;
}

// ---- flood -------------------------------------------------------------------

struct UdpSide {
    std::unique_ptr<tv::platform::UserDefaults> defaults = tv::platform::UserDefaults::temporary();
    tv::platform::InMemorySecretStore secrets{kSecret};
    tv::control::StageSyncTransport* transport = nullptr;
    std::unique_ptr<StageSyncEngine> engine;
};

std::unique_ptr<UdpSide> udpSide(const char* here, const char* peer, quint16 port, QuietErrors& errors)
{
    auto side = std::make_unique<UdpSide>();
    (void)side->defaults->setString(QStringLiteral("stageSyncPeerIP"), QString::fromLatin1(peer));
    (void)side->defaults->setInteger(QStringLiteral("stageSyncPort"), port);
    tv::control::StageSyncTransport::Options transportOptions;
    transportOptions.bindAddress = QHostAddress(QString::fromLatin1(here));
    auto transport = std::make_unique<tv::control::StageSyncTransport>(transportOptions);
    side->transport = transport.get();
    StageSyncEngine::Options options;
    options.secrets = &side->secrets;
    options.channel = std::move(transport);
    options.defaults = side->defaults.get();
    options.errors = &errors.manager();
    options.machineName = QString::fromLatin1(here);
    side->engine = std::make_unique<StageSyncEngine>(std::move(options));
    return side;
}

// Sends `datagram` to `port` on `address` at `rate` a second until told to
// stop, in batches, catching up when behind.
class Flooder {
public:
    Flooder(QByteArray datagram, const char* address, quint16 port, double rate)
        : datagram_(std::move(datagram)), rate_(rate)
    {
        target_.sin_family = AF_INET;
        target_.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &target_.sin_addr);
    }
    ~Flooder() { stop(); }
    Flooder(const Flooder&) = delete;
    Flooder& operator=(const Flooder&) = delete;

    void start()
    {
        thread_ = std::thread([this] { run(); });
    }
    void stop()
    {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    [[nodiscard]] std::uint64_t sent() const { return sent_; }
    [[nodiscard]] double elapsed() const { return elapsed_; }

private:
    void run()
    {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0)
            return;
        constexpr int kBatch = 64;
        std::vector<mmsghdr> messages(kBatch);
        iovec data{const_cast<char*>(datagram_.constData()), static_cast<size_t>(datagram_.size())};
        for (mmsghdr& m : messages) {
            std::memset(&m, 0, sizeof m);
            m.msg_hdr.msg_name = &target_;
            m.msg_hdr.msg_namelen = sizeof target_;
            m.msg_hdr.msg_iov = &data;
            m.msg_hdr.msg_iovlen = 1;
        }
        const Clock::time_point start = Clock::now();
        std::uint64_t sent = 0;
        while (!stopping_) {
            const double due = seconds(Clock::now() - start) * rate_;
            if (static_cast<double>(sent) + kBatch > due) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            const int n = ::sendmmsg(fd, messages.data(), kBatch, 0);
            // A full socket buffer refuses some: those count as not sent.
            sent += n > 0 ? static_cast<std::uint64_t>(n) : 0;
            sent_ = sent;
        }
        elapsed_ = seconds(Clock::now() - start);
        ::close(fd);
    }

    QByteArray datagram_;
    double rate_;
    sockaddr_in target_{};
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> sent_{0};
    std::atomic<double> elapsed_{0.0};
};

// Runs the event loop, asleep between events, until `done` holds or
// `limit` has passed.
template <typename Done>
bool waitUntil(Done done, double limit)
{
    QEventLoop loop;
    QTimer check;
    check.setInterval(std::chrono::milliseconds(10));
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    const auto deadline = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(limit));
    QTimer::singleShot(deadline, &loop, &QEventLoop::quit);
    check.start();
    if (!done())
        loop.exec();
    return done();
}

double threadCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Stall {
    double longest = 0.0;     // seconds of wall time
    double longestCpu = 0.0;  // the main thread's own CPU seconds in that longest gap by CPU
    double cpu = 0.0;         // the main thread's own CPU seconds meanwhile
};

// The longest gap between two turns of a 1 ms timer beyond its period, over
// `duration` of the event loop, in wall time and in the main thread's own
// CPU time. On a loaded machine the wall gaps include waits for a
// processor; the CPU gaps are the main thread's work alone.
Stall longestStall(double duration)
{
    constexpr auto kProbe = std::chrono::milliseconds(1);
    Stall stall;
    Clock::time_point last = Clock::now();
    double lastCpu = threadCpuSeconds();
    const double cpuBefore = lastCpu;
    QTimer probe;
    probe.setInterval(kProbe);
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        const double nowCpu = threadCpuSeconds();
        stall.longest = std::max(stall.longest, seconds(now - last) - seconds(kProbe));
        stall.longestCpu = std::max(stall.longestCpu, nowCpu - lastCpu);
        last = now;
        lastCpu = nowCpu;
    });
    probe.start();
    // Only the probe and a quit timer: a polling check would add turns of its own.
    QEventLoop loop;
    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(duration)),
                       &loop, &QEventLoop::quit);
    loop.exec();
    stall.cpu = threadCpuSeconds() - cpuBefore;
    return stall;
}

int runFlood(double floodSeconds, double rate)
{
    std::printf("== flood (load average %s)\n", loadAverage().c_str());
    QuietErrors errors;
    // The same probe before any engine exists: the gaps the scheduler and
    // the timer give an idle event loop on this machine, which no stall
    // figure below can go under.
    const Stall bare = longestStall(floodSeconds);
    quint16 port = 0;
    {
        QUdpSocket probe;  // a free port
        if (!probe.bind(QHostAddress(QStringLiteral("127.0.0.3")), 0)) {
            std::fprintf(stderr, "flood: no free port on 127.0.0.3\n");
            return 1;
        }
        port = probe.localPort();
    }
    auto master = udpSide("127.0.0.2", "127.0.0.3", port, errors);
    auto backup = udpSide("127.0.0.3", "127.0.0.2", port, errors);
    int takeovers = 0;
    backup->engine->setOnTakeoverTriggered([&takeovers] { ++takeovers; });
    std::uint64_t mirrored = 0;
    backup->engine->setOnPeerStateReceived([&mirrored](const StageSyncState&) { ++mirrored; });
    (void)waitUntil([&] { return master->engine->isSecretLoaded() && backup->engine->isSecretLoaded(); }, 10.0);
    backup->engine->setRole(SyncRedundancyRole::backup);
    master->engine->setRole(SyncRedundancyRole::master);
    if (!waitUntil([&] { return backup->engine->isPeerConnected() && master->engine->isPeerConnected(); }, 10.0)) {
        std::fprintf(stderr, "flood: the pair did not connect\n");
        return 1;
    }

    const Stall quiet = longestStall(floodSeconds);
    const int quietTakeovers = std::exchange(takeovers, 0);

    const std::uint64_t mirroredBefore = mirrored;
    const std::uint64_t acksBefore = master->transport->stats().count(StageSyncOutcome::accepted);
    const std::uint64_t refusedBefore = backup->transport->stats().count(StageSyncOutcome::unauthenticated);
    StageSyncState forgedState = typicalState(1e6);
    forgedState.isAck = false;
    Flooder flooder(*StageSyncCodec::signedDatagram("a guessed secret", forgedState), "127.0.0.3", port, rate);
    flooder.start();
    const Stall flooded = longestStall(floodSeconds);
    flooder.stop();
    // What the queue still holds is counted before the figures.
    (void)waitUntil([] { return false; }, 0.5);
    const std::uint64_t refused = backup->transport->stats().count(StageSyncOutcome::unauthenticated) - refusedBefore;

    std::printf("forged datagrams sent %llu in %.2f s (%.0f a second), refused and counted by the backup %llu "
                "(the rest lost in the kernel's socket buffer)\n",
                static_cast<unsigned long long>(flooder.sent()), flooder.elapsed(),
                static_cast<double>(flooder.sent()) / std::max(flooder.elapsed(), 1e-9),
                static_cast<unsigned long long>(refused));
    std::printf("master states mirrored by the backup during the flood: %llu (%.1f a second)\n",
                static_cast<unsigned long long>(mirrored - mirroredBefore),
                static_cast<double>(mirrored - mirroredBefore) / floodSeconds);
    // The backup's acknowledgements go out from the flooded queue.
    const std::uint64_t acks = master->transport->stats().count(StageSyncOutcome::accepted) - acksBefore;
    std::printf("acknowledgements from the flooded backup reaching the master: %llu (%.1f a second); "
                "master connected: %s\n",
                static_cast<unsigned long long>(acks), static_cast<double>(acks) / floodSeconds,
                master->engine->isPeerConnected() ? "yes" : "no");
    std::printf("longest main-thread stall: without flood %.2f ms = %.3f frames, with flood %.2f ms = %.3f frames "
                "(goal <= 0.1)\n",
                quiet.longest * 1e3, quiet.longest / kFrame, flooded.longest * 1e3, flooded.longest / kFrame);
    std::printf("the same probe before the engines existed (the machine's floor): %.2f ms = %.3f frames; "
                "the flood's stall over that floor: %.3f frames\n",
                bare.longest * 1e3, bare.longest / kFrame, std::max(0.0, flooded.longest - bare.longest) / kFrame);
    std::printf("longest main-thread work between two probe turns (its own CPU time): bare %.3f ms, without flood "
                "%.3f ms, with flood %.3f ms = %.3f frames (goal <= 0.1)\n",
                bare.longestCpu * 1e3, quiet.longestCpu * 1e3, flooded.longestCpu * 1e3,
                flooded.longestCpu / kFrame);
    std::printf("main thread's own CPU time (the 1 ms probe included): bare %.3f s, without flood %.3f s, "
                "with flood %.3f s\n",
                bare.cpu, quiet.cpu, flooded.cpu);
    std::printf("false takeovers: without flood %d, with flood %d (goal 0); backup still connected: %s, roles %s/%s\n",
                quietTakeovers, takeovers, backup->engine->isPeerConnected() ? "yes" : "no",
                qPrintable(toString(master->engine->currentRole())),
                qPrintable(toString(backup->engine->currentRole())));
    return 0;
}

// ---- takeover ------------------------------------------------------------------

// A master and a backup on the manual clock, joined by the relay.
class RelayPair {
public:
    struct Machine {
        std::unique_ptr<tv::platform::UserDefaults> defaults = tv::platform::UserDefaults::temporary();
        std::unique_ptr<tv::platform::InMemorySecretStore> secrets =
            std::make_unique<tv::platform::InMemorySecretStore>(kSecret);
        std::unique_ptr<StageSyncEngine> engine;
    };

    explicit RelayPair(unsigned seed) : relay(scheduler, [this] { return now(); }, seed)
    {
        master = machine(QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.3"), QStringLiteral("AAAA"), 1000.0);
        backup = machine(QStringLiteral("10.0.0.3"), QStringLiteral("10.0.0.2"), QStringLiteral("BBBB"), 20.0);
        master->engine->setRole(SyncRedundancyRole::master);
        backup->engine->setRole(SyncRedundancyRole::backup);
        settle();
    }

    [[nodiscard]] double now() const { return std::chrono::duration<double>(scheduler.now()).count(); }
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            scheduler.runDue();
        }
    }
    // In steps of 10 ms, so posted tasks run between them as the event loop
    // would run them; stops early once `until` holds.
    template <typename Until>
    bool advance(double by, Until until)
    {
        const auto end =
            scheduler.now() + std::chrono::round<std::chrono::nanoseconds>(std::chrono::duration<double>(by));
        while (scheduler.now() < end) {
            scheduler.advance(std::min<std::chrono::nanoseconds>(std::chrono::milliseconds(10), end - scheduler.now()));
            settle();
            if (until())
                return true;
        }
        return false;
    }
    void advance(double by)
    {
        (void)advance(by, [] { return false; });
    }
    [[nodiscard]] int masters() const
    {
        return (master->engine->currentRole() == SyncRedundancyRole::master ? 1 : 0) +
               (backup->engine->currentRole() == SyncRedundancyRole::master ? 1 : 0);
    }

    tv::test::ManualStepScheduler scheduler;
    StageSyncRelay relay;
    QuietErrors errors;
    std::unique_ptr<Machine> master;
    std::unique_ptr<Machine> backup;

private:
    std::unique_ptr<Machine> machine(const QString& address, const QString& peer, const QString& instance,
                                     double hostOffset)
    {
        auto m = std::make_unique<Machine>();
        (void)m->defaults->setString(QStringLiteral("stageSyncPeerIP"), peer);
        StageSyncEngine::Options options;
        options.secrets = m->secrets.get();
        options.channel = relay.endpoint(address);
        options.defaults = m->defaults.get();
        options.scheduler = &scheduler;
        options.hostClock = [this, hostOffset] { return now() + hostOffset; };
        options.monotonicClock = [this] { return now(); };
        options.wallClock = [] { return QDateTime::fromSecsSinceEpoch(1767297600); };
        options.errors = &errors.manager();
        options.instanceID = instance;
        options.machineName = address;
        m->engine = std::make_unique<StageSyncEngine>(std::move(options));
        settle();
        return m;
    }
};

struct TakeoverRun {
    bool tookOver = false;
    double ratio = 0.0;            // (takeover - last delivered) / 2.0 s
    int takeoversWhileSending = 0;
    std::optional<double> ticksToOneMaster;
};

TakeoverRun takeoverRun(unsigned seed, double loss)
{
    constexpr double kSending = 20.0;  // seconds
    TakeoverRun run;
    RelayPair pair(seed);
    pair.relay.faults = {loss, 0.05, 0.0, 0.150};
    std::optional<double> takeoverAt;
    double lastDelivered = 0.0;
    pair.backup->engine->setOnTakeoverTriggered([&] {
        if (!takeoverAt)
            takeoverAt = pair.now();
    });
    pair.backup->engine->setOnPeerStateReceived([&](const StageSyncState&) { lastDelivered = pair.now(); });

    // The master falls silent at another point of its tick each run.
    std::mt19937 random(seed);
    pair.advance(kSending + std::uniform_real_distribution<double>(0.0, 0.25)(random));
    run.takeoversWhileSending = takeoverAt ? 1 : 0;
    takeoverAt.reset();

    pair.master->engine->stop();
    run.tookOver = pair.advance(10.0, [&] { return takeoverAt.has_value(); });
    if (run.tookOver)
        run.ratio = (*takeoverAt - lastDelivered) / StageSyncEngine::kHeartbeatTimeout;

    // Split: the old master comes back unheard, the operator promotes the
    // backup; then the split heals.
    pair.relay.partitioned = true;
    pair.master->engine->start();
    pair.backup->engine->promoteToMaster();
    pair.advance(1.0);
    if (pair.masters() != 2)
        return run;
    pair.relay.partitioned = false;
    const double healed = pair.now();
    if (pair.advance(30.0, [&] { return pair.masters() == 1; }))
        run.ticksToOneMaster = (pair.now() - healed) / StageSyncEngine::kMasterTick;
    return run;
}

void printSpread(const char* what, std::vector<double> values, const char* goal)
{
    if (values.empty()) {
        std::printf("%s: none\n", what);
        return;
    }
    std::sort(values.begin(), values.end());
    std::printf("%s: min %.3f, median %.3f, max %.3f over %zu runs %s\n", what, values.front(),
                values[values.size() / 2], values.back(), values.size(), goal);
}

int runTakeover(int runs)
{
    for (const double loss : {0.0, 0.10}) {
        std::printf("== takeover at %.0f %% loss, 0-150 ms delay, 5 %% duplication (load average %s)\n", loss * 100.0,
                    loadAverage().c_str());
        std::vector<double> ratios;
        std::vector<double> ticks;
        int missed = 0;
        int early = 0;
        int unresolved = 0;
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < runs; ++i) {
            const TakeoverRun run = takeoverRun(static_cast<unsigned>(1000 + i), loss);
            if (run.tookOver)
                ratios.push_back(run.ratio);
            else
                ++missed;
            early += run.takeoversWhileSending;
            if (run.ticksToOneMaster)
                ticks.push_back(*run.ticksToOneMaster);
            else
                ++unresolved;
        }
        printSpread("(takeover - last delivered state) / 2.0 s", ratios, loss == 0.0 ? "(goal 1.0-1.25)" : "");
        std::printf("runs without a takeover after the master fell silent: %d\n", missed);
        std::printf("takeovers while the master still sent (20 s a run): %d (goal 0)\n", early);
        printSpread("master ticks (0.25 s) until one master is left after the split heals", ticks, "");
        std::printf("runs still with two masters 30 s after healing: %d; %.1f s of wall time\n", unresolved,
                    seconds(Clock::now() - start));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quietMessages);
    bool signing = false;
    bool flood = false;
    bool takeover = false;
    int runs = 100;
    double floodSeconds = 10.0;
    double floodRate = 100000.0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "signing") == 0)
            signing = true;
        else if (std::strcmp(argv[i], "flood") == 0)
            flood = true;
        else if (std::strcmp(argv[i], "takeover") == 0)
            takeover = true;
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--flood-seconds") == 0 && i + 1 < argc)
            floodSeconds = std::max(0.1, std::atof(argv[++i]));
        else if (std::strcmp(argv[i], "--flood-rate") == 0 && i + 1 < argc)
            floodRate = std::max(1.0, std::atof(argv[++i]));
    }
    if (!signing && !flood && !takeover)
        signing = flood = takeover = true;
    int result = 0;
    if (signing)
        result |= runSigning();
    if (takeover)
        result |= runTakeover(runs);
    if (flood)
        result |= runFlood(floodSeconds, floodRate);
    std::printf("load average at the end: %s\n", loadAverage().c_str());
    return result;
}
