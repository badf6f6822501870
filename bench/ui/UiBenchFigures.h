#pragma once
// What the interface benchmarks share: the 60 Hz frame their figures are
// measured against, the machine's load printed beside them, an audio
// device list with no devices (a hub without the machine's sound), and
// the mean and worst of timed runs.

#include "platform/AudioDeviceListSource.h"

#include <QApplication>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include <time.h>

namespace tv::bench::ui {

using Clock = std::chrono::steady_clock;
inline constexpr double kFrameMs = 1000.0 / 60.0;

class NoDevices final : public tv::platform::AudioDeviceListSource {
public:
    tv::model::Result<tv::platform::AudioDeviceList> devices() override { return tv::platform::AudioDeviceList{}; }
};

inline std::string loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    return file.readLine().trimmed().toStdString();
}

// The calling thread's own CPU time: on a loaded machine the wall time of
// a run also holds the waits for the processor, which the code does not cost.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Figure {
    double meanMs = 0;
    double worstMs = 0;
    double cpuMeanMs = -1;  // the main thread's CPU time of a run; negative: not measured
};

// Each run from its call to its return; with `settle`, also the turn of
// the event loop after it and the paint of what it changed (Qt paints the
// dirty region on the update request it posts).
inline Figure timedRuns(int runs, const std::function<void(int)>& run, bool settle = false)
{
    Figure figure;
    double total = 0;
    double cpuTotal = 0;
    for (int i = 0; i < runs; ++i) {
        const double cpuStart = threadCpuMs();
        const auto start = Clock::now();
        run(i);
        if (settle)
            QApplication::processEvents();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        cpuTotal += threadCpuMs() - cpuStart;
        total += ms;
        figure.worstMs = std::max(figure.worstMs, ms);
    }
    figure.meanMs = total / runs;
    figure.cpuMeanMs = cpuTotal / runs;
    return figure;
}

inline void report(const char* what, const Figure& figure, double goal)
{
    std::printf("%-58s %9.4f ms = %.4f frame (worst %.4f frame; goal <= %.2f)%s\n", what, figure.meanMs,
                figure.meanMs / kFrameMs, figure.worstMs / kFrameMs, goal,
                figure.meanMs / kFrameMs <= goal ? "" : "  OVER");
    if (figure.cpuMeanMs >= 0)
        std::printf("%-58s %9.4f ms = %.4f frame\n", "  of it the main thread's CPU time", figure.cpuMeanMs,
                    figure.cpuMeanMs / kFrameMs);
}

}  // namespace tv::bench::ui
