#pragma once
// The preferences window: one per main window, not modal, brought forward
// by Ctrl+, (Edit > Preferences...) and the header's settings button. A
// sidebar lists the thirteen categories in their four groups; the detail
// beside it shows the selected category's pane, made anew on each change
// of category, on the theme's background. The window is made once and
// only hidden when closed (its close button, or Esc that no control
// took), so the category, the shortcut filter and the OSC port texts being
// typed survive; each showing refills the port texts from the running
// listener and sender. It is one of the keyboard handler's excluded windows: no show
// key fires while the operator types here, and a shortcut being recorded
// takes its key press from here. Leaving Shortcuts, hiding or closing ends
// a recording.
//
// Panes of other views join through setPaneFactory: the window asks the
// factory for a fresh pane whenever its category is shown. A category
// without a pane shows the theme's background. Main thread only.

#include "ui/PanelServices.h"
#include "ui/preferences/PreferenceCategory.h"

#include <QWidget>

#include <functional>
#include <map>

class QScrollArea;
class QSplitter;
class QStandardItemModel;
class QTreeView;

namespace tv::ui {

class PreferencesViewModel;

class PreferencesWindow final : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kTitle = "Preferences";
    static constexpr int kMinimumWidth = 860;
    static constexpr int kMinimumHeight = 560;
    static constexpr int kIdealWidth = 900;
    static constexpr int kIdealHeight = 580;
    static constexpr int kSidebarMinimumWidth = 190;
    static constexpr int kSidebarIdealWidth = 210;
    static constexpr int kSidebarMaximumWidth = 240;

    // What a pane is made from: the window's view model (theme colours,
    // services, the selected category) and the parent to make it in.
    using PaneFactory = std::function<QWidget*(PreferencesViewModel& model, QWidget* parent)>;

    explicit PreferencesWindow(const PanelServices& services, QWidget* parent = nullptr);
    ~PreferencesWindow() override;

    // Replaces the pane of `category`; shown at once when it is selected.
    void setPaneFactory(PreferenceCategory category, PaneFactory factory);
    [[nodiscard]] bool hasPane(PreferenceCategory category) const;

    [[nodiscard]] PreferencesViewModel& model() const { return *model_; }
    [[nodiscard]] std::optional<PreferenceCategory> selectedCategory() const;
    // None clears the sidebar's selection (the General pane shows).
    void selectCategory(std::optional<PreferenceCategory> category);
    // The pane on show; never null.
    [[nodiscard]] QWidget* currentPane() const { return pane_; }
    [[nodiscard]] QTreeView* sidebar() const { return sidebar_; }
    [[nodiscard]] QScrollArea* detail() const { return detail_; }

    // Shows the window, or brings it forward when it is up.
    void present();

Q_SIGNALS:
    // Each time the window is shown: panes refill what they show of live
    // objects (the OSC tab's port texts).
    void shown();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void installOwnPanes();
    void buildSidebar();
    void showSelectedPane();
    void syncSidebarSelection();
    void applyTheme();

    PanelServices services_;
    PreferencesViewModel* model_ = nullptr;
    std::map<PreferenceCategory, PaneFactory> factories_;
    QSplitter* splitter_ = nullptr;
    QTreeView* sidebar_ = nullptr;
    QStandardItemModel* items_ = nullptr;
    QScrollArea* detail_ = nullptr;
    QWidget* pane_ = nullptr;
};

}  // namespace tv::ui
