#pragma once
// AppTerminationDelegate: asks before quitting or closing the main window
// would lose unsaved work or take a running show off the air, through one
// alert, and saves the project when asked to. Ctrl+Q and the session's
// logout come through requestQuit and commitData; closing the main window
// through an event filter on it (which stands in for a window delegate).
// A confirmed close makes the quit that follows granted. SIGTERM quits
// without asking. Main thread only.

#include "app/QuitConfirmation.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QSessionManager;
class QWidget;

namespace tv::playout {
class PlaylistManager;
}

namespace tv::app {

class AppTerminationDelegate final : public QObject {
    Q_OBJECT

public:
    using SaveCompletion = std::function<void(bool saved)>;

    struct Options {
        // Saves the project; none: the hub's project files. The completion
        // answers false for a failed or cancelled save.
        std::function<void(SaveCompletion)> saveProject;
        // Ends the application; none: QCoreApplication::quit.
        std::function<void()> terminate;
        // Asked instead of the alert; none: the alert (declined unseen
        // under a test harness).
        std::function<QuitChoice(const QuitConfirmation&)> confirmationHandler;
        std::optional<bool> isTestHarness;  // none: TV_TEST_HARNESS=1 decides
    };

    enum class TerminateReply { now, later, cancel };

    AppTerminationDelegate();
    explicit AppTerminationDelegate(Options options);
    ~AppTerminationDelegate() override;

    // Held weakly; without it every request is granted.
    void setPlaylistManager(playout::PlaylistManager* manager);
    // Watches the window's close requests; again with the same window is harmless.
    void attach(QWidget* window);
    [[nodiscard]] bool hasConfirmedQuit() const { return hasConfirmedQuit_; }

    // The termination request: now, later (a save runs and its completion
    // terminates or stays) or cancel.
    TerminateReply shouldTerminate();
    // Ctrl+Q and Quit: terminates when the request is granted now.
    void requestQuit();
    // The main window's close request; every close asks again.
    bool shouldClose();
    // Logout: a refused quit cancels the logout; a save is waited for.
    void commitData(QSessionManager& session);

    [[nodiscard]] QuitChoice presentQuitAlert(const QuitConfirmation& confirmation);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] QuitChoice ask(const QuitConfirmation& confirmation);
    void save(SaveCompletion completion);
    void terminate();

    Options options_;
    QPointer<playout::PlaylistManager> manager_;
    QPointer<QWidget> window_;
    bool hasConfirmedQuit_ = false;
    // The close that a successful save makes asks no further question.
    bool isClosingAfterSave_ = false;
    bool isQuitting_ = false;  // a quit is under way: its window closes ask nothing
};

}  // namespace tv::app
