#pragma once
// InspectorTimecodeSection: arms the selected cues to fire at an incoming
// linear timecode: the trigger switch, the trigger text as typed, the
// capture of the last decoded timecode and the chase flag. Main thread only.

#include "ui/inspector/InspectorSection.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace tv::ui::inspector {

class InspectorTimecodeSection final : public InspectorSection {
    Q_OBJECT

public:
    explicit InspectorTimecodeSection(playout::PlaylistManager& hub, QWidget* parent = nullptr);
    void refresh(const InspectorContext& context) override;

    [[nodiscard]] QCheckBox* triggerSwitch() const { return trigger_; }
    [[nodiscard]] QLineEdit* triggerField() const { return text_; }
    [[nodiscard]] QToolButton* captureButton() const { return capture_; }
    [[nodiscard]] QCheckBox* chaseSwitch() const { return chase_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void writeTrigger(const QString& text);

    playout::PlaylistManager& hub_;
    QCheckBox* trigger_ = nullptr;
    QLineEdit* text_ = nullptr;
    QToolButton* capture_ = nullptr;
    QCheckBox* chase_ = nullptr;
    QWidget* armedRows_ = nullptr;
    QList<QLabel*> captions_;
    QColor panel_;
};

}  // namespace tv::ui::inspector
