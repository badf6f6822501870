#pragma once
// VisualMappingHighlight: in visual MIDI mapping mode, a translucent cyan
// cover over one mappable control; a click on it chooses the control as
// the target of the next MIDI learn (or releases it when it is the chosen
// one) instead of reaching the control. Outside the mode it is hidden and
// the control works as ever. It follows the control's geometry and lives
// as the control's sibling. Main thread only.

#include "model/MIDIActionType.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace tv::app {
class UIStateController;
}

namespace tv::ui {

class VisualMappingHighlight final : public QWidget {
    Q_OBJECT

public:
    // The chosen target is this action and target (two absent targets are equal).
    [[nodiscard]] static bool isChosen(const std::optional<model::MIDIActionType>& activeAction,
                                       const std::optional<QString>& activeTarget, model::MIDIActionType action,
                                       const std::optional<QString>& target);

    // Covers `control` (which must have a parent); `state` must outlive it.
    VisualMappingHighlight(QWidget& control, app::UIStateController& state, model::MIDIActionType action,
                           std::optional<QString> target = std::nullopt);

    [[nodiscard]] bool isChosen() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void follow();

    QWidget& control_;
    app::UIStateController& state_;
    model::MIDIActionType action_;
    std::optional<QString> target_;
};

}  // namespace tv::ui
