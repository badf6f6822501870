// Opening and saving a long show through the document service: a project
// of 5,000 realistic cues.
//
// Reported:
// - the longest main-thread stall while the project decodes in the
//   background and its result comes back by queued call, against one
//   16.7 ms frame (goal <= 1). The main thread runs a 1 ms timer; a stall is
//   the gap between two of its turns beyond that period, the call that
//   starts the decode and the completion included;
// - encodeProject (model to JSON tree to compact text) against
//   QJsonDocument::toJson of the same tree, best of several runs (ratio).
//
// Usage: tv_bench_playout_document [--cues N] [--runs N] (defaults 5000, 5).

#include "model/PlaylistItem.h"
#include "model/ProjectData.h"
#include "playout/PlaylistService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using tv::model::PlaylistItem;
using tv::model::ProjectData;

constexpr double kFrame = 1.0 / 60.0;          // seconds
constexpr auto kProbeInterval = std::chrono::milliseconds(1);
constexpr int kEnvelopePoints = 400;           // per channel
constexpr int kEncodeRuns = 5;

PlaylistItem makeCue(int n)
{
    PlaylistItem cue(QUrl::fromLocalFile(QStringLiteral("/shows/media/clip %1.mov").arg(n)),
                     QStringLiteral("Clip number %1").arg(n), tv::model::MediaType::video);
    cue.cueID = QStringLiteral("%1.%2").arg(n / 10).arg(n % 10);
    cue.duration = 120.5 + n;
    cue.comment = QStringLiteral("Operator note for cue %1").arg(n);
    cue.volume = 85.0;
    cue.fadeInDuration = 1.5;
    cue.fadeOutDuration = 2.5;
    cue.inPoint = 0.5;
    cue.outPoint = 100.25;
    cue.eqBands = {1.5F, -2.0F, 0.5F, 0.0F, 3.0F, -1.0F, 2.0F, 0.25F};
    cue.parametricEQBands = std::vector<tv::model::ParametricEQBand>{
        {80.0F, 2.0F, 0.7F, true}, {400.0F, -3.0F, 1.4F, true}, {9000.0F, 4.0F, 0.5F, true}};
    for (int i = 0; i < kEnvelopePoints; ++i) {
        cue.audioEnvelopeLeft.push_back(static_cast<float>(i % 17) / 16.0F);
        cue.audioEnvelopeRight.push_back(static_cast<float>(i % 13) / 12.0F);
    }
    cue.bookmarkData = QByteArray(96, static_cast<char>('a' + n % 26));
    return cue;
}

ProjectData makeProject(int cues)
{
    std::vector<PlaylistItem> items;
    items.reserve(static_cast<size_t>(cues));
    for (int n = 0; n < cues; ++n)
        items.push_back(makeCue(n));
    return ProjectData(1, std::move(items), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                       std::nullopt, std::nullopt);
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct StallRun {
    double longestStall = 0.0;  // seconds beyond the probe period
    double total = 0.0;         // seconds from the call to the completion
    double call = 0.0;          // seconds inside the decodeProject call
    double completion = 0.0;    // seconds inside the completion, the show's release included
    bool decoded = false;
};

StallRun measureOpen(const QByteArray& bytes, QCoreApplication& app)
{
    StallRun run;
    QObject receiver;
    Clock::time_point last = Clock::now();
    QTimer probe;
    probe.setInterval(kProbeInterval);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        run.longestStall = std::max(run.longestStall, seconds(now - last) - seconds(kProbeInterval));
        last = now;
    });
    probe.start();

    bool done = false;
    const Clock::time_point start = Clock::now();
    last = start;
    tv::playout::PlaylistService::decodeProject(bytes, &receiver, [&](tv::model::Result<ProjectData> result) {
        const Clock::time_point entered = Clock::now();
        {
            // Released here, on the main thread, as an open that fails later would.
            const tv::model::Result<ProjectData> show = std::move(result);
            run.decoded = show.ok() && !show->items().empty();
        }
        run.completion = seconds(Clock::now() - entered);
        done = true;
    });
    run.call = seconds(Clock::now() - start);
    while (!done)
        app.processEvents(QEventLoop::WaitForMoreEvents);
    // The completion's own turn counts as well.
    run.longestStall = std::max(run.longestStall, seconds(Clock::now() - last) - seconds(kProbeInterval));
    run.total = seconds(Clock::now() - start);
    probe.stop();
    return run;
}

template <typename Work>
double bestOf(int runs, Work work)
{
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < runs; ++i) {
        const Clock::time_point start = Clock::now();
        work();
        best = std::min(best, seconds(Clock::now() - start));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int cues = 5000;
    int runs = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--cues") == 0)
            cues = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
    }

    const ProjectData project = makeProject(cues);
    const tv::model::Result<QByteArray> bytes = tv::playout::PlaylistService::encodeProjectNow(project);
    if (!bytes) {
        std::fprintf(stderr, "encoding failed: %s\n", qPrintable(bytes.error()));
        return 1;
    }
    std::printf("project: %d cues, %.1f MiB of JSON\n", cues, double(bytes->size()) / (1024.0 * 1024.0));

    double worstStall = 0.0;
    for (int i = 0; i < runs; ++i) {
        const StallRun run = measureOpen(*bytes, app);
        if (!run.decoded) {
            std::fprintf(stderr, "decoding failed\n");
            return 1;
        }
        std::printf("open %d: decode %.1f ms, longest main-thread stall %.2f ms (call %.3f ms, completion %.2f ms)\n",
                    i + 1, run.total * 1e3, run.longestStall * 1e3, run.call * 1e3, run.completion * 1e3);
        worstStall = std::max(worstStall, run.longestStall);
    }
    std::printf("longest main-thread stall while opening: %.2f ms = %.3f frames of 16.7 ms (goal <= 1)\n",
                worstStall * 1e3, worstStall / kFrame);

    const tv::model::Result<QJsonObject> tree = project.toJson();
    if (!tree) {
        std::fprintf(stderr, "tree failed: %s\n", qPrintable(tree.error()));
        return 1;
    }
    qsizetype sink = 0;
    const double plain = bestOf(kEncodeRuns, [&] { sink += QJsonDocument(*tree).toJson(QJsonDocument::Compact).size(); });
    const double ours = bestOf(kEncodeRuns, [&] {
        const tv::model::Result<QByteArray> encoded = tv::playout::PlaylistService::encodeProjectNow(project);
        sink += encoded ? encoded->size() : 0;
    });
    std::printf("encodeProject %.1f ms, QJsonDocument::toJson of the same tree %.1f ms: ratio %.2f (%lld bytes)\n",
                ours * 1e3, plain * 1e3, ours / plain, static_cast<long long>(sink / (2 * kEncodeRuns)));
    return 0;
}
