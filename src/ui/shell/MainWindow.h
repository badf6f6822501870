#pragma once
// The main window: the header bar over the work area, whose top section
// (monitors and the controls row) and bottom section (the cue list or the
// compositor timeline beside the inspector) a draggable divider separates,
// with the error banner laid over it and the open log drawer along its
// bottom. The top section is never shown lower than its panels need (the
// monitors with GO whole, the controls row) while the window holds them.
// The panels of later views go into its slots; an empty slot shows the
// theme's background. Project and composition files dropped on it are opened as a
// start's arguments are. Main thread only.

#include "ui/PanelServices.h"

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>

namespace tv::ui {

class CustomDivider;
class ErrorBannerView;
class ErrorLogDrawerView;
class HeaderBar;
class MenuBar;
class PreferencesWindow;
class WelcomeOnboardingView;

class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    static constexpr const char* kTopSectionHeightKey = "MainWindow_TopSectionHeight";
    static constexpr const char* kWindowTitle = "Tessaro Vanta";
    // The size the window opens at where the screen has room for it.
    static constexpr QSize kOpeningSize{1280, 800};

    enum class Slot { monitors, controlsRow, cueList, compositorTimeline, inspector };

    explicit MainWindow(const PanelServices& services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Puts `panel` (owned from now on) into `slot`, replacing what was there.
    void setSlot(Slot slot, QWidget* panel);
    // The panel in `slot` (its empty stand-in while none came).
    [[nodiscard]] QWidget* slotPanel(Slot slot) const;
    [[nodiscard]] double topSectionHeight() const { return topSectionHeight_; }
    void setTopSectionHeight(double height);
    [[nodiscard]] HeaderBar* headerBar() const { return headerBar_; }
    [[nodiscard]] ErrorLogDrawerView* logDrawer() const { return drawer_; }
    [[nodiscard]] MenuBar* menus() const { return menus_; }
    // Runs `action` on a later turn, after the session-restore question
    // (asked on the window's first turn) has been closed, if one is asked.
    void afterRecoveryPrompt(std::function<void()> action);
    // Where the window opens on a screen whose free area is `area`: at its
    // opening size, no larger than the area down to its minimum size.
    [[nodiscard]] static QRect openingGeometry(const QRect& area);
    // Shows the window as a start does, placed on the primary screen.
    void showAtStart();
    // Raises the window (another start of the program asked for it) with
    // the question or sheet it carries still above it.
    void bringForward();
    // The welcome sheet, over this window; brought forward when it is up.
    void showWelcome();
    [[nodiscard]] WelcomeOnboardingView* welcomeSheet() const;
    // The preferences window, made on first use.
    PreferencesWindow& preferences();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class WorkArea;

    void applyTheme();
    void offerRecovery();

    PanelServices services_;
    double topSectionHeight_;
    HeaderBar* headerBar_ = nullptr;
    QWidget* headerLine_ = nullptr;
    WorkArea* workArea_ = nullptr;
    ErrorBannerView* banner_ = nullptr;
    ErrorLogDrawerView* drawer_ = nullptr;
    MenuBar* menus_ = nullptr;
    bool recoveryOffered_ = false;
    QPointer<QWidget> recoveryPrompt_;
    QPointer<WelcomeOnboardingView> welcome_;
    PreferencesWindow* preferences_ = nullptr;
};

}  // namespace tv::ui
