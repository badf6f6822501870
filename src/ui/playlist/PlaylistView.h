#pragma once
// PlaylistView: the cue list of the main window. The Show Mode banner above
// a QListView whose rows the delegate paints (one list model row per
// displayed cue), the empty state while the show has no cues, and the
// dashed overlay while files are dragged over it. Clicks, double clicks and
// the row buttons go to the cue-list controller; rows are dragged to
// reorder (PlaylistDragController) and files dropped become cues through
// the project files; a secondary click opens the row's menu. Main thread.

#include "ui/PanelServices.h"
#include "ui/playlist/CueRowLayout.h"

#include <QWidget>

#include <memory>

class QListView;
class QMenu;

namespace tv::model {
struct PlaylistItem;
}

namespace tv::ui {

class CueRowDelegate;
class PlaylistDragController;
class PlaylistListModel;
class PlaylistViewModel;

class PlaylistView final : public QWidget {
    Q_OBJECT

public:
    // The row drag's own type; only it reorders (file managers add
    // text/plain to file drags).
    static constexpr const char* kCueIDMimeType = "application/x-tessarovanta-cue-id";

    // `services` must outlive the view; its hub is required.
    explicit PlaylistView(const PanelServices& services, QWidget* parent = nullptr);
    ~PlaylistView() override;

    [[nodiscard]] PlaylistViewModel& viewModel() const { return *vm_; }
    [[nodiscard]] PlaylistListModel& listModel() const { return *model_; }
    [[nodiscard]] PlaylistDragController& dragController() const { return *drag_; }
    [[nodiscard]] QListView* listView() const;
    [[nodiscard]] bool isDragOver() const { return dragOver_; }
    [[nodiscard]] bool isShowingEmptyState() const;
    [[nodiscard]] bool isShowingBanner() const;

    // The row's menu, built as a secondary click on the row would; the
    // caller owns it.
    [[nodiscard]] QMenu* buildContextMenu(const model::PlaylistItem& cue, QWidget* parent);

    // The view model read now and the rows brought up to date (what the
    // next turn would do); benches and tests call it.
    void syncNow();

private:
    class ListView;
    class Banner;
    class EmptyState;
    class DropOverlay;
    friend class ListView;

    void follow();
    void followProgramTime();
    void tap(const model::PlaylistItem& cue, Qt::KeyboardModifiers modifiers);
    void doubleTap(const model::PlaylistItem& cue);
    void remove(const model::PlaylistItem& cue);
    void rowAction(const model::PlaylistItem& row, CueRowLayout::Hit hit, Qt::KeyboardModifiers modifiers);
    void placeCovers();
    void setDragOver(bool on);
    void importDropped(const QList<QUrl>& urls);

    PanelServices services_;
    std::unique_ptr<PlaylistViewModel> vm_;
    std::unique_ptr<PlaylistListModel> model_;
    std::unique_ptr<PlaylistDragController> drag_;
    CueRowDelegate* delegate_ = nullptr;
    ListView* list_ = nullptr;
    Banner* banner_ = nullptr;
    EmptyState* empty_ = nullptr;
    DropOverlay* overlay_ = nullptr;
    bool dragOver_ = false;
    int activeRow_ = -1;
};

}  // namespace tv::ui
