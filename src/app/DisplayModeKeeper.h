#pragma once
// DisplayModeKeeper: gives displays back the modes they had before the
// program switched them (see platform::DisplayModeSwitcher): a display
// when no output is bound to it any more (its output patched elsewhere or
// removed), every display at quit, and at start whatever a run that ended
// without doing so left switched. Closing and opening the output windows
// keeps the modes: the windows follow a new patching that way, and a show
// opened again finds its displays as it left them. Bindings are compared
// once per event-loop turn, so an output patched again to its own display
// keeps the mode. Main thread only.

#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace tv::output {
class OutputRoutingManager;
struct ScreenInfo;
}  // namespace tv::output
namespace tv::platform {
class DisplayModeSwitcher;
class StepScheduler;
struct RandROutputName;
}  // namespace tv::platform

namespace tv::app {

class DisplayModeKeeper final : public QObject {
public:
    struct Options {
        platform::DisplayModeSwitcher* modes = nullptr;  // required; outlives the keeper
        platform::StepScheduler* scheduler = nullptr;    // none: QTimers
    };

    explicit DisplayModeKeeper(Options options, QObject* parent = nullptr);
    ~DisplayModeKeeper() override;

    // Follows the bindings of `routing` from now on.
    void follow(output::OutputRoutingManager& routing);
    // Puts every switched display back now.
    void restoreAll();

    // Where the modes to restore are kept between runs.
    [[nodiscard]] static QString stateFilePath();

private:
    void scheduleBindingCheck();
    void checkBindings();

    Options options_;
    std::unique_ptr<platform::StepScheduler> ownScheduler_;
    QPointer<output::OutputRoutingManager> routing_;
    QSet<quint32> bound_;
    bool checkPending_ = false;
};

// The RandR output that shows display number `display` among `screens`
// (the window system's list): the screen's name and its place among the
// screens of that name.
[[nodiscard]] std::optional<platform::RandROutputName> randROutputOf(const QList<output::ScreenInfo>& screens,
                                                                     quint32 display);

}  // namespace tv::app
