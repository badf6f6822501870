#pragma once
// Update checks with show safety. A check runs only when the operator asks
// ("Check for Updates..." under Help, or the preferences); there is no
// schedule. While a show is active no check runs and no offer is shown:
// the gate is asked before the feed is fetched and again before an offer
// appears. The major-version rule (Appcast.h) offers updates within the
// running major version and announces a higher one as
// availableMajorUpgrade. Nothing is installed, so nothing is relaunched.
// Main thread only.

#include "app/Appcast.h"

#include <QObject>

#include <functional>
#include <optional>

namespace tv::diagnostics {
class ErrorManager;
}
namespace tv::platform {
class UserDefaults;
}

namespace tv::app {

class UpdateFeed;

class AppUpdater final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kShowModeLockedKey = "isShowModeLocked";
    static constexpr const char* kFeedName = "Appcast";  // how the log lines name the checker

    // What a check found, for the offer window.
    struct Outcome {
        std::optional<appcast::Item> update;  // newer than the running build
        QString runningVersion;
    };

    struct Options {
        QUrl feedURL;              // empty: no checks (canCheckForUpdates stays false)
        QString runningVersion;    // the display version, "2.4.1"
        QString runningBuild;      // compared with the items' `version`
        std::optional<QUrl> website;
        UpdateFeed* feed = nullptr;                       // none: one of its own
        platform::UserDefaults* defaults = nullptr;       // none: UserDefaults::standard()
        diagnostics::ErrorManager* errors = nullptr;      // none: ErrorManager::shared()
        // Shows what a check found, without blocking; none: nothing shown.
        std::function<void(const Outcome&)> present;
    };

    explicit AppUpdater(Options options, QObject* parent = nullptr);
    ~AppUpdater() override;

    // Installed once the main window is up: true while a show is active.
    void setShowActiveProvider(std::function<bool()> provider);
    [[nodiscard]] bool isShowSafetyActive() const;

    [[nodiscard]] bool canCheckForUpdates() const;
    [[nodiscard]] const std::optional<appcast::MajorUpgrade>& availableMajorUpgrade() const
    {
        return availableMajorUpgrade_;
    }

    // Refused (with a log line) while a show is active or a check runs.
    void checkForUpdates();

Q_SIGNALS:
    void canCheckForUpdatesChanged();
    void availableMajorUpgradeChanged();
    // A check ended, presented or not (tests and the preferences wait on it).
    void checkFinished();

private:
    void feedArrived(model::Result<QByteArray> document);
    void failed(const QString& reason);

    Options options_;
    std::unique_ptr<UpdateFeed> ownFeed_;
    UpdateFeed* feed_;
    std::function<bool()> showActive_;
    std::optional<appcast::MajorUpgrade> availableMajorUpgrade_;
};

}  // namespace tv::app
