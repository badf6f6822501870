#pragma once
// The welcome sheet: the application's icon, name and version, four cards
// with the main features and their keys, the crash-report opt-in and links
// to the manual and to support. The main window shows it at the first
// start and from the Help menu; only "Get Started" (Return) records that
// the first run is complete. A window-modal dialog, so the show keys step
// aside while it is up. Main thread only.

#include "model/AppTheme.h"

#include <QDialog>

class QCheckBox;
class QVBoxLayout;

namespace tv::app {
class HelpManager;
class PreferenceWriteReporter;
}  // namespace tv::app
namespace tv::platform {
class CrashReportingPreference;
class UserDefaults;
}  // namespace tv::platform

namespace tv::ui {

class WelcomeOnboardingView final : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* kCompletedFirstRunKey = "hasCompletedFirstRun";

    struct Options {
        platform::UserDefaults* defaults = nullptr;  // none: UserDefaults::standard()
        platform::CrashReportingPreference* crashReporting = nullptr;  // none: the toggle is absent
        const app::HelpManager* help = nullptr;      // none: the version reads "1.0", no links
        app::PreferenceWriteReporter* writes = nullptr;  // none: failed writes are not reported
        model::AppTheme theme = model::AppTheme::darkMode;
        double brightness = 0;
    };

    explicit WelcomeOnboardingView(const Options& options, QWidget* parent = nullptr);

    [[nodiscard]] static bool hasCompletedFirstRun(const platform::UserDefaults& defaults);
    // Records the first run as complete and closes the sheet.
    void getStarted();

    [[nodiscard]] QCheckBox* crashReportingToggle() const { return crashToggle_; }

    // Sizes the sheet to its width and the height its texts need when
    // wrapped at that width, within `room` pixels where the gaps between its
    // parts can be tightened enough; nothing is ever squeezed over another.
    void fitHeight(int room);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeCard(int index);
    QWidget* makeOptIn();
    QWidget* makeFooter();
    QWidget* makeDivider();

    Options options_;
    QCheckBox* crashToggle_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QVBoxLayout* cards_ = nullptr;
};

}  // namespace tv::ui
