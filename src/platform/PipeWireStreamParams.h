#pragma once
// What the PipeWire frame-sharing streams have in common: the pixel layout
// they carry, their limits and the buffers parameter a stream answers a
// format with. Used by PipeWireServer and PipeWireClient only.
//
// Threads: buffersParam() on the loop thread or under the loop lock (it
// only writes into the caller's builder).

#include <cstddef>

struct spa_pod;
struct spa_pod_builder;

namespace tv::platform::pipewire {

inline constexpr int kBytesPerPixel = 4;
// Largest side a client accepts, pixels.
inline constexpr int kMaximumSide = 16384;
// Size a server's node offers before its first frame, pixels.
inline constexpr int kInitialWidth = 1920;
inline constexpr int kInitialHeight = 1080;
// Shared-memory buffers a server's stream asks for: one being written, one
// being read, spares for a slow reader.
inline constexpr int kServerBuffers = 4;
// Room for one format or buffers parameter, bytes.
inline constexpr std::size_t kParamBytes = 1024;

inline constexpr char kVideoSourceClass[] = "Video/Source";
inline constexpr char kVideoOutputStreamClass[] = "Stream/Output/Video";

// One block of `stride` x `height` bytes per buffer, 2 to 16 buffers
// (`buffers` preferred), of the SPA data types in the mask `dataTypes`.
[[nodiscard]] const spa_pod* buffersParam(spa_pod_builder* builder, int stride, int height, int buffers,
                                          int dataTypes);

}  // namespace tv::platform::pipewire
