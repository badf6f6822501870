#pragma once
// InspectorCompositionSection: for composition cues, the button that opens
// the cue in the stage compositor, the timeline's figures and the fade
// fields of the selected cues (read and written in the user's locale;
// only finite numbers are written). Main thread only.

#include "ui/inspector/InspectorSection.h"

#include <QUuid>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tv::model {
struct PlaylistItem;
}

namespace tv::ui::inspector {

class InspectorCompositionSection final : public InspectorSection {
    Q_OBJECT

public:
    static constexpr const char* kExpectation = "A number of seconds";

    explicit InspectorCompositionSection(playout::PlaylistManager& hub, QWidget* parent = nullptr);
    [[nodiscard]] bool appliesTo(const InspectorContext& context) const override;
    void refresh(const InspectorContext& context) override;

    [[nodiscard]] QPushButton* openButton() const { return open_; }
    [[nodiscard]] QLineEdit* fadeInField() const { return fadeIn_; }
    [[nodiscard]] QLineEdit* fadeOutField() const { return fadeOut_; }
    [[nodiscard]] QLabel* tracksValue() const { return tracks_; }
    [[nodiscard]] QLabel* layersValue() const { return layers_; }
    [[nodiscard]] QLabel* durationValue() const { return duration_; }

Q_SIGNALS:
    // The cue to open in the stage compositor.
    void openRequested(const QUuid& cue);

private:
    void connectFade(QLineEdit* field, double model::PlaylistItem::*member);
    void showFade(QLineEdit* field, double value);

    playout::PlaylistManager& hub_;
    QWidget* divider_ = nullptr;
    QPushButton* open_ = nullptr;
    QWidget* stats_ = nullptr;
    QLabel* tracks_ = nullptr;
    QLabel* layers_ = nullptr;
    QLabel* duration_ = nullptr;
    QLineEdit* fadeIn_ = nullptr;
    QLineEdit* fadeOut_ = nullptr;
    QList<QLabel*> captions_;
    QList<QLabel*> primaryValues_;
    QUuid inspected_;
};

}  // namespace tv::ui::inspector
