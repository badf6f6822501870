#include "platform/PipeWireStreamParams.h"

#include <spa/param/buffers.h>
#include <spa/pod/builder.h>

// PipeWire's API is C: its pod builders and method calls are macros that
// expand to GNU statement expressions and C99 compound literals here, where
// clang's -Wpedantic reports them in spite of their coming from a system
// header. Silenced for this file only (popped at its end, so the files after
// it in a unity batch keep the warnings); no code of ours uses either.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wgnu-statement-expression"
#pragma clang diagnostic ignored "-Wc99-extensions"
#endif

namespace tv::platform::pipewire {

const spa_pod* buffersParam(spa_pod_builder* builder, int stride, int height, int buffers, int dataTypes)
{
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(buffers, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
        SPA_POD_Int(stride * height), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(stride), SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int(dataTypes)));
}


}  // namespace tv::platform::pipewire

#if defined(__clang__)
#pragma clang diagnostic pop
#endif
