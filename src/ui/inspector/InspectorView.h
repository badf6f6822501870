#pragma once
// InspectorView: the right-hand panel of the main window, 380 pt wide. In
// compositor mode it shows the stage compositor's inspector; otherwise "Cue
// Properties": the sections of the inspected cue (the selected cue, else
// the first multi-selected cue in list order, else a "No Selection"
// placeholder), chosen by its kind. With nothing selected or Show Mode
// locked the sections are disabled and dimmed. It keeps every section it
// may need and redraws them once per event-loop turn after the hub or the
// theme changed. Main thread only.

#include "ui/PanelServices.h"
#include "ui/common/CoalescedRefresh.h"
#include "ui/inspector/InspectorRules.h"

#include <QUuid>
#include <QWidget>

#include <memory>
#include <vector>

class QGraphicsOpacityEffect;
class QLabel;
class QScrollArea;
class QStackedLayout;

namespace tv::model {
struct PlaylistItem;
}

namespace tv::ui {

namespace inspector {
class InspectorSection;
class InspectorAudioSection;
class InspectorCompositionSection;
class InspectorCueHeaderSection;
class InspectorDurationSection;
class InspectorMetadataSection;
class InspectorPlaybackSection;
class InspectorTimecodeSection;
class InspectorVideoSection;
class ImageSequenceInspectorView;
}  // namespace inspector

class InspectorView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 380;
    static constexpr double kDimmedOpacity = 0.5;
    static constexpr const char* kCueTitle = "Cue Properties";
    static constexpr const char* kCompositorTitle = "Track and Clip Properties";
    static constexpr const char* kPlaceholderName = "No Selection";

    explicit InspectorView(const PanelServices& services, QWidget* parent = nullptr);
    ~InspectorView() override;

    // Redraws now (what the next event-loop turn would do).
    void refreshNow();

    [[nodiscard]] const model::PlaylistItem& inspectedItem() const;
    [[nodiscard]] bool hasSelection() const { return hasSelection_; }
    [[nodiscard]] bool isCompositorFaceShown() const;
    // The sections on show, top to bottom.
    [[nodiscard]] std::vector<inspector::SectionKind> shownSections() const;
    [[nodiscard]] QWidget* sectionStack() const { return stack_; }
    [[nodiscard]] QGraphicsOpacityEffect* stackOpacity() const { return opacity_; }
    [[nodiscard]] QLabel* title() const { return title_; }
    [[nodiscard]] QWidget* lockBadge() const { return badge_; }
    [[nodiscard]] QScrollArea* scrollArea() const { return scroll_; }
    [[nodiscard]] QWidget* compositorPane() const { return compositorPane_; }
    [[nodiscard]] inspector::InspectorSection* section(inspector::SectionKind kind) const;

Q_SIGNALS:
    // "Relink File..." on the cue header's missing-media panel.
    void relinkRequested(const QUuid& cue);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleRefresh();
    QWidget* makeCueFace();
    QWidget* makeCompositorFace();
    void openInCompositor(const QUuid& cue);

    PanelServices services_;
    playout::PlaylistManager& hub_;
    std::unique_ptr<model::PlaylistItem> placeholder_;
    std::unique_ptr<model::PlaylistItem> inspected_;
    bool hasSelection_ = false;
    CoalescedRefresh refreshSoon_{this, [this] { refreshNow(); }};
    QColor surface_;
    QStackedLayout* faces_ = nullptr;
    QWidget* cueFace_ = nullptr;
    QWidget* compositorFace_ = nullptr;
    QWidget* compositorPane_ = nullptr;
    const compositor::StageCompositorViewModel* compositorPaneModel_ = nullptr;  // the pane's model, once made
    QScrollArea* scroll_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* compositorTitle_ = nullptr;
    QWidget* badge_ = nullptr;
    QWidget* stack_ = nullptr;
    QGraphicsOpacityEffect* opacity_ = nullptr;
    std::vector<std::pair<inspector::SectionKind, inspector::InspectorSection*>> sections_;
};

}  // namespace tv::ui
