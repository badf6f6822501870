/*
 * Shows the EQ as a graph of draggable handles over a curve, with either a graphic band-name row
 * or a parametric band table, plus an advanced switch and a reset button. Every read and write
 * goes through the Bindings callbacks. The Graph recomputes its handles from the bindings on each
 * paint and press. A drag runs through session_: change returns band writes to apply, and finish
 * returns an undo step for the cues captured when the drag began. refresh recolours captions,
 * stores colours for paintEvent and shows the parts that match the current mode.
 */
#include "ui/audio/EQInspectorView.h"

#include "audio/EQGraphGeometry.h"
#include "ui/audio/ParametricEQInspectorView.h"
#include "ui/common/ThemeColors.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace tv::ui {
namespace {

using audio::EQGraphHandle;
using audio::EQPathElement;
namespace eqgraph = audio::eqgraph;

constexpr double kHandleDiameter = 8.0;
constexpr double kGrabRadius = 8.0;  // points around a handle that grab it
constexpr int kGraphHeight = 100;

// Turns geometry path elements into a QPainterPath, one Qt call per element, in order.
QPainterPath toPath(const std::vector<EQPathElement>& elements)
{
    QPainterPath path;
    for (const EQPathElement& e : elements) {
        switch (e.kind) {
        case EQPathElement::Kind::moveTo: path.moveTo(e.to.x, e.to.y); break;
        case EQPathElement::Kind::lineTo: path.lineTo(e.to.x, e.to.y); break;
        case EQPathElement::Kind::cubicTo:
            path.cubicTo(e.control1.x, e.control1.y, e.control2.x, e.control2.y, e.to.x, e.to.y);
            break;
        case EQPathElement::Kind::close: path.closeSubpath(); break;
        }
    }
    return path;
}

}  // namespace

// The graph area: zero line, fill, curve and handles; a press on a handle
// drags it.
class EQInspectorView::Graph final : public QWidget {
public:
    explicit Graph(EQInspectorView& view) : QWidget(&view), view_(view)
    {
        setFixedHeight(kGraphHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    std::vector<EQGraphHandle> handles() const
    {
        // Handles are computed fresh from the bindings at the widget's current size, so paint,
        // press and handlePosition see the same positions. Parametric mode uses the parametric
        // bands; otherwise the graphic bands are used.
        const Bindings& b = view_.bindings_;
        if (b.isParametricEQEnabled())
            return eqgraph::parametricHandles(b.parametricEQBands(), width(), height());
        return eqgraph::graphicHandles(b.eqBands(), width(), height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double w = width();
        const double h = height();
        QPen zero(QColor(142, 142, 147, 77), 1);
        zero.setDashPattern({2, 2});
        painter.setPen(zero);
        // The dashed line across the middle marks the zero level. It is drawn even when there are
        // no handles.
        painter.drawLine(QPointF(0, h / 2), QPointF(w, h / 2));
        const std::vector<EQGraphHandle> points = handles();
        if (points.empty())
            return;
        // The fill fades from about 40 % opaque blue at the top to clear at the bottom, under a
        // 1.5 px curve.
        QLinearGradient gradient(0, 0, 0, h);
        gradient.setColorAt(0, QColor(50, 173, 230, 102));
        gradient.setColorAt(1, QColor(50, 173, 230, 0));
        painter.fillPath(toPath(eqgraph::fillPath(points, w, h)), gradient);
        painter.setPen(QPen(QColor(50, 173, 230, 153), 1.5));
        painter.drawPath(toPath(eqgraph::curvePath(points, w)));
        painter.setPen(Qt::NoPen);
        for (const EQGraphHandle& handle : points) {
            const QPointF centre(handle.point.x, handle.point.y);
            if (handle.isLit) {
                painter.setBrush(QColor(50, 173, 230, 90));
                painter.drawEllipse(centre, kHandleDiameter / 2 + 2, kHandleDiameter / 2 + 2);
            }
            painter.setBrush(handle.isLit ? system_color::cyan() : system_color::grey());
            painter.drawEllipse(centre, kHandleDiameter / 2, kHandleDiameter / 2);
        }
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        const std::vector<EQGraphHandle> points = handles();
        std::optional<size_t> nearest;
        // Takes the handle nearest the press, within kGrabRadius. Because the test is <=, a later
        // handle at the same distance wins. For example, handles 5 px and 3 px away pick the
        // second; a handle 9 px away grabs nothing.
        double best = kGrabRadius;
        for (size_t i = 0; i < points.size(); ++i) {
            const double d = std::hypot(points[i].point.x - event->position().x(),
                                        points[i].point.y - event->position().y());
            if (d <= best) {
                best = d;
                nearest = i;
            }
        }
        grabbed_ = nearest;
        if (!grabbed_)
            return;
        // The cues are captured at press time, so the undo step is registered for the cues that
        // were edited when the drag began.
        if (view_.bindings_.editedCues)
            view_.dragCues_ = view_.bindings_.editedCues();
        // The press itself already moves the grabbed handle to the cursor.
        change(event->position());
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (grabbed_)
            change(event->position());
    }

    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (!grabbed_)
            return;
        grabbed_.reset();
        const Bindings& b = view_.bindings_;
        const bool parametric = b.isParametricEQEnabled();
        // The session turns the drag into at most one undo step, based on the bands as they stand
        // now. dragCues_ is emptied either way, so the next drag starts with no cues.
        const std::optional<audio::EQDragUndoStep> step =
            view_.session_.finish(parametric, b.eqBands(), b.parametricEQBands());
        const QList<QUuid> cues = std::exchange(view_.dragCues_, {});
        // Nothing is registered without a step, an undo callback and at least one captured cue.
        if (step && b.registerDragUndo && !cues.isEmpty())
            b.registerDragUndo(*step, cues);
    }

private:
    void change(QPointF at)
    {
        const Bindings& b = view_.bindings_;
        // The session maps the cursor to new values for the grabbed handle and returns the writes.
        // Each graphic write is applied, then each parametric write. Nothing is repainted here.
        const audio::EQDragWrites writes = view_.session_.change(
            b.isParametricEQEnabled(), *grabbed_, at.x(), at.y(), width(), height(), b.eqBands(), b.parametricEQBands());
        for (const std::vector<float>& bands : writes.eqBands)
            b.setEQBands(bands);
        for (const std::vector<model::ParametricEQBand>& bands : writes.parametricBands)
            b.setParametricEQBands(bands);
    }

    EQInspectorView& view_;
    std::optional<size_t> grabbed_;
};

EQInspectorView::EQInspectorView(Bindings bindings, QWidget* parent) : QWidget(parent), bindings_(std::move(bindings))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    title_ = new QLabel(this);
    QFont titleFont = title_->font();
    titleFont.setPointSize(10);
    titleFont.setBold(true);
    title_->setFont(titleFont);
    // captions_ collects every label that refresh recolours: the title, the gain scale and the
    // band names.
    captions_ << title_;
    advanced_ = new QCheckBox(QString::fromLatin1(audio::eqinspector::kAdvancedSwitchLabel), this);
    reset_ = new QPushButton(QString::fromLatin1(audio::eqinspector::kResetButtonLabel), this);
    reset_->setFlat(true);
    reset_->setStyleSheet(QStringLiteral("QPushButton { color: rgb(50,173,230); border: none; padding-left: 4px; }"));
    header->addWidget(title_);
    header->addStretch(1);
    header->addWidget(advanced_);
    header->addWidget(reset_);
    column->addLayout(header);

    graph_ = new Graph(*this);
    column->addWidget(graph_);
    auto* scale = new QHBoxLayout;
    scale->setContentsMargins(0, 4, 0, 0);
    const auto small = [this](const QString& text) {
        auto* label = new QLabel(text, this);
        QFont font = label->font();
        font.setPointSize(8);
        label->setFont(font);
        captions_ << label;
        return label;
    };
    scale->addWidget(small(QString::fromLatin1(audio::eqinspector::kMinGainLabel)));
    scale->addStretch(1);
    scale->addWidget(small(QString::fromLatin1(audio::eqinspector::kMaxGainLabel)));
    column->addLayout(scale);

    labels_ = new QWidget(this);
    auto* labelRow = new QGridLayout(labels_);
    labelRow->setContentsMargins(0, 4, 0, 0);
    labelRow->setHorizontalSpacing(0);
    const QStringList names = audio::eqinspector::graphicBandLabels();
    for (int i = 0; i < names.size(); ++i) {
        QLabel* label = small(names.at(i));
        label->setAlignment(Qt::AlignCenter);
        labelRow->addWidget(label, 0, i);
        // Equal stretch gives each band name an equal share of the row.
        labelRow->setColumnStretch(i, 1);
    }
    column->addWidget(labels_);
    // The table reads and writes the same parametric bands as the graph.
    table_ = new ParametricEQInspectorView(
        {bindings_.parametricEQBands, bindings_.setParametricEQBands}, this);
    column->addWidget(table_);

    // clicked fires only on user clicks, so refresh's setChecked does not write back. The title
    // and panes change only at the next refresh.
    connect(advanced_, &QCheckBox::clicked, this, [this](bool on) { bindings_.setParametricEQEnabled(on); });
    connect(reset_, &QPushButton::clicked, this, [this] {
        // Applies, in order, every write that resetWrites derives from the current graphic bands.
        for (std::vector<float>& bands : audio::eqinspector::resetWrites(bindings_.eqBands()))
            bindings_.setEQBands(std::move(bands));
    });
}

EQInspectorView::~EQInspectorView() = default;

QWidget* EQInspectorView::graph() const { return graph_; }

QPointF EQInspectorView::handlePosition(size_t index) const
{
    const std::vector<EQGraphHandle> points = graph_->handles();
    // An index past the last handle gives (0, 0). Positions are in the graph's coordinates.
    if (index >= points.size())
        return {};
    return {points[index].point.x, points[index].point.y};
}

void EQInspectorView::refresh(model::AppTheme theme, double brightness)
{
    const bool parametric = bindings_.isParametricEQEnabled();
    const QColor caption = toQColor(model::secondaryTextColor(theme, brightness));
    for (QLabel* label : std::as_const(captions_)) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, caption);
        label->setPalette(palette);
    }
    panel_ = toQColor(model::panelColor(theme, brightness));
    // Kept for paintEvent, which draws the card behind the view.
    border_ = dividerColor(theme, brightness);
    const QString title = audio::eqinspector::title(parametric);
    if (title_->text() != title)
        title_->setText(title);
    {
        // Signals are blocked, so setting the switch from the bindings notifies no listener.
        const QSignalBlocker blocker(advanced_);
        advanced_->setChecked(parametric);
    }
    reset_->setVisible(audio::eqinspector::showsResetButton(parametric));
    // Graphic mode shows the band names and parametric mode shows the table. The table is
    // refreshed only while it is shown.
    labels_->setVisible(!parametric);
    table_->setVisible(parametric);
    if (parametric)
        table_->refresh(theme, brightness);
    graph_->update();
    update();
}

void EQInspectorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Inset by half a pixel, so the 1 px border lies inside the widget and is not clipped at its
    // edges.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(path, panel_);
    painter.setPen(QPen(border_, 1));
    painter.drawPath(path);
}

}  // namespace tv::ui
