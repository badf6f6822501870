#pragma once
// OutputPatcher: every write the patch bay makes to an output: its
// destination, format, custom size, name, signal and orientation. Each
// write goes through the routing manager's published list (which stores,
// snapshots and saves it) and runs the follow-ups the routing needs: a new
// layout and canvas size, the tone generator re-applied, a bound display's
// mode switched, and, while the output windows are open, the windows
// closed and opened again 0.1 s later so they follow the new patching.
//
// The reopen is one pending step with a generation: a later change
// re-arms it, and it opens only while the windows are still closed, so
// opening them by hand in the meantime never makes a second set.
// Main thread only.

#include "ui/patchbay/OutputDestination.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>

namespace tv::output {
class OutputRoutingManager;
class ScreenProvider;
}  // namespace tv::output
namespace tv::platform {
class DisplayModeSwitcher;
struct DisplayModeAttempt;
class StepScheduler;
}  // namespace tv::platform
namespace tv::playout {
class PlaylistManager;
}
namespace tv::model {
struct CanvasDisplayConfig;
}

namespace tv::ui {

struct FormatPreset {
    QString label;
    qint64 width = 0;
    qint64 height = 0;
};

// In menu order.
[[nodiscard]] const QList<FormatPreset>& formatPresets();
inline const QString kCustomFormat = QStringLiteral("Custom");
// The smallest and largest custom side the outputs can carry (pixels).
inline constexpr qint64 kMinimumCustomSide = 1;
[[nodiscard]] qint64 maximumCustomSide();

// The Format menu's reading: a preset's label, else "Custom".
[[nodiscard]] QString currentFormatLabel(const model::CanvasDisplayConfig* output);
// The W and H fields' readings.
[[nodiscard]] qint64 customWidthReading(const model::CanvasDisplayConfig* output);
[[nodiscard]] qint64 customHeightReading(const model::CanvasDisplayConfig* output);
// The inspector's line for a switch that left the display in its mode;
// empty for one that switched.
[[nodiscard]] QString displayModeNote(const platform::DisplayModeAttempt& attempt);
// A typed side: a whole number within 1...32768, else none.
[[nodiscard]] std::optional<qint64> parseCustomSide(QStringView text);

class OutputPatcher final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kReopenDelay{100};

    struct Options {
        const output::ScreenProvider* screens = nullptr;   // none: the window system's
        platform::StepScheduler* scheduler = nullptr;       // none: QTimers
        // none: one that switches nothing and says so
        platform::DisplayModeSwitcher* modes = nullptr;
        // Whether the SDI card is there; none: the shared SDI manager's answer.
        std::function<bool()> sdiAvailable;
    };

    // `hub` may be null (no tone re-apply, no output windows).
    OutputPatcher(output::OutputRoutingManager& routing, playout::PlaylistManager* hub, Options options,
                  QObject* parent = nullptr);
    ~OutputPatcher() override;

    [[nodiscard]] QList<output::ScreenInfo> screens() const;
    [[nodiscard]] QList<OfferedDestination> offeredDestinations() const;
    [[nodiscard]] QString destinationLabel(qint64 index) const;
    // The output's warning (destinationWarning); empty when it has none.
    [[nodiscard]] QString destinationWarning(qint64 index) const;
    // One line while the output's display keeps its own mode: the session
    // cannot switch modes, or the display has no mode of the output's size
    // (or refused it). Empty otherwise, and for outputs not on a display.
    [[nodiscard]] QString displayModeNote(qint64 index) const;

    void assignDestination(const OutputDestination& destination, qint64 index);
    void selectFormat(qint64 index, const QString& value);
    // False, storing nothing, when `width` is outside 1...32768.
    bool setCustomWidth(qint64 index, qint64 width);
    bool setCustomHeight(qint64 index, qint64 height);
    void setName(qint64 index, const QString& name);
    void setSignalType(qint64 index, const QString& raw);
    void setOrientation(qint64 index, double degrees);

    [[nodiscard]] bool isReopenPending() const { return pendingReopen_.has_value(); }

private:
    void editOutput(qint64 index, const std::function<void(model::CanvasDisplayConfig&)>& edit);
    void switchModeIfBound(qint64 index, qint64 width, qint64 height);
    void reopenOutputWindowsIfOpen();
    void reapplyTone();

    QPointer<output::OutputRoutingManager> routing_;
    QPointer<playout::PlaylistManager> hub_;
    Options options_;
    std::unique_ptr<output::ScreenProvider> ownScreens_;
    std::unique_ptr<platform::StepScheduler> ownScheduler_;
    std::unique_ptr<platform::DisplayModeSwitcher> ownModes_;
    std::optional<quint64> pendingReopen_;  // the generation of the armed reopen
    quint64 reopenGeneration_ = 0;
};

}  // namespace tv::ui
