#pragma once
// What an H.264 stream's sequence header says about frame reordering, read
// from the avcC configuration record a MP4 or MOV file keeps in its header.
// Any thread; pure.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tv::media {

// The reorder depth (max_num_reorder_frames) the sequence parameter set of
// an avcC record states; none when the record holds not exactly one such
// set, the set states none (no bitstream restriction in its VUI), or it cannot be
// read. A decoder told nothing learns the depth by watching frames come
// out of order, so only a stated depth tells, before decoding, how many
// frames the decoder holds back.
[[nodiscard]] std::optional<int> statedH264ReorderDepth(std::span<const std::uint8_t> avcConfiguration);

}  // namespace tv::media
