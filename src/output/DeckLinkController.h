#pragma once
// SDI output through the SdiDevice seam: one SdiDevice (card adapter or mock) driven for playout.
// DeckLinkController: drives one SDI card for scheduled playout. It takes
// the first card, enables output in the format stored under
// "decklinkFormatPreset" (read at every start), prerolls three black
// frames, starts playback and then schedules one 32-bit BGRA buffer per
// call, never more than six ahead of the card, moving the schedule ahead of
// the card's clock when it has fallen behind. Completions are forwarded to
// a handler on the card's thread.
//
// One thread at a time for everything but the completion path; no lock of
// its own beyond the handler's. The SDI output manager serialises its calls
// under its card lock (DeckLinkFrameHandOff): starts and stops on the main
// thread, frames on the SDI sink's queue.

#include "output/SdiDevice.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tv::media {
class PixelBuffer;
}
namespace tv::platform {
class UserDefaults;
}

namespace tv::output {

class MockDeckLinkOutput;

class DeckLinkController {
public:
    enum class ScheduleResult {
        scheduled = 0,
        droppedForPacing = 1,  // the card already holds kMaxBufferedFrames
        refused = 2,           // not outputting, wrong format or size, or the card failed
    };

    struct Options {
        // Non-owning; the standard store when null.
        platform::UserDefaults* defaults = nullptr;
        // Non-owning; this build's driverless provider when null.
        SdiDeviceProvider* provider = nullptr;
    };

    static constexpr quint32 kMaxBufferedFrames = 6;
    static constexpr int kPrerollFrames = 3;
    static constexpr quint32 kOpaqueBlackBGRA = 0xFF000000;
    static inline const QString kFormatPresetKey = QStringLiteral("decklinkFormatPreset");

    // (displayed, lateOrDropped), on the card's thread.
    using FrameCompletionHandler = std::function<void(bool, bool)>;

    [[nodiscard]] static quint32 displayModeForPreset(const std::optional<QString>& preset);
    // The frame duration and time scale of the preset's display mode.
    static void frameRateForPreset(const std::optional<QString>& preset, qint64* frameDuration, qint64* timeScale);

    DeckLinkController();
    explicit DeckLinkController(Options options);
    ~DeckLinkController();
    DeckLinkController(const DeckLinkController&) = delete;
    DeckLinkController& operator=(const DeckLinkController&) = delete;

    [[nodiscard]] bool initializeDeckLink();
    [[nodiscard]] bool isDeckLinkAvailable() const { return deviceFound_ || mockOutput_ != nullptr; }
    [[nodiscard]] bool startOutput();
    [[nodiscard]] ScheduleResult scheduleFrame(const media::PixelBuffer& buffer);
    void stopOutput();

    void setFrameCompletionHandler(FrameCompletionHandler handler);
    // Called by the card's completion callback, on the card's thread.
    void handleScheduledFrameCompleted(SdiFrameCompletion result);

    [[nodiscard]] const std::optional<QString>& currentDeviceName() const { return currentDeviceName_; }
    [[nodiscard]] const std::optional<QString>& lastErrorDescription() const { return lastErrorDescription_; }
    [[nodiscard]] bool isOutputting() const { return isOutputting_; }
    [[nodiscard]] qint32 displayModeWidth() const { return displayModeWidth_; }
    [[nodiscard]] qint32 displayModeHeight() const { return displayModeHeight_; }
    [[nodiscard]] qint64 frameDuration() const { return frameDuration_; }
    [[nodiscard]] qint64 timeScale() const { return timeScale_; }
    [[nodiscard]] quint64 frameCount() const { return frameCount_; }
    [[nodiscard]] quint64 pacingDropCount() const { return pacingDropCount_; }
    [[nodiscard]] quint64 resyncCount() const { return resyncCount_; }

    // ---- test harness ----
    // Replaces the card's output by a mock (stopping output first), stores
    // `preset` when given, and answers the mock (owned by the controller).
    MockDeckLinkOutput& setupMockForTesting(const std::optional<QString>& preset, bool failStartOutput);
    // Calls the handler, if any, with the two values unchanged.
    void simulateFrameCompletion(bool displayed, bool lateOrDropped);
    // Moves the mock's stream clock by `frames` frame durations.
    void mockAdvanceStreamTimeByFrames(qint64 frames);
    // The mock in place of the card's output; null without one.
    [[nodiscard]] const MockDeckLinkOutput* mockOutput() const { return mockOutput_; }

private:
    class CompletionRelay;

    [[nodiscard]] platform::UserDefaults& defaults() const;
    [[nodiscard]] bool fail(const QString& description);
    [[nodiscard]] bool failAfterEnable(const QString& description);
    [[nodiscard]] bool prerollBlackFrames();

    Options options_;
    std::unique_ptr<SdiDeviceProvider> ownedProvider_;
    std::unique_ptr<SdiDevice> output_;
    MockDeckLinkOutput* mockOutput_ = nullptr;  // output_ in test mode
    std::shared_ptr<CompletionRelay> outputCallback_;
    bool deviceFound_ = false;
    bool isInitialized_ = false;
    bool loggedDimensionMismatch_ = false;
    bool isOutputting_ = false;
    qint32 displayModeWidth_ = 0;
    qint32 displayModeHeight_ = 0;
    std::optional<QString> currentDeviceName_;
    qint64 frameDuration_ = 0;
    qint64 timeScale_ = 0;
    quint64 frameCount_ = 0;
    std::optional<QString> lastErrorDescription_;
    quint64 pacingDropCount_ = 0;
    quint64 resyncCount_ = 0;
    std::mutex handlerLock_;
    FrameCompletionHandler frameCompletionHandler_;
};

// Makes a new controller for each (re)open of the card, so a reopen starts
// from a fresh driver state. Main thread.
using DeckLinkControllerFactory = std::function<std::unique_ptr<DeckLinkController>()>;

// Controllers on `options` (its pointers must outlive every controller).
[[nodiscard]] DeckLinkControllerFactory makeDeckLinkControllerFactory(DeckLinkController::Options options);

}  // namespace tv::output
