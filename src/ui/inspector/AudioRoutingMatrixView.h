#pragma once
// AudioRoutingMatrixView: the collapsible block of the audio section that
// shows the inspected cue's channel matrix (or the default one) in the
// crosspoint editor and stores each change in the selected cues. Starts
// collapsed; expanding stores nothing. Main thread only.

#include "ui/inspector/InspectorSection.h"

class QLabel;
class QPushButton;

namespace tv::ui {
class AudioMatrixInspectorView;
}

namespace tv::ui::inspector {

class AudioRoutingMatrixView final : public InspectorSection {
    Q_OBJECT

public:
    explicit AudioRoutingMatrixView(playout::PlaylistManager& hub, QWidget* parent = nullptr);
    void refresh(const InspectorContext& context) override;

    [[nodiscard]] bool isExpanded() const { return expanded_; }
    [[nodiscard]] QPushButton* headerButton() const { return header_; }
    [[nodiscard]] AudioMatrixInspectorView* editor() const { return editor_; }

private:
    playout::PlaylistManager& hub_;
    QPushButton* header_ = nullptr;
    QWidget* panel_ = nullptr;
    AudioMatrixInspectorView* editor_ = nullptr;
    bool expanded_ = false;
    QColor chevron_;
};

}  // namespace tv::ui::inspector
