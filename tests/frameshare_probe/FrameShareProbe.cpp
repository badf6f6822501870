// A reader of one frame-sharing server in a process of its own, for the
// tests and the benchmark: it waits for the server whose uuid it is given,
// connects a client and reads frames.
//
//   tv_frameshare_probe first <uuid> <timeout-seconds>
//       prints "frame <width> <height> <first 8 bytes in hex>" for the
//       first whole frame and exits 0; exits 1 on timeout.
//   tv_frameshare_probe count <uuid> <seconds>
//       prints "frames <n> seconds <s>": frames received during <seconds>
//       from the first frame on.

#include "platform/PipeWireFrameShare.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <optional>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace tv::platform;
using Clock = std::chrono::steady_clock;

namespace {

// How often the probe looks at the directory and the client while it waits.
constexpr std::chrono::milliseconds kPollInterval{5};

std::optional<FrameShareDescription> waitForServer(FrameShare& backend, const QString& uuid, Clock::time_point deadline)
{
    while (Clock::now() < deadline) {
        for (const auto& description : backend.directory().servers())
            if (description.uuid == uuid)
                return description;
        std::this_thread::sleep_for(kPollInterval);
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s first|count UUID SECONDS\n", argv[0]);
        return 2;
    }
    const QByteArray mode(argv[1]);
    const QString uuid = QString::fromUtf8(argv[2]);
    const double seconds = std::atof(argv[3]);
    auto backend = PipeWireFrameShare::create();
    if (!backend->isServiceReachable()) {
        std::fprintf(stderr, "probe: PipeWire cannot be reached\n");
        return 1;
    }
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    const auto server = waitForServer(*backend, uuid, deadline);
    if (!server) {
        std::fprintf(stderr, "probe: no server %s\n", argv[2]);
        return 1;
    }
    std::atomic<long> frames{0};
    std::atomic<long> firstFrameAt{-1};  // steady-clock nanoseconds
    auto client = backend->createClient(*server, [&] {
        if (frames.fetch_add(1) == 0)
            firstFrameAt = long(Clock::now().time_since_epoch().count());
    });
    if (!client->isValid()) {
        std::fprintf(stderr, "probe: client not valid\n");
        return 1;
    }
    if (mode == "first") {
        while (Clock::now() < deadline) {
            if (auto frame = client->newestFrame()) {
                std::printf("frame %d %d ", frame->width, frame->height);
                for (int i = 0; i < 8 && i < int(frame->pixels.size()); ++i)
                    std::printf("%02x", frame->pixels[std::size_t(i)]);
                std::printf("\n");
                std::fflush(stdout);
                client->stop();
                return 0;
            }
            std::this_thread::sleep_for(kPollInterval);
        }
        std::fprintf(stderr, "probe: no frame\n");
        return 1;
    }
    // count: from the first frame on, for `seconds`.
    const auto firstDeadline = Clock::now() + std::chrono::seconds(10);
    while (firstFrameAt.load() < 0 && Clock::now() < firstDeadline)
        std::this_thread::sleep_for(kPollInterval);
    if (firstFrameAt.load() < 0) {
        std::fprintf(stderr, "probe: no frame\n");
        return 1;
    }
    const long start = frames.load();
    const auto begin = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const long counted = frames.load() - start;
    const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    client->stop();
    std::printf("frames %ld seconds %.3f\n", counted, elapsed);
    return 0;
}
