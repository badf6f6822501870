#pragma once
// FFmpeg's complaints about damaged input would be nearly all of a fuzz
// run's output and a good part of its time; they are kept only with
// TV_FUZZ_LOG=1. Call from LLVMFuzzerInitialize.

#include "support/FuzzSupport.h"

extern "C" {
#include <libavutil/log.h>
}

namespace tv::fuzz {

inline void quietFFmpeg()
{
    if (!keepsLogs())
        av_log_set_level(AV_LOG_QUIET);
}

}  // namespace tv::fuzz
