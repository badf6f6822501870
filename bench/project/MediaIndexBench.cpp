// Indexing a show folder of 100,000 files (100 folders of 1,000 empty
// files, with hidden entries mixed in) against `find DIR -type f` over the
// same tree, run in this process one after the other; then matching 1,000
// missing names against the index: a third found by exact name, a third by
// the normalised name or the stem, a third not at all (the worst case: two
// passes over every file for the path suffix). Prints the index/find ratio.

#include "project/MediaIndex.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 1000;
constexpr int kMissingNames = 1000;

QTemporaryDir& tree()
{
    static QTemporaryDir dir;
    return dir;
}

QString fileName(int folder, int file) { return QStringLiteral("Clip_%1_%2.mov").arg(folder).arg(file); }

void makeTree()
{
    const QString root = tree().path();
    for (int f = 0; f < kFolders; ++f) {
        const QString folder = root + QStringLiteral("/Scene %1").arg(f);
        QDir().mkpath(folder);
        for (int i = 0; i < kFilesPerFolder; ++i)
            (void)QFile(folder + QLatin1Char('/') + fileName(f, i)).open(QIODevice::WriteOnly);
        (void)QFile(folder + QStringLiteral("/.DS_Store")).open(QIODevice::WriteOnly);
    }
}

void BM_BuildMediaIndex(benchmark::State& state)
{
    std::size_t files = 0;
    for (auto _ : state) {
        const tv::project::MediaIndex index = tv::project::buildMediaIndex(tree().path());
        files = index.allFiles.size();
        benchmark::DoNotOptimize(files);
    }
    state.counters["files"] = static_cast<double>(files);
}

void BM_FindTypeF(benchmark::State& state)
{
    qsizetype lines = 0;
    for (auto _ : state) {
        QProcess find;
        find.start(QStringLiteral("find"), {tree().path(), QStringLiteral("-type"), QStringLiteral("f")});
        find.waitForFinished(-1);
        lines = find.readAllStandardOutput().count('\n');
    }
    state.counters["files"] = static_cast<double>(lines);
}

void BM_MatchMissingNames(benchmark::State& state)
{
    const tv::project::MediaIndex index = tv::project::buildMediaIndex(tree().path());
    std::vector<QUrl> missing;
    for (int i = 0; i < kMissingNames; ++i) {
        const int folder = i % kFolders;
        const int file = (i * 37) % kFilesPerFolder;
        QString name;
        switch (i % 3) {
        case 0:
            name = fileName(folder, file);
            break;
        case 1:
            name = fileName(folder, file).replace(QLatin1Char('_'), QLatin1Char(' '));
            break;
        default:
            name = QStringLiteral("Absent %1.mov").arg(i);
            break;
        }
        missing.push_back(QUrl::fromLocalFile(QStringLiteral("/Volumes/Old Show/Media/") + name));
    }
    int found = 0;
    for (auto _ : state) {
        found = 0;
        for (const QUrl& url : missing)
            found += tv::project::matchMissingFile(url, tv::model::MediaType::video, index).has_value();
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = found;
}

// Keeps the real time per iteration of each run for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                seconds[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

}  // namespace

BENCHMARK(BM_BuildMediaIndex)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FindTypeF)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MatchMissingNames)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    makeTree();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto index = reporter.seconds.find("BM_BuildMediaIndex/iterations:5");
    const auto find = reporter.seconds.find("BM_FindTypeF/iterations:5");
    if (index != reporter.seconds.end() && find != reporter.seconds.end() && find->second > 0.0)
        std::printf("media index / find -type f: %.2f\n", index->second / find->second);
    benchmark::Shutdown();
    return 0;
}
