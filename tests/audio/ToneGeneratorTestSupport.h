#pragma once
// What the tone generator tests share: an error manager that writes no log
// file and keeps its crash-report spool in a temporary folder, and plain
// helpers for rendered planes. Main thread.

#include "diagnostics/ErrorManager.h"
#include "platform/CrashReportSink.h"
#include "platform/UserDefaults.h"
#include "support/IsolatedErrorManager.h"
#include "support/TestSupport.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace tv::test {


inline float peakOf(const std::vector<float>& samples, size_t from = 0, size_t to = SIZE_MAX)
{
    float peak = 0.0F;
    for (size_t i = from; i < std::min(to, samples.size()); ++i)
        peak = std::max(peak, std::abs(samples[i]));
    return peak;
}

// Sign changes from negative to zero-or-positive.
inline int risingZeroCrossings(const std::vector<float>& samples, size_t from = 0, size_t to = SIZE_MAX)
{
    int count = 0;
    for (size_t i = from + 1; i < std::min(to, samples.size()); ++i) {
        if (samples[i - 1] < 0.0F && samples[i] >= 0.0F)
            ++count;
    }
    return count;
}

}  // namespace tv::test
