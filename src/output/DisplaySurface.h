#pragma once
// DisplaySurface: where a display output renderer puts its pictures (an
// output window's GL surface; a recording fake in tests).
//
// Threads: present() only on the renderer's render queue.

#include <memory>

namespace tv::media {
class PixelBuffer;
}

namespace tv::output {

class DisplaySurface {
public:
    virtual ~DisplaySurface() = default;

    // Draws `picture` (BGRA or half float, top row first) over the whole
    // drawable and presents it; true when a frame was presented.
    [[nodiscard]] virtual bool present(const std::shared_ptr<media::PixelBuffer>& picture) = 0;
};

}  // namespace tv::output
