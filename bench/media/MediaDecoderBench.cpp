// MediaDecoder against the ffmpeg command line, on 1080p movies made at
// bench time by make_decoder_bench_media.sh (into the build folder):
//
// 1. Decode-to-BGRA throughput, frames per second, of an H.264 and a HAP Q
//    movie: MediaDecoder (open, then nextVideoFrame until the end) against
//    `ffmpeg -benchmark -threads N -i FILE -pix_fmt bgra -f null -` (its
//    real time, which includes its own start-up) with the same thread count,
//    both in this run. ratio = our frames per second / ffmpeg's. Beside
//    it, processor time a frame on each side (ours: the process's, ffmpeg's:
//    its utime + stime), and their ratio, which holds on a busy machine where
//    wall time does not.
// 2. Seek latency: open at a time and take the first frame, on movies with a
//    keyframe every second and every ten seconds (with audio), at times
//    spread over the movie; mean, median and worst in milliseconds.
//
// 3. The same throughput on noisy HAP Q movies, 1080p and 2160p, where
//    every block's palette differs.
//
// Usage: tv_bench_media_decoder [THREADS...]   (default: 1 4)

#include "media/HAPDecoder.h"
#include "media/MediaDecoder.h"
#include "support/ProgramFolder.h"

#include <QUrl>

#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using tv::media::HAPDecoder;
using tv::media::MediaDecoder;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 3;  // best of, each side
constexpr double kSeekMovieSeconds = 30.0;
constexpr int kSeeks = 12;

std::string mediaFolder()
{
    return tv::test::besideProgram(TV_BENCH_MEDIA_DIR_FROM_PROGRAM);
}

std::string mediaPath(const char* name)
{
    return mediaFolder() + "/" + name;
}

bool makeMedia()
{
    const std::string command =
        "'" + tv::test::besideProgram(TV_DECODER_BENCH_SCRIPT_FROM_PROGRAM) + "' '" + mediaFolder() + "'";
    return std::system(command.c_str()) == 0;
}

double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

double processorSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Throughput {
    int frames = 0;
    double seconds = 0.0;
    double processorSeconds = 0.0;
    [[nodiscard]] double fps() const { return seconds > 0.0 ? frames / seconds : 0.0; }
};

// Our side: open and decode every frame to BGRA.
std::optional<Throughput> decodeWithMediaDecoder(const std::string& path, int threads, bool hap)
{
    MediaDecoder::Options options;
    options.decodeThreads = threads;
    if (hap)
        options.hapDecoder = std::make_shared<HAPDecoder>(HAPDecoder::Options{threads, nullptr});
    const auto start = Clock::now();
    const double processorStart = processorSeconds();
    auto decoder = MediaDecoder::open(QUrl::fromLocalFile(QString::fromStdString(path)), 0.0, options);
    if (!decoder)
        return std::nullopt;
    Throughput result;
    while (auto sample = decoder->nextVideoFrame())
        ++result.frames;
    result.seconds = seconds(Clock::now() - start);
    result.processorSeconds = processorSeconds() - processorStart;
    if (decoder->isFailed())
        return std::nullopt;
    return result;
}

struct FFmpegTimes {
    double realSeconds = 0.0;
    double processorSeconds = 0.0;
};

// FFmpeg's side: the times that -benchmark reports
// ("bench: utime=... stime=... rtime=...").
std::optional<FFmpegTimes> decodeWithFFmpeg(const std::string& path, int threads)
{
    const std::string command = "ffmpeg -nostdin -hide_banner -benchmark -threads " + std::to_string(threads) + " -i '"
                                + path + "' -pix_fmt bgra -f null - 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return std::nullopt;
    std::optional<FFmpegTimes> times;
    std::array<char, 512> line{};
    const auto field = [](const std::string& text, const char* name) {
        const auto at = text.find(name);
        return at == std::string::npos ? 0.0 : std::strtod(text.c_str() + at + std::strlen(name), nullptr);
    };
    while (std::fgets(line.data(), line.size(), pipe) != nullptr) {
        const std::string text(line.data());
        if (text.rfind("bench:", 0) == 0 && text.find("rtime=") != std::string::npos)
            times = FFmpegTimes{field(text, "rtime="), field(text, "utime=") + field(text, "stime=")};
    }
    if (::pclose(pipe) != 0)
        return std::nullopt;
    return times;
}

void compareThroughput(const char* label, const char* file, bool hap, const std::vector<int>& threadCounts)
{
    const std::string path = mediaPath(file);
    for (const int threads : threadCounts) {
        std::optional<Throughput> ours;
        std::optional<FFmpegTimes> theirs;
        double ourProcessor = 0.0;
        double theirProcessor = 0.0;
        for (int run = 0; run < kRuns; ++run) {
            const auto a = decodeWithMediaDecoder(path, threads, hap);
            if (a && (!ours || a->seconds < ours->seconds))
                ours = a;
            if (a && (ourProcessor == 0.0 || a->processorSeconds < ourProcessor))
                ourProcessor = a->processorSeconds;
            const auto b = decodeWithFFmpeg(path, threads);
            if (b && (!theirs || b->realSeconds < theirs->realSeconds))
                theirs = b;
            if (b && (theirProcessor == 0.0 || b->processorSeconds < theirProcessor))
                theirProcessor = b->processorSeconds;
        }
        if (!ours || !theirs) {
            std::printf("%-16s threads %d: could not decode %s\n", label, threads, path.c_str());
            continue;
        }
        const double theirFps = ours->frames / theirs->realSeconds;
        const double ourProcessorMs = 1000.0 * ourProcessor / ours->frames;
        const double theirProcessorMs = 1000.0 * theirProcessor / ours->frames;
        std::printf("%-16s threads %d: MediaDecoder %7.1f fps, %6.2f ms a frame (%d frames in %.3f s) | ffmpeg "
                    "%7.1f fps, %6.2f ms a frame (%.3f s) | ratio %.2f | processor ms a frame %.2f against %.2f, "
                    "ratio %.2f\n",
                    label, threads, ours->fps(), 1000.0 / ours->fps(), ours->frames, ours->seconds, theirFps,
                    1000.0 / theirFps, theirs->realSeconds, ours->fps() / theirFps, ourProcessorMs, theirProcessorMs,
                    ourProcessorMs > 0.0 ? theirProcessorMs / ourProcessorMs : 0.0);
    }
}

void seekLatency(const char* label, const char* file)
{
    const std::string path = mediaPath(file);
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
    std::vector<double> milliseconds;
    int wrongFrames = 0;
    for (int i = 0; i < kSeeks; ++i) {
        // Spread over the movie, rarely on a keyframe.
        const double target = 0.37 + i * (kSeekMovieSeconds - 2.0) / kSeeks;
        const auto start = Clock::now();
        auto decoder = MediaDecoder::open(url, target);
        auto sample = decoder ? decoder->nextVideoFrame() : std::nullopt;
        const auto elapsed = Clock::now() - start;
        if (!sample) {
            std::printf("%-10s seek to %.2f s: no frame\n", label, target);
            return;
        }
        const double shown = sample->presentationTime.seconds();
        if (shown > target || shown + sample->duration.seconds() <= target)
            ++wrongFrames;
        milliseconds.push_back(seconds(elapsed) * 1000.0);
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    double sum = 0.0;
    for (const double value : milliseconds)
        sum += value;
    std::printf("%-10s seek latency over %d seeks: mean %.1f ms, median %.1f ms, worst %.1f ms; frames not at "
                "the target: %d\n",
                label, kSeeks, sum / kSeeks, milliseconds[milliseconds.size() / 2], milliseconds.back(), wrongFrames);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<int> threadCounts;
    for (int i = 1; i < argc; ++i)
        threadCounts.push_back(std::max(1, std::atoi(argv[i])));
    if (threadCounts.empty())
        threadCounts = {1, 4};
    if (!makeMedia()) {
        std::fprintf(stderr, "could not make the benchmark movies in %s\n", mediaFolder().c_str());
        return 1;
    }
    std::printf("Decode to BGRA, 1920x1080, best of %d runs each:\n", kRuns);
    compareThroughput("H.264", "h264_1080p.mp4", false, threadCounts);
    compareThroughput("HAP Q", "hapq_1080p.mov", true, threadCounts);
    compareThroughput("HAP Q noise", "hapq_noise_1080p.mov", true, threadCounts);
    std::printf("\nDecode to BGRA, 3840x2160, best of %d runs each:\n", kRuns);
    compareThroughput("HAP Q noise 4K", "hapq_noise_2160p.mov", true, threadCounts);
    std::printf("\nSeek latency (open at a time, first frame out), 1920x1080 H.264 with AAC, automatic threads:\n");
    seekLatency("GOP 1 s", "h264_1080p_gop1s.mp4");
    seekLatency("GOP 10 s", "h264_1080p_gop10s.mp4");
    return 0;
}
