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

struct Figure {
    double meanMs = 0;
    double worstMs = 0;
};

// Each run from its call to its return; with `settle`, also the turn of
// the event loop after it and the paint of what it changed (Qt paints the
// dirty region on the update request it posts).
inline Figure timedRuns(int runs, const std::function<void(int)>& run, bool settle = false)
{
    Figure figure;
    double total = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        run(i);
        if (settle)
            QApplication::processEvents();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        total += ms;
        figure.worstMs = std::max(figure.worstMs, ms);
    }
    figure.meanMs = total / runs;
    return figure;
}

inline void report(const char* what, const Figure& figure, double goal)
{
    std::printf("%-58s %9.4f ms = %.4f frame (worst %.4f frame; goal <= %.2f)%s\n", what, figure.meanMs,
                figure.meanMs / kFrameMs, figure.worstMs / kFrameMs, goal,
                figure.meanMs / kFrameMs <= goal ? "" : "  OVER");
}

}  // namespace tv::bench::ui
