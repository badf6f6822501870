#pragma once
// The master renderer's transition state and slot frames as the playout
// engine relies on them: the weights of the transition, the first-frame wait
// of at most 0.25 s, and the slot generations. tick(now) plays one rendered
// frame. Main thread, except submitProgramFrame, which players call from
// their threads.

#include "model/ActiveBuffer.h"
#include "playout/ProgramRenderer.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace tv::playout::test {

class FakeProgramRenderer final : public ProgramRenderer {
public:
    static constexpr double kFirstFrameWait = 0.25;  // seconds

    FakeProgramRenderer();
    ~FakeProgramRenderer() override;

    void syncRenderState() override;
    void beginTransition(model::ActiveBuffer source, model::ActiveBuffer destination, double duration, double fadeIn,
                         const QString& style, bool destinationNeedsNoFirstFrame) override;
    void completeTransition() override;
    void holdPictureForCut(model::ActiveBuffer destination) override;
    void releaseHeldPicture(model::ActiveBuffer destination) override;
    bool isTransitionActive() override;
    void submitProgramFrame(std::shared_ptr<media::PixelBuffer> buffer, model::ActiveBuffer slot, double hostTime,
                            std::uint64_t generation) override;
    void clearProgramFrame(model::ActiveBuffer slot, std::uint64_t generation) override;

    // One rendered frame at host time `now`.
    void tick(double now);

    [[nodiscard]] double weight(model::ActiveBuffer slot) const;
    [[nodiscard]] bool hasFrame(model::ActiveBuffer slot) const;
    [[nodiscard]] QStringList callLog() const;
    void clearLog();

    std::function<double()> clock;
    int syncs = 0;
    int refusedFrames = 0;
    std::array<int, 2> framesAccepted{0, 0};

private:
    static size_t index(model::ActiveBuffer b) { return b == model::ActiveBuffer::a ? 0 : 1; }

    mutable std::mutex mutex_;
    QStringList calls;
    model::ActiveBuffer src_ = model::ActiveBuffer::a;
    model::ActiveBuffer dest_ = model::ActiveBuffer::b;
    double duration_ = 0.0;
    double fadeIn_ = 0.0;
    double initiated_ = 0.0;
    double start_ = 0.0;
    bool active_ = false;
    bool firstDestFrame_ = false;
    std::array<double, 2> weight_{1.0, 0.0};
    std::array<std::shared_ptr<media::PixelBuffer>, 2> frames_;
    std::array<std::uint64_t, 2> generation_{0, 0};
};

}  // namespace tv::playout::test
