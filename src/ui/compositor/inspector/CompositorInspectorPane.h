#pragma once
// CompositorInspectorPane: the stage compositor's property column, two
// tabs over one content slot: the clip inspector of the selected layer and
// the canvas properties. The pane owns only the choice of tab: with no
// layer selected the canvas tab shows and the clip tab is disabled, and the
// tab picked before comes back with the next selection. The content views
// come from the panel factories; the clip inspector is kept while a layer
// stays selected on its tab. Main thread only.

#include "ui/PanelServices.h"
#include "ui/common/CoalescedRefresh.h"

#include <QString>
#include <QWidget>

class QAbstractButton;

namespace tv::ui {

enum class CompositorInspectorTab { clip, canvas };
inline constexpr CompositorInspectorTab kCompositorInspectorTabs[] = {CompositorInspectorTab::clip,
                                                                      CompositorInspectorTab::canvas};
[[nodiscard]] QString title(CompositorInspectorTab tab);
// The tab shown: the canvas while no layer is selected, else the chosen one.
[[nodiscard]] CompositorInspectorTab effectiveTab(bool hasSelectedLayer, CompositorInspectorTab selected);
// Whether the tab's button can be pressed.
[[nodiscard]] bool isTabEnabled(CompositorInspectorTab tab, bool hasSelectedLayer);

class CompositorViewState;

class CompositorInspectorPane final : public QWidget {
    Q_OBJECT

public:
    // The pane of the editor that `view` belongs to.
    CompositorInspectorPane(CompositorViewState& view, const PanelServices& services, QWidget* parent = nullptr);

    [[nodiscard]] CompositorInspectorTab selectedTab() const { return selectedTab_; }
    [[nodiscard]] CompositorInspectorTab shownTab() const { return shown_; }
    [[nodiscard]] QAbstractButton* tabButton(CompositorInspectorTab tab) const;
    [[nodiscard]] QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void choose(CompositorInspectorTab tab);
    [[nodiscard]] QWidget* makeContent(CompositorInspectorTab tab);

    compositor::StageCompositorViewModel& model_;
    const CompositorViewState& view_;
    PanelServices services_;
    CompositorInspectorTab selectedTab_ = CompositorInspectorTab::clip;
    CompositorInspectorTab shown_ = CompositorInspectorTab::canvas;
    QAbstractButton* buttons_[2] = {nullptr, nullptr};
    QWidget* divider_ = nullptr;
    QWidget* content_ = nullptr;
    CoalescedRefresh refreshSoon_{this, [this] { refresh(); }};
};

}  // namespace tv::ui
