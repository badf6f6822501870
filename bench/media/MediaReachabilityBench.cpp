// The media reachability cache on a show of 1000 file cues of which half are
// missing: the time of one full check (queued, tested on the cache's queue,
// stored and evaluated back on the main thread), the plain file tests of the
// same 1000 URLs on one thread as the floor, and 1000 cached lookups as GO
// and the cue list make them.

#include "diagnostics/ErrorManager.h"
#include "media/FileReachability.h"
#include "media/MediaReachabilityCache.h"
#include "media/ReachabilityCacheManager.h"
#include "platform/CrashReportSink.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

using tv::media::MediaReachabilityCache;
using tv::model::MediaType;
using tv::model::PlaylistItem;

constexpr int kCues = 1000;

class Show final : public tv::media::ReachabilityCacheManager {
public:
    Show()
    {
        for (int i = 0; i < kCues; ++i) {
            const QString path = QDir(folder.path()).filePath(QStringLiteral("clip_%1.mov").arg(i, 4, 10, QChar(u'0')));
            if (i % 2 == 0) {  // every other file exists
                QFile file(path);
                if (file.open(QIODevice::WriteOnly))
                    file.write("media");
            }
            cues.emplace_back(QUrl::fromLocalFile(path), QStringLiteral("Cue %1").arg(i), MediaType::video);
        }
    }
    std::vector<PlaylistItem> items() const override { return cues; }
    void batchRelinkFromShowFolder() override {}

    QTemporaryDir folder;
    std::vector<PlaylistItem> cues;
};

struct Fixture {
    Fixture()
    {
        tv::diagnostics::ErrorManager::Options options;
        options.defaults = defaults.get();
        options.crashReportSink = &sink;
        errors = std::make_unique<tv::diagnostics::ErrorManager>(options);
        MediaReachabilityCache::Options cacheOptions;
        cacheOptions.errorManager = errors.get();
        cache = std::make_unique<MediaReachabilityCache>(show, cacheOptions);
    }

    std::shared_ptr<Show> show = std::make_shared<Show>();
    QTemporaryDir spool;
    std::unique_ptr<tv::platform::UserDefaults> defaults = tv::platform::UserDefaults::temporary();
    tv::platform::CrashReportSink sink{QDir(spool.path()).filePath(QStringLiteral("CrashReports"))};
    std::unique_ptr<tv::diagnostics::ErrorManager> errors;
    std::unique_ptr<MediaReachabilityCache> cache;
};

// Made and destroyed in main(), while the application object exists.
Fixture* theFixture = nullptr;

Fixture& fixture() { return *theFixture; }

void checkAllAndWait(MediaReachabilityCache& cache)
{
    QEventLoop loop;
    cache.checkAll([&loop] { loop.quit(); });
    loop.exec();
}

void fullCheck(benchmark::State& state)
{
    Fixture& f = fixture();
    checkAllAndWait(*f.cache);  // the first check logs the missing set; later ones find it unchanged
    for (auto _ : state)
        checkAllAndWait(*f.cache);
    int missing = 0;
    for (const PlaylistItem& cue : f.show->cues)
        missing += f.cache->cachedReachability(cue.id) == false ? 1 : 0;
    state.counters["missing"] = missing;
    // Wall-clock seconds per cue (the benchmark runs on real time).
    state.counters["perCue"] = benchmark::Counter(static_cast<double>(state.iterations()) * kCues,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void plainFileTests(benchmark::State& state)
{
    Fixture& f = fixture();
    int reachable = 0;
    for (auto _ : state) {
        reachable = 0;
        for (const PlaylistItem& cue : f.show->cues) {
            const tv::model::Result<bool> result = tv::media::checkFileReachability(cue.url);
            reachable += result.ok() && *result ? 1 : 0;
        }
        benchmark::DoNotOptimize(reachable);
    }
    state.counters["reachable"] = reachable;
}

void cachedLookups(benchmark::State& state)
{
    Fixture& f = fixture();
    checkAllAndWait(*f.cache);
    for (auto _ : state) {
        int known = 0;
        for (const PlaylistItem& cue : f.show->cues)
            known += f.cache->cachedReachability(cue.id).has_value() ? 1 : 0;
        benchmark::DoNotOptimize(known);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::RegisterBenchmark("Reachability_1000cues_halfMissing/fullCheck", fullCheck)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Reachability_1000cues_halfMissing/plainFileTests", plainFileTests)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Reachability_1000cues/cachedLookups", cachedLookups)
        ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    {
        Fixture made;  // the files are made outside every timing
        theFixture = &made;
        benchmark::RunSpecifiedBenchmarks();
        theFixture = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
