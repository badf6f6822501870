#pragma once
// GlobalControlsView: the controls under the monitors: the active-cue
// transport bar, the GOTO buttons, the transport toggles and the playlist
// toolbar (cues added, sorted, renumbered and imported, cue actions
// cleared, watch folders scanned, the output windows, the compositor and
// the patch bay switched). Keeps no state; it redraws from the hub at most
// once per turn. Main thread only.

#include "ui/PanelServices.h"
#include "ui/common/CoalescedRefresh.h"

#include <QColor>
#include <QWidget>

#include <vector>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace tv::ui {

class ActionButton;
class ActiveTransportView;
class PanelButton;

class GlobalControlsView final : public QWidget {
    Q_OBJECT

public:
    explicit GlobalControlsView(const PanelServices& services, QWidget* parent = nullptr);
    ~GlobalControlsView() override;

    [[nodiscard]] ActiveTransportView* transport() const { return transport_; }
    // The button captioned `caption` (toggles, GOTO, toolbar); null when absent.
    [[nodiscard]] QAbstractButton* button(const QString& caption) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRefresh();
    void refresh();
    void rebuildGotoButtons();
    void addCompositionCue();
    void toggleCompositor();

    PanelServices services_;
    ActiveTransportView* transport_ = nullptr;
    QHBoxLayout* gotoRow_ = nullptr;
    QLabel* gotoCaption_ = nullptr;
    std::vector<PanelButton*> gotoButtons_;
    std::vector<double> shownPresets_;
    QWidget* divider_ = nullptr;
    QWidget* toggleDivider_ = nullptr;
    ActionButton* blackout_ = nullptr;
    ActionButton* ftb_ = nullptr;
    ActionButton* freeze_ = nullptr;
    ActionButton* mute_ = nullptr;
    ActionButton* autoPlay_ = nullptr;
    ActionButton* endAll_ = nullptr;
    ActionButton* showLock_ = nullptr;
    QLabel* cuesCaption_ = nullptr;
    QPushButton* sort_ = nullptr;
    QPushButton* renumber_ = nullptr;
    QPushButton* wait_ = nullptr;
    QPushButton* addGroup_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* watch_ = nullptr;
    PanelButton* clearActions_ = nullptr;
    PanelButton* projectOutput_ = nullptr;
    PanelButton* compositor_ = nullptr;
    PanelButton* advanced_ = nullptr;
    CoalescedRefresh refreshSoon_{this, [this] { refresh(); }};
    QColor paintedGround_;  // as last asked to paint
    QHBoxLayout* mainRow_ = nullptr;
    QHBoxLayout* toolRow_ = nullptr;
    QWidget* groupOne_ = nullptr;
    QWidget* groupTwo_ = nullptr;
    bool toolsWrapped_ = false;
};

}  // namespace tv::ui
