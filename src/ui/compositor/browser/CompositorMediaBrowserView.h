#pragma once
// CompositorMediaBrowserView: the media browser pane beside the stage
// canvas: a bar of three tabs ("Files", "Live Capture", "Generators"), each
// with its symbol, over the selected tab's view, which is made anew each
// time its tab is chosen. A new pane starts on "Files". 240 to 320 points
// wide; its colours follow the theme while it is shown. Main thread only.

#include "ui/common/SymbolIcon.h"
#include "ui/compositor/browser/CompositorLiveCaptureBrowserView.h"
#include "ui/compositor/browser/FileBrowserViewModel.h"

#include <QWidget>

#include <array>
#include <optional>

class QToolButton;
class QVBoxLayout;

namespace tv::ui {

enum class MediaBrowserTab { files, capture, generators };
inline constexpr std::array<MediaBrowserTab, 3> kAllMediaBrowserTabs = {
    MediaBrowserTab::files, MediaBrowserTab::capture, MediaBrowserTab::generators};
// "Files", "Live Capture", "Generators".
[[nodiscard]] QString rawValue(MediaBrowserTab tab);
[[nodiscard]] std::optional<MediaBrowserTab> mediaBrowserTabFromRawValue(const QString& text);
// The symbol beside the tab's title.
[[nodiscard]] Symbol symbol(MediaBrowserTab tab);

class BrowserTheming;
class CompositorViewState;

class CompositorMediaBrowserView final : public QWidget {
    Q_OBJECT

public:
    struct Options {
        FileBrowserViewModel::Options files;
        CompositorLiveCaptureBrowserView::Options capture;
    };

    // The browser of the editor that `view` belongs to.
    CompositorMediaBrowserView(CompositorViewState& view, Options options, QWidget* parent = nullptr);

    [[nodiscard]] MediaBrowserTab selectedTab() const { return selectedTab_; }
    void selectTab(MediaBrowserTab tab);
    // The selected tab's view.
    [[nodiscard]] QWidget* tabView() const { return tabView_; }

private:
    void restyleTabs();

    compositor::StageCompositorViewModel& model_;
    CompositorViewState& view_;
    Options options_;
    BrowserTheming* theming_ = nullptr;
    MediaBrowserTab selectedTab_ = MediaBrowserTab::files;
    std::array<QToolButton*, 3> tabButtons_{};
    QVBoxLayout* layout_ = nullptr;
    QWidget* tabView_ = nullptr;
};

}  // namespace tv::ui
