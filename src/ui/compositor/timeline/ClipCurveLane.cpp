#include "ui/compositor/timeline/ClipCurveLane.h"

#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/timeline/ClipAnimationCurveLaneView.h"
#include "ui/compositor/timeline/ClipOpacityCurveLaneView.h"
#include "ui/compositor/timeline/ClipVolumeCurveLaneView.h"

#include <QAction>
#include <QApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {

namespace {

constexpr double kLaneCornerRadius = 4.0;
constexpr double kLaneBadgeCornerRadius = 3.0;
constexpr double kLaneBadgeDot = 6.0;
constexpr double kLaneBadgeSpacing = 3.0;
constexpr double kLaneBadgePaddingX = 4.0;
constexpr double kLaneBadgePaddingY = 2.0;
constexpr int kLaneAddIconPixels = 9;
constexpr int kLaneChevronPixels = 6;
constexpr double kLaneButtonHeight = 12.0;

QFont laneBadgeFont()
{
    QFont font(u"DejaVu Sans Mono"_s);
    font.setPixelSize(8);
    font.setBold(true);
    return font;
}

QFont laneResetFont()
{
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(8);  // 7.5 points, as near as a pixel size goes
    font.setBold(true);
    return font;
}

// The header's symbols are drawn once per colour and size, not per paint;
// kept as images, which may outlive the application object.
const QImage& cachedLaneSymbol(Symbol symbol, const QColor& color, int pixels)
{
    static QHash<QString, QImage> cache;
    const QString key = QString::number(static_cast<int>(symbol)) + u':' + color.name(QColor::HexArgb) + u':' +
                        QString::number(pixels);
    auto found = cache.find(key);
    if (found == cache.end())
        found = cache.insert(key, SymbolIcon(symbol).pixmap(color, pixels).toImage());
    return *found;
}

// The width the badge takes: dot, name, read-out and, in the animation
// lane, the chevron.
double laneBadgeWidth(const QString& name, const QString& readout, bool chevron)
{
    const QFontMetricsF metrics(laneBadgeFont());
    double width = kLaneBadgePaddingX * 2 + kLaneBadgeDot + kLaneBadgeSpacing + metrics.horizontalAdvance(name) + kLaneBadgeSpacing +
                   metrics.horizontalAdvance(readout);
    if (chevron)
        width += kLaneBadgeSpacing + kLaneChevronPixels;
    return width;
}

double laneBadgeHeight() { return QFontMetricsF(laneBadgeFont()).height() + kLaneBadgePaddingY * 2; }

}  // namespace

struct ClipCurveLane::Gesture {
    enum class Kind { surface, dot, tangent, badge, addButton, resetButton };
    Kind kind = Kind::surface;
    QPointF pressPosition;
    bool moved = false;
    QUuid keyframeID;
    // The dragged keyframe's partner, found once when the first change runs.
    std::optional<QUuid> partnerID;
    bool partnerFound = false;
    BezierTangentHandleOverlay overlay;
    TangentHandle handle = TangentHandle::out;
    std::optional<QPointF> pendingPointer;
};

// What a lane's picture shows: everything its paint reads. The picture
// lies at a whole device pixel; the lane's own fraction of a pixel is drawn
// inside it, so its edges are antialiased as they would be on the widget.
struct ClipCurveLane::Picture {
    struct Key {
        model::Layer layer;
        model::KeyframeProperty property = model::KeyframeProperty::opacity;
        double pixelsPerSecond = 0;
        double laneHeight = 0;
        QString readout;
        QPointF fraction;
        friend bool operator==(const Key&, const Key&) = default;
    };
    Key key;
    QImage image;
};

namespace {
// Wider lanes (long clips zoomed in) are painted for their exposed part only.
constexpr double kMaxPictureWidth = 2048;
}  // namespace

ClipCurveLane::ClipCurveLane(compositor::StageCompositorViewModel& viewModel, const model::Layer& layer,
                             compositor::UnfoldedCurveType curveType, double pixelsPerSecond, double laneHeight)
    : viewModel_(&viewModel), layer_(layer), curveType_(curveType), pixelsPerSecond_(pixelsPerSecond),
      laneHeight_(laneHeight), postTarget_(std::make_unique<QObject>())
{
}

ClipCurveLane::~ClipCurveLane() = default;

void ClipCurveLane::setLayer(const model::Layer& layer) { layer_ = layer; }

void ClipCurveLane::setPixelsPerSecond(double pixelsPerSecond) { pixelsPerSecond_ = pixelsPerSecond; }

void ClipCurveLane::setLaneHeight(double laneHeight) { laneHeight_ = laneHeight; }

CurveLaneScale ClipCurveLane::scale() const { return curveLaneScale(property()); }

CurveLaneGeometry ClipCurveLane::geometry() const
{
    return curveLaneGeometry(layer_, pixelsPerSecond_, laneHeight_, scale());
}

QSizeF ClipCurveLane::size() const { return {geometry().width(), laneHeight_}; }

std::vector<model::Keyframe> ClipCurveLane::keyframes() const { return layer_.keyframesForProperty(property()); }

CurveLaneHeaderLayout ClipCurveLane::headerLayout() const
{
    const CurveLaneStyle look = style();
    const double value = layer_.animatedValue(property(), viewModel_ ? viewModel_->scrubTime() : 0.0);
    const bool chevron = curveType_ == compositor::UnfoldedCurveType::animation;
    const double resetWidth = QFontMetricsF(laneResetFont()).horizontalAdvance(look.resetText);
    return curveLaneHeaderLayout(geometry().width(), laneBadgeWidth(look.badgeName, readout(value), chevron),
                                 laneBadgeHeight(), kLaneAddIconPixels, resetWidth, kLaneButtonHeight);
}

// ---- painting ----

void ClipCurveLane::paint(QPainter& painter, const QRectF& exposed) const
{
    const CurveLaneGeometry geo = geometry();
    const QRectF laneRect(0, 0, geo.width(), geo.laneHeight);
    if (!(laneRect.width() > 0) || !(laneRect.height() > 0) || !exposed.intersects(laneRect))
        return;
    // A lane at rest is drawn from its picture: repaints of the area around
    // it (a scroll, the playhead, a neighbour's drag) lay out no curve,
    // badge text or gradient again. A lane under a gesture changes each step.
    const QTransform device = painter.deviceTransform();
    if (gesture_ || !keepsPicture() || device.type() > QTransform::TxTranslate || laneRect.width() > kMaxPictureWidth) {
        picture_.reset();
        paintLane(painter, exposed);
        return;
    }
    const QPointF origin = device.map(QPointF(0, 0));
    const QPointF fraction(origin.x() - std::floor(origin.x()), origin.y() - std::floor(origin.y()));
    Picture::Key key{layer_, property(), pixelsPerSecond_, laneHeight_,
                     readout(layer_.animatedValue(property(), viewModel_ ? viewModel_->scrubTime() : 0.0)), fraction};
    if (!picture_ || !(picture_->key == key)) {
        // A lane seen once as it is now (a zoom notch, an edit) is drawn
        // directly; its picture is made when it is shown the same again.
        picture_ = std::make_unique<Picture>();
        picture_->key = std::move(key);
        paintLane(painter, exposed);
        return;
    }
    if (picture_->image.isNull()) {
        auto made = std::make_unique<Picture>();
        made->image = QImage(static_cast<int>(std::ceil(laneRect.width() + fraction.x())) + 1,
                             static_cast<int>(std::ceil(laneRect.height() + fraction.y())) + 1,
                             QImage::Format_ARGB32_Premultiplied);
        made->image.fill(Qt::transparent);
        QPainter into(&made->image);
        into.setFont(painter.font());
        into.translate(fraction);
        paintLane(into, laneRect);
        into.end();
        made->key = std::move(picture_->key);
        picture_ = std::move(made);
    }
    painter.save();
    painter.setClipRect(laneRect.intersected(exposed.adjusted(-1, -1, 1, 1)), Qt::IntersectClip);
    painter.drawImage(-fraction, picture_->image);
    painter.restore();
}

void ClipCurveLane::paintLane(QPainter& painter, const QRectF& exposed) const
{
    const CurveLaneGeometry geo = geometry();
    const QRectF laneRect(0, 0, geo.width(), geo.laneHeight);
    const CurveLaneStyle look = style();
    painter.save();
    // Round caps at the lane's ends and handles dragged past the band stay
    // inside the lane: below it lies the next lane or track.
    // Cut to the exposed part too: a lane 10^11 points wide is no clip
    // rectangle the raster engine's integers hold.
    painter.setClipRect(laneRect.intersected(exposed.adjusted(-1, -1, 1, 1)), Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // A lane millions of points wide: its background is drawn over the
    // exposed part only, with the rounded ends where they show.
    const QRectF visible = laneRect.intersected(exposed.adjusted(-kLaneCornerRadius, 0, kLaneCornerRadius, 0));
    QRectF body = visible;
    const double left = visible.left() > laneRect.left() ? visible.left() - kLaneCornerRadius * 2 : laneRect.left();
    const double right = visible.right() < laneRect.right() ? visible.right() + kLaneCornerRadius * 2 : laneRect.right();
    body.setLeft(left);
    body.setRight(right);
    QColor border = look.laneColor;
    border.setAlphaF(0.45f);
    painter.setPen(QPen(border, 1.0));
    painter.setBrush(look.background);
    painter.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), kLaneCornerRadius, kLaneCornerRadius);

    paintBackdrop(painter, laneRect, exposed);

    if (geo.hasValueBand()) {
        const double top = kCurveLaneBandInset;
        const double bottom = geo.laneHeight - kCurveLaneBandInset;
        painter.setPen(QPen(withAlpha(Qt::white, look.edgeGuideAlpha), 1.0));
        painter.drawLine(QPointF(visible.left(), top), QPointF(visible.right(), top));
        painter.drawLine(QPointF(visible.left(), bottom), QPointF(visible.right(), bottom));
        paintMiddleGuide(painter, QRectF(visible.left(), 0, visible.width(), geo.laneHeight));

        const std::vector<model::Keyframe> frames = keyframes();
        const CurvePaths paths = curvePaths(frames, staticValue(), geo, exposed.left(), exposed.right());
        QLinearGradient fill(0, 0, 0, geo.laneHeight);
        fill.setColorAt(0, withAlpha(look.laneColor, 0.35));
        fill.setColorAt(1, withAlpha(look.laneColor, 0.04));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawPath(paths.area);
        QPen stroke(look.curveStroke, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(stroke);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(paths.line);

        // Dots: a glow, the white ring and the coloured core.
        const QRectF reach = exposed.adjusted(-kCurveDotDiameter, -kCurveDotDiameter, kCurveDotDiameter,
                                              kCurveDotDiameter);
        for (const model::Keyframe& keyframe : frames) {
            const QPointF centre = dotCentre(keyframe, geo);
            if (!reach.contains(centre))
                continue;
            painter.setPen(Qt::NoPen);
            QRadialGradient glow(centre, kCurveDotDiameter / 2 + 3);
            glow.setColorAt(0.5, look.glowColor);
            glow.setColorAt(1, withAlpha(look.glowColor, 0));
            painter.setBrush(glow);
            painter.drawEllipse(centre, kCurveDotDiameter / 2 + 3, kCurveDotDiameter / 2 + 3);
            painter.setBrush(Qt::white);
            painter.drawEllipse(centre, kCurveDotDiameter / 2, kCurveDotDiameter / 2);
            painter.setBrush(look.dotColor);
            painter.drawEllipse(centre, 3.0, 3.0);
        }
        for (const BezierTangentHandleOverlay& overlay : bezierTangentOverlays(layer_.id, frames, geo)) {
            const double lo = std::min({overlay.startPoint.x(), overlay.endPoint.x(),
                                        overlay.handlePoint(TangentHandle::out).x(),
                                        overlay.handlePoint(TangentHandle::in).x()});
            const double hi = std::max({overlay.startPoint.x(), overlay.endPoint.x(),
                                        overlay.handlePoint(TangentHandle::out).x(),
                                        overlay.handlePoint(TangentHandle::in).x()});
            if (hi >= reach.left() && lo <= reach.right())
                overlay.paint(painter);
        }
    }
    const CurveLaneHeaderLayout header = headerLayout();
    if (exposed.intersects(header.badge.united(header.resetButton)))
        paintHeader(painter, header);
    painter.restore();
}

void ClipCurveLane::paintHeader(QPainter& painter, const CurveLaneHeaderLayout& header) const
{
    const CurveLaneStyle look = style();
    const double value = layer_.animatedValue(property(), viewModel_ ? viewModel_->scrubTime() : 0.0);
    const QRectF badge = header.badge;
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(Qt::black, 0.6));
    painter.drawRoundedRect(badge, kLaneBadgeCornerRadius, kLaneBadgeCornerRadius);
    double x = badge.left() + kLaneBadgePaddingX;
    painter.setBrush(look.laneColor);
    painter.drawEllipse(QRectF(x, badge.center().y() - kLaneBadgeDot / 2, kLaneBadgeDot, kLaneBadgeDot));
    x += kLaneBadgeDot + kLaneBadgeSpacing;
    const QFont font = laneBadgeFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QRectF textRow(x, badge.top(), badge.right() - x, badge.height());
    painter.drawText(textRow, Qt::AlignLeft | Qt::AlignVCenter, look.badgeName);
    x += metrics.horizontalAdvance(look.badgeName) + kLaneBadgeSpacing;
    painter.setPen(look.laneColor);
    const QString text = readout(value);
    painter.drawText(QRectF(x, badge.top(), badge.right() - x, badge.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text);
    if (curveType_ == compositor::UnfoldedCurveType::animation) {
        x += metrics.horizontalAdvance(text) + kLaneBadgeSpacing;
        painter.drawImage(QPointF(x, badge.center().y() - kLaneChevronPixels / 2.0),
                           cachedLaneSymbol(Symbol::chevronDown, withAlpha(Qt::white, 0.6), kLaneChevronPixels));
    }
    painter.drawImage(header.addButton.topLeft() +
                           QPointF(0, (header.addButton.height() - kLaneAddIconPixels) / 2.0),
                       cachedLaneSymbol(Symbol::plusCircleFill, withAlpha(Qt::white, 0.8), kLaneAddIconPixels));
    painter.setFont(laneResetFont());
    painter.setPen(withAlpha(Qt::white, 0.6));
    painter.drawText(header.resetButton, Qt::AlignCenter, look.resetText);
}

void ClipCurveLane::paintBackdrop(QPainter& /*painter*/, const QRectF& /*laneRect*/, const QRectF& /*exposed*/) const {}

void ClipCurveLane::paintMiddleGuide(QPainter& painter, const QRectF& laneRect) const
{
    const double middle = laneRect.top() + laneRect.height() / 2.0;
    painter.setPen(QPen(withAlpha(Qt::white, style().middleGuideAlpha), 1.0));
    painter.drawLine(QPointF(laneRect.left(), middle), QPointF(laneRect.right(), middle));
}

void ClipCurveLane::repaint() const
{
    if (requestRepaint_)
        requestRepaint_();
}

// ---- hit areas ----

CurveLaneHit ClipCurveLane::hitTest(QPointF point) const
{
    const CurveLaneGeometry geo = geometry();
    if (!QRectF(0, 0, geo.width(), geo.laneHeight).contains(point))
        return {};
    const CurveLaneHeaderLayout header = headerLayout();
    if (header.resetButton.contains(point))
        return {CurveLanePart::resetButton, {}, {}};
    if (header.addButton.contains(point))
        return {CurveLanePart::addButton, {}, {}};
    if (header.badge.contains(point))
        return {CurveLanePart::headerBadge, {}, {}};
    if (!geo.hasValueBand())
        return {CurveLanePart::surface, {}, {}};
    const std::vector<model::Keyframe> frames = keyframes();
    if (const auto handle = tangentHandleAt(bezierTangentOverlays(layer_.id, frames, geo), point))
        return {CurveLanePart::tangentHandle, {}, handle};
    if (const auto dot = dotAt(frames, geo, point))
        return {CurveLanePart::dot, dot, {}};
    return {CurveLanePart::surface, {}, {}};
}

QString ClipCurveLane::toolTip(QPointF point) const
{
    const CurveLaneHit hit = hitTest(point);
    switch (hit.part) {
    case CurveLanePart::addButton:
        return style().addHelp;
    case CurveLanePart::resetButton:
        return style().resetHelp;
    case CurveLanePart::dot:
        for (const model::Keyframe& keyframe : layer_.keyframes)
            if (keyframe.id == *hit.keyframeID)
                return keyframeTitle(keyframe);
        return {};
    default:
        return {};
    }
}

QString ClipCurveLane::accessibleName() const
{
    const double value = layer_.animatedValue(property(), viewModel_ ? viewModel_->scrubTime() : 0.0);
    return model::displayName(property()) + u" curve, "_s + readout(value);
}

// ---- gestures ----

bool ClipCurveLane::isDragging() const { return gesture_ && gesture_->moved; }

bool ClipCurveLane::mousePress(const CurveLanePointer& pointer, QWidget* menuParent)
{
    if (pointer.button != Qt::LeftButton)
        return false;
    cancelGesture();
    const CurveLaneHit hit = hitTest(pointer.position);
    lastPressedDot_ = hit.keyframeID;
    if (hit.part == CurveLanePart::none)
        return false;
    auto gesture = std::make_unique<Gesture>();
    gesture->pressPosition = pointer.position;
    switch (hit.part) {
    case CurveLanePart::headerBadge:
        gesture->kind = Gesture::Kind::badge;
        break;
    case CurveLanePart::addButton:
        gesture->kind = Gesture::Kind::addButton;
        break;
    case CurveLanePart::resetButton:
        gesture->kind = Gesture::Kind::resetButton;
        break;
    case CurveLanePart::tangentHandle: {
        gesture->kind = Gesture::Kind::tangent;
        const auto overlays = bezierTangentOverlays(layer_.id, keyframes(), geometry());
        gesture->overlay = overlays[hit.tangent->overlay];
        gesture->handle = hit.tangent->handle;
        break;
    }
    case CurveLanePart::dot:
        gesture->kind = Gesture::Kind::dot;
        gesture->keyframeID = *hit.keyframeID;
        break;
    default:
        gesture->kind = Gesture::Kind::surface;
        break;
    }
    gesture_ = std::move(gesture);
    if (gesture_->kind == Gesture::Kind::badge)
        badgePressed(pointer, menuParent);
    return true;
}

void ClipCurveLane::mouseMove(const CurveLanePointer& pointer)
{
    if (!gesture_)
        return;
    const QPointF travel = pointer.position - gesture_->pressPosition;
    const double distance = std::hypot(travel.x(), travel.y());
    const bool drags = gesture_->kind == Gesture::Kind::dot || gesture_->kind == Gesture::Kind::tangent;
    const double threshold = drags ? kCurveDragMinDistance : QApplication::styleHints()->startDragDistance();
    if (!gesture_->moved && distance < threshold)
        return;
    gesture_->moved = true;
    if (!drags || !geometry().hasValueBand())
        return;
    gesture_->pendingPointer = pointer.position;
    postChange();
}

void ClipCurveLane::mouseRelease(const CurveLanePointer& pointer)
{
    if (!gesture_)
        return;
    if (gesture_->moved) {
        // The last change applies now; the posted one finds nothing left.
        if (gesture_->pendingPointer)
            applyPendingChange();
        cancelGesture();
        return;
    }
    const Gesture::Kind kind = gesture_->kind;
    const QUuid keyframeID = gesture_->keyframeID;
    gesture_.reset();
    const CurveLaneHit hit = hitTest(pointer.position);
    switch (kind) {
    case Gesture::Kind::dot:
        // A press and release without movement only selects.
        if (viewModel_)
            viewModel_->setSelectedKeyframeID(keyframeID);
        break;
    case Gesture::Kind::surface:
        if (hit.part == CurveLanePart::surface) {
            const CurveLaneGeometry geo = geometry();
            if (const std::optional<double> value = geo.valueAt(pointer.position.y()))
                writeKeyframesAt(geo.timeAt(pointer.position.x()), *value);
        }
        break;
    case Gesture::Kind::addButton:
        if (hit.part == CurveLanePart::addButton)
            addKeyframeAtPlayhead();
        break;
    case Gesture::Kind::resetButton:
        if (hit.part == CurveLanePart::resetButton)
            reset();
        break;
    default:
        break;
    }
}

bool ClipCurveLane::mouseDoubleClick(const CurveLanePointer& pointer)
{
    cancelGesture();
    const CurveLaneHit hit = hitTest(pointer.position);
    const std::optional<QUuid> pressed = std::exchange(lastPressedDot_, std::nullopt);
    if (hit.part != CurveLanePart::dot || hit.keyframeID != pressed || !viewModel_)
        return false;
    for (const model::Keyframe& keyframe : layer_.keyframes) {
        if (keyframe.id != *hit.keyframeID)
            continue;
        const model::KeyframeEasing easing = toggledEasing(keyframe.easing);
        const QUuid layerID = layer_.id;
        const QUuid id = keyframe.id;
        QPointer<compositor::StageCompositorViewModel> model = viewModel_;
        model->performEdit(u"Set Keyframe Easing"_s, std::nullopt,
                           [&] { model->setEasingForKeyframe(layerID, id, easing); });
        return true;
    }
    return false;
}

void ClipCurveLane::cancelGesture()
{
    gesture_.reset();
    ++postTicket_;
    postPending_ = false;
}

void ClipCurveLane::postChange()
{
    // One pending call per gesture: later moves of the same turn only
    // replace the pointer it will read.
    if (postPending_)
        return;
    postPending_ = true;
    const quint64 ticket = postTicket_;
    QMetaObject::invokeMethod(
        postTarget_.get(),
        [this, ticket] {
            if (ticket != postTicket_)
                return;
            postPending_ = false;
            applyPendingChange();
        },
        Qt::QueuedConnection);
}

void ClipCurveLane::applyPendingChange()
{
    postPending_ = false;
    if (!gesture_ || !gesture_->pendingPointer || !viewModel_)
        return;
    const QPointF pointer = *gesture_->pendingPointer;
    gesture_->pendingPointer.reset();
    Gesture& gesture = *gesture_;
    const QUuid layerID = layer_.id;
    if (gesture.kind == Gesture::Kind::tangent) {
        const std::optional<model::KeyframeTangent> tangent = gesture.overlay.draggedTangent(gesture.handle, pointer);
        if (!tangent)
            return;
        const QUuid keyframeID = gesture.handle == TangentHandle::out ? gesture.overlay.startKeyframeID
                                                                      : gesture.overlay.endKeyframeID;
        const TangentHandle handle = gesture.handle;
        viewModel_->editLayer(layerID, [&](model::Layer& layer) { setKeyframeTangent(layer, keyframeID, handle, *tangent); });
        return;
    }
    if (gesture.kind != Gesture::Kind::dot)
        return;
    const CurveLaneGeometry geo = geometry();
    const std::optional<double> value = geo.valueAt(pointer.y());
    if (!value)
        return;
    const double time = geo.timeAt(pointer.x());
    const bool withPartner = dragsPartner();
    viewModel_->editLayer(layerID, [&](model::Layer& layer) {
        if (withPartner && !gesture.partnerFound) {
            gesture.partnerID = partnerKeyframe(layer, gesture.keyframeID);
            gesture.partnerFound = true;
        }
        moveKeyframe(layer, gesture.keyframeID, time, *value, gesture.partnerID);
    });
}

// ---- commands ----

void ClipCurveLane::writeKeyframe(model::KeyframeProperty property, double timeOffset, double value)
{
    if (!viewModel_ || !viewModel_->findLayer(layer_.id))
        return;
    viewModel_->setKeyframe(layer_.id, property, timeOffset, value);
}

void ClipCurveLane::writeKeyframesAt(double timeOffset, double value) { writeKeyframe(property(), timeOffset, value); }

void ClipCurveLane::writeKeyframesAtPlayhead(double timeOffset)
{
    const double playhead = viewModel_ ? viewModel_->scrubTime() : 0.0;
    writeKeyframe(property(), timeOffset, layer_.animatedValue(property(), playhead));
}

void ClipCurveLane::addKeyframeAtPlayhead()
{
    if (!viewModel_)
        return;
    writeKeyframesAtPlayhead(std::max(viewModel_->scrubTime() - layer_.timelineIn, 0.0));
}

void ClipCurveLane::badgePressed(const CurveLanePointer& /*pointer*/, QWidget* /*menuParent*/) {}

std::unique_ptr<QMenu> ClipCurveLane::contextMenu(QPointF point, QWidget* parent) const
{
    const CurveLaneHit hit = hitTest(point);
    if (hit.part != CurveLanePart::dot || !viewModel_)
        return nullptr;
    const auto found = std::find_if(layer_.keyframes.begin(), layer_.keyframes.end(),
                                    [&](const model::Keyframe& k) { return k.id == *hit.keyframeID; });
    if (found == layer_.keyframes.end())
        return nullptr;
    const model::Keyframe keyframe = *found;
    const QUuid layerID = layer_.id;
    QPointer<compositor::StageCompositorViewModel> model = viewModel_;

    auto menu = std::make_unique<QMenu>(parent);
    QAction* title = menu->addAction(keyframeTitle(keyframe));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setEnabled(false);
    menu->addSeparator();
    QMenu* easings = menu->addMenu(easingSubmenuTitle(keyframe.easing));
    for (const model::KeyframeEasing easing : model::kAllKeyframeEasings) {
        QAction* action = easings->addAction(model::displayName(easing));
        action->setCheckable(true);
        action->setChecked(easing == keyframe.easing);
        QObject::connect(action, &QAction::triggered, action, [model, layerID, id = keyframe.id, easing] {
            if (model)
                model->performEdit(u"Set Keyframe Easing"_s, std::nullopt,
                                   [&] { model->setEasingForKeyframe(layerID, id, easing); });
        });
    }
    if (keyframe.easing == model::KeyframeEasing::bezier) {
        // The symbol set has no ECG trace; its waveform stands for the smoothing.
        QAction* smooth = menu->addAction(SymbolIcon(Symbol::waveform).icon(Qt::white, 16), u"Smooth Tangents"_s);
        QObject::connect(smooth, &QAction::triggered, smooth, [model, layerID, id = keyframe.id] {
            if (model)
                model->performEdit(u"Smooth Keyframe"_s, std::nullopt,
                                   [&] { model->smoothKeyframeTangents(layerID, id); });
        });
    }
    menu->addSeparator();
    QAction* remove = menu->addAction(SymbolIcon(Symbol::trash).icon(system_color::red(), 16), u"Delete Keyframe"_s);
    QObject::connect(remove, &QAction::triggered, remove, [model, layerID, id = keyframe.id] {
        if (model)
            model->removeKeyframe(layerID, id);
    });
    return menu;
}

std::unique_ptr<ClipCurveLane> makeClipCurveLane(compositor::UnfoldedCurveType type,
                                                 compositor::StageCompositorViewModel& viewModel,
                                                 const model::Layer& layer, double pixelsPerSecond, double laneHeight)
{
    switch (type) {
    case compositor::UnfoldedCurveType::opacity:
        return std::make_unique<ClipOpacityCurveLaneView>(viewModel, layer, pixelsPerSecond, laneHeight);
    case compositor::UnfoldedCurveType::volume:
        return std::make_unique<ClipVolumeCurveLaneView>(viewModel, layer, pixelsPerSecond, laneHeight);
    case compositor::UnfoldedCurveType::animation:
        return std::make_unique<ClipAnimationCurveLaneView>(viewModel, layer, pixelsPerSecond, laneHeight);
    }
    return nullptr;
}

}  // namespace tv::ui
