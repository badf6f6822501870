#pragma once
// InspectorMetadataSection: cue number, title, colour and comment of the
// selected cues. Fields write on every edit the operator makes (textEdited),
// never when a redraw sets them. Main thread only.

#include "ui/inspector/InspectorSection.h"

#include <array>

class QLabel;
class QLineEdit;
class QToolButton;

namespace tv::ui::inspector {

class InspectorMetadataSection final : public InspectorSection {
    Q_OBJECT

public:
    explicit InspectorMetadataSection(playout::PlaylistManager& hub, QWidget* parent = nullptr);
    void refresh(const InspectorContext& context) override;

    [[nodiscard]] QLineEdit* cueNumberField() const { return cueID_; }
    [[nodiscard]] QLineEdit* titleField() const { return name_; }
    [[nodiscard]] QLineEdit* commentField() const { return comment_; }
    [[nodiscard]] QToolButton* swatch(int index) const { return swatches_.at(static_cast<size_t>(index)); }

private:
    playout::PlaylistManager& hub_;
    QLineEdit* cueID_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* comment_ = nullptr;
    QLabel* cueIDNote_ = nullptr;
    QLabel* nameNote_ = nullptr;
    std::array<QToolButton*, 8> swatches_{};
    QList<QLabel*> captions_;
};

}  // namespace tv::ui::inspector
