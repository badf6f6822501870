/*
 * Builds the compositor's timeline pane as a vertical column: an optional toolbar row from the
 * factory, then a QStackedWidget holding an empty-state widget and the track area. Each
 * timelineChanged from the model reruns the choice between the two faces. Adding the first track
 * therefore flips to the track area, and removing the last flips back. The empty state takes drops
 * itself and schedules the layer's insertion at the snapped time 0 with no track, leaving it to
 * the insertion to make the first track.
 */
#include "ui/compositor/timeline/CompositorTimelineView.h"

#include "compositor/StageCompositorViewModel.h"
#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/CompositorViewState.h"
#include "ui/compositor/timeline/TimelineRules.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tv::ui::timeline {

namespace {

using namespace Qt::Literals::StringLiterals;

// The pane without tracks: what to do, an "Add Track" button, and a drop
// area that puts the first layer on a new track at time 0.
class EmptyTimelineState final : public QWidget {
public:
    EmptyTimelineState(TimelineContext context, QWidget* parent) : QWidget(parent), context_(std::move(context))
    {
        // The drop settings carry their own model pointer. It is set from the context's model so
        // that drops here land in the same composition the pane shows.
        context_.drops.model = context_.model;
        setAcceptDrops(true);
        setAccessibleName(u"No tracks in timeline"_s);
        auto* layout = new QVBoxLayout(this);
        layout->addStretch(1);
        addTrack_ = new QPushButton(u"Add Track"_s, this);
        addTrack_->setFlat(true);
        addTrack_->setCursor(Qt::PointingHandCursor);
        addTrack_->setIcon(SymbolIcon(Symbol::plusCircleFill).icon(system_color::cyan(), 11));
        addTrack_->setStyleSheet(u"QPushButton { color: %1; font-weight: 600; border: none; }"_s.arg(
            system_color::cyan().name()));
        // The spacing above the button keeps it below the symbol and the two text lines that
        // paintEvent draws around the widget's centre, since the equal stretches centre the
        // spacing and the button together.
        layout->addSpacing(60);
        layout->addWidget(addTrack_, 0, Qt::AlignHCenter);
        layout->addStretch(1);
        compositor::StageCompositorViewModel* model = context_.model;
        // The lambda captures the model pointer by value. The track the call returns is not used
        // here, because the face switch follows from timelineChanged.
        connect(addTrack_, &QPushButton::clicked, this, [model] { (void)model->addTrack(u"Track 1"_s); });
    }
    [[nodiscard]] bool isTargeted() const { return targeted_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // If the context gives no theme callback, the colours fall back to dark mode.
        const model::AppTheme theme = context_.theme ? context_.theme() : model::AppTheme::darkMode;
        p.fillRect(rect(), toQColor(model::backgroundColor(theme)));
        const QColor cyan = system_color::cyan();
        const QColor secondary = toQColor(model::secondaryTextColor(theme));
        if (targeted_) {
            p.fillRect(rect(), withAlpha(cyan, 0.12));
            QPainterPath border;
            // When a drag is over the pane, a cyan ring is drawn 16 points inside the edges with
            // 8-point corners, over a faint cyan wash.
            border.addRoundedRect(QRectF(rect()).adjusted(16, 16, -16, -16), 8, 8);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(cyan, 2));
            p.drawPath(border);
        }
        const QPointF centre = QRectF(rect()).center();
        // The 32-point symbol is rendered at the device pixel ratio and placed from 62 to 30
        // points above centre. The title is drawn from 24 to 4 points above centre and the hint
        // from 2 above to 16 below, so the three stack without overlap.
        const QPixmap symbol =
            SymbolIcon(Symbol::squareStack).pixmap(targeted_ ? cyan : withAlpha(secondary, 0.5), 32, devicePixelRatioF());
        p.drawPixmap(QRectF(centre.x() - 16, centre.y() - 62, 32, 32), symbol, QRectF(symbol.rect()));
        QFont font = this->font();
        font.setPointSizeF(13);
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.setPen(toQColor(context_.view->primaryTextColor()));
        p.drawText(QRectF(0, centre.y() - 24, width(), 20), Qt::AlignCenter, u"No tracks in timeline"_s);
        font.setPointSizeF(11);
        font.setWeight(QFont::Normal);
        p.setFont(font);
        p.setPen(targeted_ ? cyan : secondary);
        p.drawText(QRectF(0, centre.y() - 2, width(), 18), Qt::AlignCenter,
                   targeted_ ? u"Drop file to create Track 1"_s
                             : u"Drag media from the Media Browser or click \u201CAdd Track\u201D to begin."_s);
    }
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        // When acceptsDrop rejects the data, the drag is ignored, so no highlight appears and no
        // drop event follows.
        if (!acceptsDrop(*event->mimeData())) {
            event->ignore();
            return;
        }
        setTargeted(true);
        event->acceptProposedAction();
    }
    // Leaving the pane clears the highlight. setTargeted repaints only if the state changes.
    void dragLeaveEvent(QDragLeaveEvent*) override { setTargeted(false); }
    void dropEvent(QDropEvent* event) override
    {
        // The highlight is cleared before the payload is read, so it goes away even when the drop
        // is refused.
        setTargeted(false);
        std::optional<DropPayload> payload = dropPayload(*event->mimeData());
        if (!payload) {
            event->ignore();
            return;
        }
        // With no tracks, the layer's insertion makes the first one.
        const DropTarget target{.trackID = std::nullopt, .newTrack = false,
                                .time = context_.model->snapTime(std::nullopt, 0.0, kDropSnapPoints)};
        // The payload moves into the drop handling together with the target. The drop is accepted
        // here once it has been handed on.
        applyDropLater(context_.drops, std::move(*payload), target);
        event->acceptProposedAction();
    }

private:
    void setTargeted(bool targeted)
    {
        // Repeated calls with the same state return early, so a drag moving over the pane does not
        // force a repaint on every event.
        if (targeted_ == targeted)
            return;
        targeted_ = targeted;
        update();
    }

    TimelineContext context_;
    QPushButton* addTrack_ = nullptr;
    bool targeted_ = false;
};

}  // namespace

CompositorTimelineView::CompositorTimelineView(TimelineContext context, const ToolbarFactory& toolbar,
                                               QWidget* parent)
    : QWidget(parent), model_(context.model), view_(context.view)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // An empty factory, or one that returns no widget, leaves the pane without a toolbar row. The
    // zoom callback reads the pane's width when it is called, not when it is built.
    if (toolbar) {
        if (QWidget* row = toolbar(model_, [this] { zoomToFit(width()); }, this))
            layout->addWidget(row);
    }
    faces_ = new QStackedWidget(this);
    empty_ = new EmptyTimelineState(context, faces_);
    area_ = new TimelineTrackArea(std::move(context), faces_);
    faces_->addWidget(empty_);
    faces_->addWidget(area_);
    layout->addWidget(faces_, 1);
    // The face is recomputed on each timeline change. The direct call below then picks the face
    // for the state the model already has.
    connect(model_, &compositor::StageCompositorViewModel::timelineChanged, this,
            &CompositorTimelineView::showCurrentFace);
    showCurrentFace();
}

void CompositorTimelineView::zoomToFit(double width)
{
    // The header column is subtracted because the track lanes only get the width beside it. For a
    // header of width h, a pane 1000 wide fits the composition into 1000 - h.
    view_->zoomToFit(width - kHeaderColumnWidth);
}

void CompositorTimelineView::showCurrentFace()
{
    // The cast gives both branches of the conditional the type QWidget*.
    faces_->setCurrentWidget(model_->timeline().tracks.empty() ? empty_ : static_cast<QWidget*>(area_));
}

}  // namespace tv::ui::timeline
