// Decoding and encoding a large show against Qt's own JSON parse and write
// of the same bytes: a project document of 5,000 cues and a 200-layer
// composition, every field set. Both sides run in this process; the ratios
// printed at the end are model coding time over plain Qt time, and include
// the parse (for decoding) or the text writing (for encoding) themselves.

#include "model/CompositionTimeline.h"
#include "model/CueOrdering.h"
#include "model/ProjectData.h"
#include "model/JsonCoding.h"
#include "model/PlaylistItem.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace tv::model;

namespace {

// Sizes of the sample show: 5000 cues, 200 composition layers spread over 8 tracks, and 64 samples
// in each audio envelope channel.
constexpr int kCueCount = 5000;
constexpr int kLayerCount = 200;
constexpr int kTrackCount = 8;
constexpr int kEnvelopeLength = 64;

const QLatin1StringView kItemsKey("items");
const QLatin1StringView kCompositionKey("stageCompositorTimeline");

// Builds a 4-frame 4K EXR sequence descriptor with frame 3 missing: frameURLs holds frames 1, 2
// and 4, and missingFrames lists 3. For n = 7, frame 2 is /media/sequences/shot7/shot7_0002.exr,
// because the first arg fills both %1 markers.
ImageSequenceDescriptor makeSequence(int n)
{
    ImageSequenceDescriptor d;
    d.pattern = QStringLiteral("shot%1_[0001-0004].exr").arg(n);
    d.directoryURL = QUrl::fromLocalFile(QStringLiteral("/media/sequences/shot%1").arg(n));
    d.fileExtension = QStringLiteral("exr");
    d.digitPadding = 4;
    d.startFrame = 1;
    d.endFrame = 4;
    d.frameCount = 4;
    for (int f = 1; f <= 4; ++f) {
        if (f != 3)
            d.frameURLs.push_back(QUrl::fromLocalFile(QStringLiteral("/media/sequences/shot%1/shot%1_%2.exr").arg(n).arg(f, 4, 10, QLatin1Char('0'))));
    }
    d.missingFrames = {3};
    d.frameRate = 25.0;
    d.width = 3840;
    d.height = 2160;
    return d;
}

// Fills every field of a cue with values that depend on n. Each encoded cue then carries all its
// keys and differs slightly from its neighbours.
PlaylistItem makeCue(int n)
{
    PlaylistItem cue(QUrl::fromLocalFile(QStringLiteral("/Volumes/Show/Media/clip %1.mov").arg(n)),
                     QStringLiteral("Clip number %1").arg(n), MediaType::video);
    // The cue number is n/10 and n%10 joined by a dot, so n = 1234 gives "123.4". BM_SortCues
    // sorts by this number.
    cue.cueID = QStringLiteral("%1.%2").arg(n / 10).arg(n % 10);
    cue.duration = 120.5 + n;
    cue.isLooping = n % 2 == 0;
    cue.volume = 85.0;
    cue.isMuted = n % 3 == 0;
    cue.comment = QStringLiteral("Operator note for cue %1").arg(n);
    cue.isGroupExpanded = false;
    cue.cueColor = CueColor::orange;
    cue.targetOutputIndex = n % 4;
    cue.playbackSpeed = 1.25;
    cue.inPoint = 0.5;
    cue.outPoint = 100.25;
    cue.fadeInDuration = 1.5;
    cue.fadeOutDuration = 2.5;
    cue.videoGravity = QStringLiteral("custom");
    cue.customScaleX = 1.1;
    cue.customScaleY = 0.9;
    cue.brightness = 0.05;
    cue.contrast = 1.1;
    cue.saturation = 0.95;
    cue.isLinked = true;
    cue.isLinkedUp = false;
    cue.isLinkedToFirst = true;
    cue.delayDuration = 1.5;
    // A random UUID is made per call, so the document's content differs from run to run.
    cue.jumpTargetID = QUuid::createUuid();
    cue.pauseAtBeginning = true;
    cue.holdLastFrame = true;
    // The left channel cycles through 17 steps from 0 to 1 and the right through 13, so the two
    // channels differ.
    for (int i = 0; i < kEnvelopeLength; ++i) {
        cue.audioEnvelopeLeft.push_back(static_cast<float>(i % 17) / 16.0F);
        cue.audioEnvelopeRight.push_back(static_cast<float>(i % 13) / 12.0F);
    }
    cue.eqBands = {1.5F, -2.0F, 0.5F, 0.0F, 3.0F, -1.0F, 2.0F, 0.25F};
    cue.isParametricEQEnabled = true;
    cue.parametricEQBands = std::vector<ParametricEQBand>{
        {80.0F, 2.0F, 0.7F, true}, {400.0F, -3.0F, 1.4F, true}, {2500.0F, 1.5F, 2.0F, false}, {9000.0F, 4.0F, 0.5F, true}};
    cue.audioDeviceUID = QStringLiteral("alsa_output.usb-Focusrite-00.analog-stereo");
    cue.audioRoutingMatrix = std::vector<qint64>{0, 1, -1, 0};
    AudioChannelMatrix matrix;
    matrix.setGain(1, 3, 0.5);
    matrix.setGain(2, 4, 0.5);
    matrix.channelLabels.emplace(QStringLiteral("1"), QStringLiteral("Left"));
    matrix.channelLabels.emplace(QStringLiteral("2"), QStringLiteral("Right"));
    cue.audioChannelMatrix = matrix;
    cue.timecodeTriggerEnabled = true;
    cue.timecodeTrigger = QStringLiteral("01:02:03:04");
    cue.timecodeChaseEnabled = true;
    // 96 bytes of one letter chosen by n: 'a' for n = 0, 'b' for n = 1, wrapping after 26.
    cue.bookmarkData = QByteArray(96, static_cast<char>('a' + n % 26));
    cue.liveSourceName = QStringLiteral("NDI Source %1").arg(n % 8);
    cue.imageSequenceDescriptor = makeSequence(n);
    cue.captureDeviceID = QStringLiteral("/dev/video%1").arg(n % 4);
    cue.syphonServerName = QStringLiteral("Frame Share %1").arg(n % 3);
    cue.generatorType = GeneratorPatternType::solidColor;
    cue.generatorColorHex = QStringLiteral("#FF8800");
    cue.routerTrackID = QUuid::createUuid();
    cue.routerFallbackPattern = GeneratorPatternType::checkerboard;
    cue.routerPlaceholderLabel = QStringLiteral("Track %1").arg(n % 8);
    return cue;
}

// The layer's source cue is numbered 100000 + n so its names and cue number do not repeat a show
// cue. Layer 5 gets cue "10000.5".
Layer makeLayer(int n)
{
    Layer layer;
    layer.id = QUuid::createUuid();
    layer.source = makeCue(100000 + n);
    layer.x = 0.1;
    layer.y = 0.2;
    layer.width = 0.5;
    layer.height = 0.5;
    layer.opacity = 0.9;
    layer.blendMode = LayerBlendMode::screen;
    layer.scalingMode = LayerScalingMode::fill;
    layer.rotation = 12.5;
    layer.volume = 0.8;
    layer.isAudioMuted = n % 2 == 0;
    layer.timelineIn = n * 0.5;
    layer.timelineOut = n * 0.5 + 30.0;
    layer.zIndex = n % 5;
    layer.title = QStringLiteral("Layer %1").arg(n);
    layer.color = CueColor::green;
    layer.subtitle = QStringLiteral("Subtitle %1").arg(n);
    layer.fadeInDuration = 1.0;
    layer.fadeOutDuration = 2.0;
    // Six keyframes per layer at 0, 1.5, ... 7.5 s, each with bezier easing and both tangents set.
    for (int k = 0; k < 6; ++k) {
        layer.keyframes.emplace_back(QUuid::createUuid(), kAllKeyframeProperties[static_cast<size_t>(k % 7)], k * 1.5,
                                     k * 0.1, KeyframeEasing::bezier, KeyframeTangent{0.4, 0.1}, KeyframeTangent{0.3, -0.1});
    }
    layer.fx.isChromaKeyEnabled = true;
    layer.fx.chromaKeyColor = ChromaKeyColor::custom(0.1, 0.9, 0.2);
    layer.fx.isMaskEnabled = true;
    layer.fx.maskShape = MaskShape::ellipse;
    layer.fx.blurRadius = 2.0;
    layer.warpMesh = ProjectionWarpMesh(true, 4, 4);
    layer.audioMatrix.setGain(1, 2, 0.7);
    return layer;
}

struct Show {
    std::vector<PlaylistItem> items;
    CompositionTimeline composition;
};

// Layers go round robin onto the 8 tracks, layer n on track n % 8, so each track holds 25. Ten
// markers sit at 0, 3, ... 27 s.
Show makeShow()
{
    Show show;
    show.items.reserve(kCueCount);
    for (int n = 0; n < kCueCount; ++n)
        show.items.push_back(makeCue(n));
    show.composition.id = QUuid::createUuid();
    show.composition.name = QStringLiteral("Main Stage");
    show.composition.tracks.resize(kTrackCount);
    for (int t = 0; t < kTrackCount; ++t) {
        show.composition.tracks[static_cast<size_t>(t)].id = QUuid::createUuid();
        show.composition.tracks[static_cast<size_t>(t)].name = QStringLiteral("Track %1").arg(t + 1);
    }
    for (int n = 0; n < kLayerCount; ++n)
        show.composition.tracks[static_cast<size_t>(n % kTrackCount)].layers.push_back(makeLayer(n));
    for (int m = 0; m < 10; ++m)
        show.composition.markers.push_back({QUuid::createUuid(), QStringLiteral("Marker %1").arg(m), m * 3.0, CueColor::blue});
    return show;
}

// The show as a project document, or an empty object when a value cannot
// be encoded.
ProjectData projectOf(const Show& show)
{
    // Only the cue list and the composition are filled; every other optional section is left
    // empty.
    return ProjectData(ProjectData::kCurrentVersion, show.items, std::nullopt, std::nullopt, show.composition,
                       std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}

// A failed encode gives an empty object rather than an error, so a benchmark fed by it would time
// an empty document.
QJsonObject encodeShow(const ProjectData& project)
{
    auto object = project.toJson();
    return object ? *object : QJsonObject();
}

// On failure it returns false and leaves the project as it was; BM_ModelDecode then stops with an
// error.
bool decodeShow(const QJsonObject& root, ProjectData& project)
{
    auto decoded = ProjectData::fromJson(root);
    if (!decoded)
        return false;
    project = std::move(*decoded);
    return true;
}

// Function-local statics build each sample once, on first use, and keep it for every benchmark.
// main asks for sampleBytes before running, so the show is built, encoded and written outside all
// timing.
const Show& sampleShow()
{
    static const Show show = makeShow();
    return show;
}

const ProjectData& sampleProject()
{
    static const ProjectData project = projectOf(sampleShow());
    return project;
}

const QByteArray& sampleBytes()
{
    // This compact text is the input for both decoding benchmarks, and it is the same format both
    // encoding benchmarks write.
    static const QByteArray bytes = QJsonDocument(encodeShow(sampleProject())).toJson(QJsonDocument::Compact);
    return bytes;
}

void BM_QtParse(benchmark::State& state)
{
    const QByteArray& bytes = sampleBytes();
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(document);
    }
    // Bytes processed per iteration equal the document size, so the two decoding sides report
    // comparable throughput.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
}

void BM_ModelDecode(benchmark::State& state)
{
    const QByteArray& bytes = sampleBytes();
    for (auto _ : state) {
        ProjectData show;
        // Parsing happens inside the loop, so decode time includes the Qt parse that BM_QtParse
        // measures on its own.
        if (!decodeShow(QJsonDocument::fromJson(bytes).object(), show)) {
            state.SkipWithError("decoding failed");
            // Leaving the loop after the error stops further iterations of a decode that cannot
            // succeed.
            break;
        }
        benchmark::DoNotOptimize(show);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
}

void BM_QtWrite(benchmark::State& state)
{
    // The document is built once outside the loop, so only the text writing is timed.
    const QJsonDocument document(encodeShow(sampleProject()));
    for (auto _ : state) {
        QByteArray text = document.toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(text);
    }
}

void BM_ModelEncode(benchmark::State& state)
{
    const ProjectData& show = sampleProject();
    for (auto _ : state) {
        // Times the model encode plus the same compact text writing that BM_QtWrite measures.
        QByteArray text = QJsonDocument(encodeShow(show)).toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(text);
    }
}

// Sorting the 5,000 cues of the show by cue number from a shuffled order.
void BM_SortCues(benchmark::State& state)
{
    std::vector<PlaylistItem> shuffled = sampleShow().items;
    // A fixed seed gives the same shuffled order on every run.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    for (auto _ : state) {
        // The copy is made with timing paused, so each iteration sorts the same shuffled input.
        // Without it, sorting in place would hand later iterations an already sorted list.
        state.PauseTiming();
        std::vector<PlaylistItem> cues = shuffled;
        state.ResumeTiming();
        sortCues(cues);
        benchmark::DoNotOptimize(cues.data());
    }
}
// This benchmark has no repetitions and is not part of the printed ratios.
BENCHMARK(BM_SortCues)->Unit(benchmark::kMillisecond);

// Each side is repeated and compared by its fastest repetition, in CPU
// time: on a shared machine the minimum is what the code costs, the rest
// is interference.
constexpr int kRepetitions = 5;
// Name of the aggregate. ReportRuns matches on it, so registration and reporter must use this same
// string.
const char* const kMinimumStatistic = "min";

// Receives the per-repetition values of one measure. Five repetitions keep the list non-empty.
double minimum(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

BENCHMARK(BM_QtParse)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ComputeStatistics(kMinimumStatistic, minimum);
BENCHMARK(BM_ModelDecode)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ComputeStatistics(kMinimumStatistic, minimum);
BENCHMARK(BM_QtWrite)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ComputeStatistics(kMinimumStatistic, minimum);
BENCHMARK(BM_ModelEncode)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ComputeStatistics(kMinimumStatistic, minimum);

// Keeps each benchmark's fastest repetition so the ratios can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // With repetitions, each benchmark reports its single runs and then its aggregates. Only the
    // "min" aggregate is kept, as CPU time in the benchmark's unit (milliseconds for all four),
    // keyed by benchmark name. All runs are still passed on, so the console output is unchanged.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == kMinimumStatistic)
                seconds_[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints model time over reference time. It prints nothing if either side was not run
    // (filtered out or skipped) or the reference is not positive. 30 ms of decoding against 15 ms
    // of parsing prints 2.00x; the limit is only printed, not checked.
    void printRatio(const char* label, const std::string& model, const std::string& reference) const
    {
        const auto m = seconds_.find(model);
        const auto r = seconds_.find(reference);
        if (m == seconds_.end() || r == seconds_.end() || r->second <= 0.0)
            return;
        std::printf("%s: %.2fx (limit 2.00x)\n", label, m->second / r->second);
    }

private:
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Arguments the benchmark library did not consume end the program with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Asking for the bytes here builds the whole sample before the first timed run.
    std::printf("document: %d cues, %d layers, %lld bytes\n", kCueCount, kLayerCount,
                static_cast<long long>(sampleBytes().size()));
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("decode / parse", "BM_ModelDecode", "BM_QtParse");
    reporter.printRatio("encode / toJson", "BM_ModelEncode", "BM_QtWrite");
    benchmark::Shutdown();
    return 0;
}
