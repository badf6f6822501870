#pragma once
// Time stamps of an FFmpeg stream, counted in ticks of the stream's time
// base, as exact media time values. Plain functions; any thread.

#include "media/SampleTime.h"

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/rational.h>
}

#include <cstdint>

namespace tv::media {

// `value` (in `timeBase`) as an exact SampleTime; the invalid time for a
// missing time stamp or a time base that is not positive.
[[nodiscard]] inline SampleTime sampleTimeFromTicks(std::int64_t value, AVRational timeBase)
{
    if (value == AV_NOPTS_VALUE || timeBase.num <= 0 || timeBase.den <= 0)
        return SampleTime::invalid();
    return SampleTime{value * timeBase.num, timeBase.den};
}

}  // namespace tv::media
