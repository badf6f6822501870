#pragma once
// Makes the live inputs that composition layers show (NDI sources, capture
// devices, frame-sharing servers). The devices layer sits above the
// compositor, so the application creates its factory and hands it to the
// CompositionPlaybackController; with none, unavailable() is used, whose
// inputs find nothing: NDI layers stay empty, capture and frame-sharing
// connections fail (and are reported as any failed connection is).
//
// Main thread.

#include <memory>

namespace tv::compositor {

class CaptureInput;
class NDIInput;
class SyphonInput;

class LiveInputFactory {
public:
    virtual ~LiveInputFactory() = default;

    // A new input, not connected. Never nullptr.
    [[nodiscard]] virtual std::shared_ptr<NDIInput> makeNDIInput() = 0;
    [[nodiscard]] virtual std::shared_ptr<CaptureInput> makeCaptureInput() = 0;
    [[nodiscard]] virtual std::shared_ptr<SyphonInput> makeSyphonInput() = 0;

    // The factory of a system without live-input support.
    [[nodiscard]] static std::shared_ptr<LiveInputFactory> unavailable();
};

}  // namespace tv::compositor
