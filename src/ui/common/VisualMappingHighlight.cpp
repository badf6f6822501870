/*
 * Lays a clickable cover over one control while the UI state is in visual mapping mode. The cover
 * is created as the control's sibling. The control's move, resize, show and hide events and the
 * state's changed signal each run follow, which copies the control's geometry and decides
 * visibility. paintEvent and mouseReleaseEvent both ask isChosen, which compares the state's
 * active action and target with this cover's own. A click sets the state to this cover's pair or
 * clears it.
 */
#include "ui/common/VisualMappingHighlight.h"

#include "app/UIStateController.h"
#include "ui/common/ThemeColors.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace tv::ui {

bool VisualMappingHighlight::isChosen(const std::optional<model::MIDIActionType>& activeAction,
                                      const std::optional<QString>& activeTarget, model::MIDIActionType action,
                                      const std::optional<QString>& target)
{
    // With no active action, nothing is chosen. Otherwise the targets must match, and two empty
    // optionals count as equal.
    return activeAction && *activeAction == action && activeTarget == target;
}

VisualMappingHighlight::VisualMappingHighlight(QWidget& control, app::UIStateController& state,
                                               model::MIDIActionType action, std::optional<QString> target)
    : QWidget(control.parentWidget()), control_(control), state_(state), action_(action), target_(std::move(target))
{
    setCursor(Qt::PointingHandCursor);
    control_.installEventFilter(this);
    connect(&state_, &app::UIStateController::changed, this, &VisualMappingHighlight::follow);
    // Sets the initial geometry and visibility before any event arrives.
    follow();
}

bool VisualMappingHighlight::isChosen() const
{
    return isChosen(state_.activeMappingAction(), state_.activeMappingTargetID(), action_, target_);
}

bool VisualMappingHighlight::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &control_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            follow();
            break;
        default:
            break;
        }
    }
    // Control events are only observed here, never consumed.
    return QWidget::eventFilter(watched, event);
}

void VisualMappingHighlight::follow()
{
    const bool shown = state_.isVisualMappingMode() && control_.isVisible();
    // Because the cover is the control's sibling, both share parent coordinates, so the control's
    // geometry can be copied as is.
    setGeometry(control_.geometry());
    setVisible(shown);
    if (shown)
        raise();
    update();
}

void VisualMappingHighlight::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool chosen = isChosen();
    const QColor cyan = system_color::cyan();
    painter.fillRect(rect(), withAlpha(cyan, chosen ? 0.6 : 0.2));
    const double border = chosen ? 3 : 1;
    painter.setPen(QPen(cyan, border));
    // The rectangle is inset by half the pen width so the stroke stays inside; a border 3 wide is
    // inset by 1.5 on each side.
    painter.drawRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2));
}

// Accepting the press keeps it from propagating to the parent.
void VisualMappingHighlight::mousePressEvent(QMouseEvent* event) { event->accept(); }

void VisualMappingHighlight::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // A release dragged outside the cover does nothing.
    if (!rect().contains(event->position().toPoint()))
        return;
    // Clicking the chosen control clears both action and target; any other click chooses this
    // cover's pair.
    if (isChosen()) {
        state_.setActiveMappingAction(std::nullopt);
        state_.setActiveMappingTargetID(std::nullopt);
    } else {
        state_.setActiveMappingAction(action_);
        state_.setActiveMappingTargetID(target_);
    }
}

}  // namespace tv::ui
