// The stage compositor's editing model on a large composition: 64 tracks of
// 50 clips (6 opacity keyframes and 20 s stereo envelopes each), 20 markers,
// edited as the cue in the middle of a 1,000-cue list (every recorded edit
// is copied into that cue). Main-thread time against the 16.7 ms frame.
//   SnapMovedClip: one clip-move snap over the 6,400 clip edges, markers
//   and playhead; SnapPlainPass: one pass over the same edges that only
//   finds the nearest (the floor a snap can reach).
//   AdjustPropertyRecorded: one "Adjust Property" on a keyframed layer that
//   records a step (copy, comparison, undo registration, mirror into the
//   cue); counter bytesPerStep is the memory the undo history holds per
//   step, compositionBytes that of one copy of the composition.
//   AdjustPropertyMerged: the same edit merged into a running series.
//   DragHundredClips: dragSelectedLayers of 100 selected clips, snapping
//   on, in one "Move Layers" edit that records a step.
//   CompositionCompare: one comparison of two equal compositions, copies
//   sharing their tracks' layers (what a recorded step compares but the
//   edited track) and copies that share nothing.

#include "compositor/StageCompositorFakes.h"
#include "compositor/StageCompositorViewModel.h"
#include "model/CompositionTimeline.h"
#include "platform/UndoManager.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cmath>
#include <memory>

namespace tv::compositor {
namespace {

using namespace Qt::Literals::StringLiterals;

constexpr int kTracks = 64;
constexpr int kClipsPerTrack = 50;
constexpr int kKeyframes = 6;
constexpr int kEnvelopeValues = 20 * 20;  // 20 s at 20 values per second
constexpr int kMarkers = 20;
constexpr int kCues = 1000;

// The hub's part the model reads: a cue list held in memory, the edited cue
// taking a copy of each recorded composition as the real list does.
using BenchHost = editing_test::FakeCompositorHost;

model::CompositionTimeline largeComposition()
{
    model::CompositionTimeline timeline;
    timeline.id = QUuid::createUuid();
    timeline.name = u"Benchmark"_s;
    std::vector<float> envelope(kEnvelopeValues);
    for (int i = 0; i < kEnvelopeValues; ++i)
        envelope[static_cast<size_t>(i)] = static_cast<float>(std::fabs(std::sin(i * 0.1)));
    for (int t = 0; t < kTracks; ++t) {
        model::CompositionTrack track;
        track.id = QUuid::createUuid();
        track.name = u"Track %1"_s.arg(t + 1);
        for (int c = 0; c < kClipsPerTrack; ++c) {
            model::Layer layer;
            layer.id = QUuid::createUuid();
            layer.source = model::PlaylistItem(QUrl::fromLocalFile(u"/media/clip%1.mov"_s.arg(c)), u"clip"_s,
                                               model::MediaType::video);
            layer.source.duration = 20.0;
            layer.source.audioEnvelopeLeft = envelope;
            layer.source.audioEnvelopeRight = envelope;
            layer.title = layer.source.name;
            // Staggered per track so that edges do not coincide.
            layer.timelineIn = c * 5.0 + t * 0.013;
            layer.timelineOut = layer.timelineIn + 4.0;
            layer.zIndex = (kTracks - t) * 1000 + c;
            for (int k = 0; k < kKeyframes; ++k)
                layer.keyframes.emplace_back(QUuid::createUuid(), model::KeyframeProperty::opacity, k * 0.7,
                                             1.0 - k * 0.1);
            track.layers.push_back(std::move(layer));
        }
        timeline.tracks.push_back(std::move(track));
    }
    for (int m = 0; m < kMarkers; ++m) {
        model::CompositionMarker marker;
        marker.id = QUuid::createUuid();
        marker.time = m * 12.5 + 0.37;
        marker.name = u"Marker %1"_s.arg(m + 1);
        timeline.markers.push_back(marker);
    }
    return timeline;
}

// Steps held at most before the history is cleared (outside the timing).
constexpr std::size_t kStepsPerRound = 16;

// The model editing the middle cue of the list, on a clock the benchmark sets.
struct Editing {
    Editing()
    {
        host = std::make_shared<BenchHost>();
        const model::CompositionTimeline composition = largeComposition();
        for (int i = 0; i < kCues; ++i) {
            model::PlaylistItem cue(QUrl::fromLocalFile(u"/media/cue%1.mov"_s.arg(i)), u"Cue %1"_s.arg(i),
                                    model::MediaType::video);
            if (i == kCues / 2) {
                cue.mediaType = model::MediaType::composition;
                cue.compositionTimeline = std::make_shared<const model::CompositionTimeline>(composition);
                editedCue = cue.id;
            }
            host->items.push_back(std::move(cue));
        }
        StageCompositorViewModel::Options options;
        options.host = host;
        options.clock = [this] { return now; };
        model = std::make_unique<StageCompositorViewModel>(std::move(options), model::CompositionTimeline{});
        model->beginEditingItem(editedCue);
    }

    std::shared_ptr<BenchHost> host;
    QUuid editedCue;
    double now = 1000.0;
    std::unique_ptr<StageCompositorViewModel> model;
};

std::size_t heapInUse() { return mallinfo2().uordblks; }

void snapMovedClip(benchmark::State& state)
{
    Editing editing;
    const auto& timeline = editing.model->timeline();
    const QSet<QUuid> moving{timeline.tracks[0].layers[0].id};
    double start = 17.3;
    for (auto _ : state) {
        benchmark::DoNotOptimize(editing.model->snapMovedClip(moving, start, 4.0, 14.0));
        start = start > 240.0 ? 17.3 : start + 0.917;
    }
    state.counters["edges"] = kTracks * kClipsPerTrack * 2;
}

void snapPlainPass(benchmark::State& state)
{
    Editing editing;
    const auto& timeline = editing.model->timeline();
    double start = 17.3;
    for (auto _ : state) {
        double nearest = std::numeric_limits<double>::infinity();
        for (const auto& track : timeline.tracks) {
            for (const auto& layer : track.layers) {
                nearest = std::min({nearest, std::abs(layer.timelineIn - start), std::abs(layer.timelineOut - start),
                                    std::abs(layer.timelineIn - start - 4.0),
                                    std::abs(layer.timelineOut - start - 4.0)});
            }
        }
        benchmark::DoNotOptimize(nearest);
        start = start > 240.0 ? 17.3 : start + 0.917;
    }
}

void adjustPropertyRecorded(benchmark::State& state)
{
    Editing editing;
    auto& model = *editing.model;
    const QUuid layer = model.timeline().tracks[31].layers[25].id;
    model.setScrubTime(false, 127.0);
    const std::size_t oneCopy = [&] {
        const std::size_t before = heapInUse();
        auto copy = std::make_unique<model::CompositionTimeline>(model.timeline());
        const std::size_t after = heapInUse();
        return after - before;
    }();
    double value = 0.5;
    int held = 0;
    double bytesPerStep = 0.0;
    std::size_t measuredSteps = 0;
    std::size_t roundStart = heapInUse();
    for (auto _ : state) {
        editing.now += 1.0;  // past the merging window: every edit records a step
        value = value > 0.9 ? 0.1 : value + 0.01;
        model.adjustProperty(layer, model::KeyframeProperty::opacity, std::nullopt, value);
        if (++held == static_cast<int>(kStepsPerRound)) {
            state.PauseTiming();
            bytesPerStep += static_cast<double>(heapInUse() - roundStart);
            measuredSteps += static_cast<std::size_t>(held);
            model.clearEditHistory();
            held = 0;
            roundStart = heapInUse();
            state.ResumeTiming();
        }
    }
    if (model.undoManager().undoCount() + static_cast<int>(measuredSteps) == 0)
        state.SkipWithError("no step was recorded");
    state.counters["bytesPerStep"] = measuredSteps ? bytesPerStep / static_cast<double>(measuredSteps) : 0.0;
    state.counters["compositionBytes"] = static_cast<double>(oneCopy);
}

void adjustPropertyMerged(benchmark::State& state)
{
    Editing editing;
    auto& model = *editing.model;
    const QUuid layer = model.timeline().tracks[31].layers[25].id;
    model.setScrubTime(false, 127.0);
    model.adjustProperty(layer, model::KeyframeProperty::opacity, std::nullopt, 0.5);
    double value = 0.5;
    for (auto _ : state) {
        editing.now += 0.01;  // a slider: inside the window, one series
        value = value > 0.9 ? 0.1 : value + 0.01;
        model.adjustProperty(layer, model::KeyframeProperty::opacity, std::nullopt, value);
    }
    if (model.undoManager().undoCount() != 1)
        state.SkipWithError("the series did not merge");
}

void dragHundredClips(benchmark::State& state)
{
    Editing editing;
    auto& model = *editing.model;
    QSet<QUuid> selection;
    std::map<QUuid, double> starts;
    for (int t = 0; t < 20; ++t) {
        for (int c = 10; c < 15; ++c) {
            const auto& layer = model.timeline().tracks[static_cast<size_t>(t)].layers[static_cast<size_t>(c)];
            selection.insert(layer.id);
            starts.emplace(layer.id, layer.timelineIn);
        }
    }
    model.setSelectedLayerIDs(selection);
    const QUuid pointer = model.timeline().tracks[0].layers[10].id;
    const QString key = u"batchMove:"_s + pointer.toString(QUuid::WithoutBraces).toUpper();
    int held = 0;
    double offset = 0.0;
    for (auto _ : state) {
        editing.now += 1.0;
        offset = offset > 3.0 ? -3.0 : offset + 0.37;
        model.performEdit(u"Move Layers"_s, key, [&] { model.dragSelectedLayers(starts, pointer, true, offset); });
        if (++held == static_cast<int>(kStepsPerRound)) {
            state.PauseTiming();
            model.clearEditHistory();
            held = 0;
            state.ResumeTiming();
        }
    }
    state.counters["clips"] = static_cast<double>(selection.size());
}

void compositionCompare(benchmark::State& state, bool shared)
{
    const model::CompositionTimeline composition = largeComposition();
    model::CompositionTimeline copy = composition;
    if (!shared) {
        for (auto& track : copy.tracks) {
            for (model::Layer& layer : track.layers)
                (void)layer;  // reached for writing: its own copy, equal by value
        }
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(composition == copy);
}

}  // namespace
}  // namespace tv::compositor

using tv::compositor::compositionCompare;
BENCHMARK_CAPTURE(compositionCompare, shared, true)
    ->Name("CompositionCompare/shared")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(compositionCompare, unshared, false)
    ->Name("CompositionCompare/unshared")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(tv::compositor::snapMovedClip)->Name("SnapMovedClip")->Unit(benchmark::kMicrosecond);
BENCHMARK(tv::compositor::snapPlainPass)->Name("SnapPlainPass")->Unit(benchmark::kMicrosecond);
BENCHMARK(tv::compositor::adjustPropertyRecorded)->Name("AdjustPropertyRecorded")->Unit(benchmark::kMillisecond)->Iterations(160);
BENCHMARK(tv::compositor::adjustPropertyMerged)->Name("AdjustPropertyMerged")->Unit(benchmark::kMicrosecond);
BENCHMARK(tv::compositor::dragHundredClips)->Name("DragHundredClips")->Unit(benchmark::kMillisecond)->Iterations(160);

int main(int argc, char** argv)
{
    // The model lives on the application's thread.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
