#include "ui/compositor/timeline/TimelineTrackArea.h"

#include "audio/AudioWaveformLoader.h"
#include "compositor/StageCompositorViewModel.h"
#include "model/CompositionTimeline.h"
#include "ui/common/MenuText.h"
#include "ui/common/MediaThumbnailLoader.h"
#include "ui/compositor/timeline/ClipCurveLane.h"
#include "ui/compositor/timeline/LaneTilePool.h"
#include "ui/compositor/timeline/TimelineAccessible.h"
#include "ui/compositor/timeline/TimelinePaint.h"
#include "ui/common/OutputIdentificationColor.h"
#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/CompositorViewState.h"
#include "ui/compositor/timeline/TimelineRules.h"
#include "ui/compositor/timeline/TimelineTrackHeader.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegion>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace tv::ui::timeline {

namespace {

using namespace Qt::Literals::StringLiterals;
using compositor::StageCompositorViewModel;
using compositor::UnfoldedCurveType;
using model::MediaType;

constexpr double kLanesLeft = kHeaderColumnWidth + kColumnDivider;  // viewport x of time 0 unscrolled
constexpr double kDotSize = 8.0;
constexpr double kDotSpacing = 2.5;
constexpr double kThumbSize = 22.0;
constexpr double kTailThumbMinWidth = 110.0;
constexpr double kPaintMargin = 24.0;  // drawn beyond the exposed edge so clipped corners stay hidden
constexpr double kWheelNotchFactor = 1.1;
constexpr double kFlagFontPoints = 8.0;
constexpr double kClipOutlineReach = 3.0;  // the outline's pen and antialiasing beyond the bar
constexpr double kMaxClipPictureWidth = 2048.0;
constexpr std::size_t kMaxClipPictures = 512;
constexpr int kTileWidth = 512;
constexpr int kTileHeight = 256;
constexpr double kMaxLaneTiles = 48;  // 24 MB at one pixel per point

// Kept pictures are opaque: laid onto either 32-bit format they are copied
// as they are, and what is drawn onto them blends as it would onto either.
constexpr QImage::Format kPictureFormat = QImage::Format_ARGB32_Premultiplied;
// The lane tiles are opaque too, and have no alpha channel: the raster
// engine copies them into the view row by row, where an image with one is
// blended, and a blend of more than 64 rows waits for Qt's thread pool.
constexpr QImage::Format kTileFormat = QImage::Format_RGB32;

// Whether a paint lands in an image the kept pictures can be laid into
// pixel for pixel: 32-bit, with whole device pixels per point.
bool laysPictures(const QPainter& p, qreal ratio)
{
    const QPaintEngine* engine = p.paintEngine();
    const QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image || ratio != std::floor(ratio) || ratio < 1 ||
        p.deviceTransform().type() > QTransform::TxTranslate)
        return false;
    const QImage::Format format = static_cast<const QImage*>(device)->format();
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

bool isWhole(double value)
{
    return value == std::floor(value);
}

enum ThemeRole { kBackgroundRole, kPanelRole, kSecondaryRole };

QColor fromRgba(const model::RgbaColor& color)
{
    return toQColor(color);
}

QColor withA(QColor color, double a)
{
    return withAlpha(std::move(color), a);
}

Symbol mediaSymbol(MediaType type)
{
    switch (type) {
    case MediaType::audio: return Symbol::waveform;
    case MediaType::image: return Symbol::photo;
    case MediaType::ndiInput: return Symbol::network;
    case MediaType::lowerThird: return Symbol::document;
    case MediaType::captureDevice: return Symbol::video;
    case MediaType::syphonInput: return Symbol::radioWaves;
    case MediaType::generator: return Symbol::sparkles;
    default: return Symbol::film;
    }
}

struct CurveDot {
    UnfoldedCurveType type;
    QColor color;
    QColor glow;
    const char* availableHelp;
    const char* unavailableHelp;
};
const CurveDot kCurveDots[3] = {
    {UnfoldedCurveType::opacity, QColor::fromRgbF(1.0F, 0.22F, 0.22F), Qt::red,
     "Toggle Opacity Bezier Curve Track (Red)", "Opacity track unavailable for audio files"},
    {UnfoldedCurveType::volume, QColor::fromRgbF(0.18F, 0.88F, 0.35F), Qt::green,
     "Toggle Volume Bezier Curve Track (Green)", "Volume track unavailable for still images"},
    {UnfoldedCurveType::animation, QColor::fromRgbF(0.15F, 0.78F, 1.0F), Qt::cyan,
     "Toggle Animation Keyframe Track (Blue)", "Animation keyframes unavailable for audio files"},
};

// Where the parts of a clip bar lie, in the coordinates of `bar`.
struct ClipGeometry {
    QRectF bar;
    QRectF trimIn;
    QRectF trimOut;
    QRectF dots[3];
    QRectF headThumb;
    QRectF title;
    std::optional<QRectF> tailThumb;
};

ClipGeometry clipGeometry(const QRectF& bar, bool locked, bool tailThumbnail)
{
    ClipGeometry g;
    g.bar = bar;
    const double handle = locked ? 0.0 : kTrimHandleWidth;
    g.trimIn = QRectF(bar.left(), bar.top(), handle, bar.height());
    g.trimOut = QRectF(bar.right() - handle, bar.top(), handle, bar.height());
    double x = bar.left() + handle + 4 + 2;
    const double column = 3 * kDotSize + 2 * kDotSpacing;
    const double top = bar.center().y() - column / 2;
    for (int i = 0; i < 3; ++i)
        g.dots[i] = QRectF(x, top + i * (kDotSize + kDotSpacing), kDotSize, kDotSize);
    x += kDotSize + 5;
    g.headThumb = QRectF(x, bar.center().y() - kThumbSize / 2, kThumbSize, kThumbSize);
    x += kThumbSize + 5;
    double right = bar.right() - handle - 4;
    if (tailThumbnail) {
        g.tailThumb = QRectF(right - 2 - kThumbSize, bar.center().y() - kThumbSize / 2, kThumbSize, kThumbSize);
        right = g.tailThumb->left() - 2;
    }
    g.title = QRectF(x, bar.top(), std::max(right - x, 0.0), bar.height());
    return g;
}

bool curveAvailable(UnfoldedCurveType type, const model::Layer& layer)
{
    return type == UnfoldedCurveType::volume ? layer.hasAudio() : layer.hasVisual();
}

double baseLaneHeight(const StageCompositorViewModel& model)
{
    return compositor::trackHeightPoints(model.trackHeight());
}

double barHeight(const StageCompositorViewModel& model)
{
    return std::max(baseLaneHeight(model) - 10.0, 24.0);
}

QString upperID(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

}  // namespace

struct TimelineTrackArea::Gesture {
    enum class Kind { scrub, marker, marqueePending, marquee, clipPending, clipMove, trimIn, trimOut, dot };
    Kind kind = Kind::scrub;
    QPointF pressViewport;
    QPointF pressContent;
    QUuid layerID;
    model::Layer layer;  // as it was when the gesture began
    bool locked = false;
    double offsetX = 0;  // points
    double offsetY = 0;
    double liveSnappedIn = 0;
    double trimOffset = 0;
    UnfoldedCurveType dot = UnfoldedCurveType::opacity;
    QUuid markerID;
};

TimelineTrackArea::TimelineTrackArea(TimelineContext context, QWidget* parent)
    : QAbstractScrollArea(parent), context_(std::move(context)), model_(context_.model)
{
    context_.drops.model = model_;
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(true);
    viewport()->setAcceptDrops(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
    setAccessibleName(u"Compositor Timeline"_s);
    // Clips are painted: assistive technology reads them through this face.
    static const bool accessibleFaceInstalled = [] {
        QAccessible::installFactory(&TimelineAccessible::factory);
        return true;
    }();
    (void)accessibleFaceInstalled;
    // What each change makes stale: the rows and headers follow the
    // composition; a zoom moves only x, which the paint reads from time; a
    // selection or the playhead is only drawn.
    for (auto signal : {&StageCompositorViewModel::timelineChanged, &StageCompositorViewModel::trackHeightChanged,
                        &StageCompositorViewModel::unfoldedCurvesChanged, &StageCompositorViewModel::objectWillChange})
        connect(model_, signal, this, [this] { scheduleRefresh(Stale::rows); });
    connect(model_, &StageCompositorViewModel::pixelsPerSecondChanged, this, [this] { scheduleRefresh(Stale::zoom); });
    for (auto signal : {&StageCompositorViewModel::selectedLayerIDChanged, &StageCompositorViewModel::selectedLayerIDsChanged})
        connect(model_, signal, this, [this] { scheduleRefresh(Stale::picture); });
    // The playhead is drawn over the lanes: only open curve lanes read it.
    connect(model_, &StageCompositorViewModel::scrubTimeChanged, this,
            [this] { scheduleRefresh(Stale::picture, !lanes_.empty()); });
    relayout();
}

TimelineTrackArea::~TimelineTrackArea() = default;

void TimelineTrackArea::syncLanes()
{
    std::map<std::pair<QUuid, int>, std::unique_ptr<ClipCurveLane>> kept;
    // Only the layers with open lanes: the model keeps them by id.
    for (const auto& [layerID, types] : model_->unfoldedCurves()) {
        const model::Layer* found = model_->findLayer(layerID);
        if (!found)
            continue;
        const model::Layer& layer = *found;
        {
            for (const UnfoldedCurveType type : types) {
                if (!compositor::curveAppliesTo(type, layer))
                    continue;
                const std::pair<QUuid, int> key{layer.id, int(type)};
                auto found = lanes_.find(key);
                std::unique_ptr<ClipCurveLane> lane;
                if (found != lanes_.end()) {
                    lane = std::move(found->second);
                    lane->setLayer(layer);
                    lane->setPixelsPerSecond(pps());
                } else {
                    lane = makeClipCurveLane(type, *model_, layer, pps(), kCurveLaneHeight);
                    lane->setRepaintRequest([this] {
                        lanesChanged();
                        viewport()->update();
                    });
                }
                kept.emplace(key, std::move(lane));
            }
        }
    }
    for (auto& [key, lane] : lanes_) {
        if (lane && lane.get() == laneGesture_) {
            lane->cancelGesture();
            laneGesture_ = nullptr;
        }
    }
    lanes_ = std::move(kept);
}

qsizetype TimelineTrackArea::openLaneCount(const QUuid& layerID) const
{
    const auto& curves = model_->unfoldedCurves();
    const auto found = curves.find(layerID);
    return found == curves.end() ? 0 : static_cast<qsizetype>(found->second.size());
}

std::vector<TimelineTrackArea::OpenLane> TimelineTrackArea::openLanes(const QUuid& layerID) const
{
    std::vector<OpenLane> open;
    const QRectF bar = clipBarRect(layerID);
    double y = bar.bottom() + kCurveLaneSpacing;
    // Opacity, volume, animation: the order of the curve types.
    for (const UnfoldedCurveType type : {UnfoldedCurveType::opacity, UnfoldedCurveType::volume, UnfoldedCurveType::animation}) {
        const auto found = lanes_.find({layerID, int(type)});
        if (found == lanes_.end())
            continue;
        open.push_back({found->second.get(), QRectF(QPointF(bar.left(), y), found->second->size())});
        y += kCurveLaneHeight + kCurveLaneSpacing;
    }
    return open;
}

std::optional<TimelineTrackArea::OpenLane> TimelineTrackArea::laneAt(QPointF viewportPoint) const
{
    QUuid layerID;
    if (clipPartAt(viewportPoint, &layerID) != ClipPart::curveLane)
        return std::nullopt;
    const QPointF c = contentPoint(viewportPoint);
    for (const OpenLane& lane : openLanes(layerID)) {
        if (lane.rect.contains(c))
            return lane;
    }
    return std::nullopt;
}

double TimelineTrackArea::pps() const
{
    return std::max(model_->pixelsPerSecond(), 1.0);
}

void TimelineTrackArea::scheduleRefresh(Stale stale, bool lanesShow)
{
    if (lanesShow)
        lanesChanged();
    stale_ = std::max(stale_, stale);
    if (refreshPending_)
        return;
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (refreshPending_)
            refreshNow();
    });
}

void TimelineTrackArea::ensureCurrent()
{
    if (rowTops_.size() != model_->timeline().tracks.size())
        stale_ = Stale::rows;
    applyStale();
}

void TimelineTrackArea::applyStale()
{
    const Stale stale = std::exchange(stale_, Stale::none);
    refreshPending_ = false;
    if (stale == Stale::rows) {
        relayout();
    } else if (stale == Stale::zoom) {
        contentWidth_ = timelineContentWidth(displayedDuration_, pps());
        for (auto& [key, lane] : lanes_)
            lane->setPixelsPerSecond(pps());
        updateScrollBars();
    }
}

void TimelineTrackArea::refreshNow()
{
    ensureCurrent();
    viewport()->update();
}

void TimelineTrackArea::relayout()
{
    lanesChanged();
    stale_ = Stale::none;
    refreshPending_ = false;
    const model::CompositionTimeline& timeline = model_->timeline();
    displayedDuration_ = displayedDuration(timeline.duration());
    contentWidth_ = timelineContentWidth(displayedDuration_, pps());
    rowTops_.clear();
    rowHeights_.clear();
    double y = kRulerHeight;
    for (const model::CompositionTrack& track : timeline.tracks) {
        const double height = context_.view->trackLaneHeight(track);
        rowTops_.push_back(y);
        rowHeights_.push_back(height);
        y += height + kRowDivider;
    }
    contentHeight_ = y;
    syncLanes();
    updateScrollBars();
    syncHeaders();
}

void TimelineTrackArea::updateScrollBars()
{
    const double lanesWidth = std::max(viewport()->width() - kLanesLeft, 0.0);
    horizontalScrollBar()->setRange(0, static_cast<int>(std::clamp(contentWidth_ - lanesWidth, 0.0, kMaxContentWidth)));
    horizontalScrollBar()->setPageStep(static_cast<int>(lanesWidth));
    horizontalScrollBar()->setSingleStep(20);
    const double total = contentHeight_ + kBottomDropZoneMinHeight;
    verticalScrollBar()->setRange(0, static_cast<int>(std::max(total - viewport()->height(), 0.0)));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(20);
}

void TimelineTrackArea::syncHeaders()
{
    const auto& tracks = model_->timeline().tracks;
    if (rowTops_.size() != tracks.size())
        return;  // the next layout brings them
    while (headers_.size() < tracks.size()) {
        TimelineTrackHeader::Shared shared;
        shared.model = model_;
        shared.view = context_.view;
        shared.draggedTrack = [this] { return draggedTrack_; };
        shared.setDraggedTrack = [this](std::optional<QUuid> id) {
            draggedTrack_ = id;
            for (TimelineTrackHeader* h : headers_)
                h->update();
        };
        shared.secondaryText = [this] { return themeColor(kSecondaryRole); };
        shared.execDrag = context_.execDrag;
        auto* header = new TimelineTrackHeader(std::move(shared), viewport());
        headers_.push_back(header);
    }
    while (headers_.size() > tracks.size()) {
        TimelineTrackHeader* header = headers_.back();
        headers_.pop_back();
        header->hide();
        header->deleteLater();
    }
    const int scrollY = verticalScrollBar()->value();
    for (size_t i = 0; i < tracks.size(); ++i) {
        TimelineTrackHeader* header = headers_[i];
        header->showTrack(static_cast<qsizetype>(i), accentColor(static_cast<qsizetype>(i)));
        header->setGeometry(0, static_cast<int>(rowTops_[i]) - scrollY, static_cast<int>(kHeaderColumnWidth),
                            static_cast<int>(rowHeights_[i]));
        header->show();
    }
}

double TimelineTrackArea::rowTop(qsizetype track) const
{
    return track >= 0 && track < static_cast<qsizetype>(rowTops_.size()) ? rowTops_[static_cast<size_t>(track)]
                                                                         : contentHeight_;
}

QRectF TimelineTrackArea::laneRect(qsizetype track) const
{
    if (track < 0 || track >= static_cast<qsizetype>(rowTops_.size()) ||
        track >= static_cast<qsizetype>(rowHeights_.size()))
        return {};
    const auto i = static_cast<size_t>(track);
    return QRectF(0, rowTops_[i], contentWidth_, rowHeights_[i]);
}

TimelineTrackHeader* TimelineTrackArea::header(qsizetype track) const
{
    return track >= 0 && track < static_cast<qsizetype>(headers_.size()) ? headers_[static_cast<size_t>(track)]
                                                                         : nullptr;
}

QColor TimelineTrackArea::accentColor(qsizetype track) const
{
    const model::CompositionTrack& t = model_->timeline().tracks[static_cast<size_t>(track)];
    if (t.color != model::CueColor::none)
        return fromRgba(model::color(t.color));
    return outputIdentificationColor(track);
}

QColor TimelineTrackArea::themeColor(int role) const
{
    const model::AppTheme theme = context_.theme ? context_.theme() : model::AppTheme::darkMode;
    switch (role) {
    case kBackgroundRole: return fromRgba(model::backgroundColor(theme));
    case kPanelRole: return fromRgba(model::panelColor(theme));
    default: return fromRgba(model::secondaryTextColor(theme));
    }
}

QPointF TimelineTrackArea::contentPoint(QPointF p) const
{
    return {p.x() - kLanesLeft + horizontalScrollBar()->value(), p.y() + verticalScrollBar()->value()};
}

QPointF TimelineTrackArea::viewportPoint(QPointF c) const
{
    return {c.x() + kLanesLeft - horizontalScrollBar()->value(), c.y() - verticalScrollBar()->value()};
}

std::optional<qsizetype> TimelineTrackArea::rowAt(double contentY) const
{
    if (contentY < kRulerHeight || contentY >= contentHeight_)
        return std::nullopt;
    const auto it = std::upper_bound(rowTops_.begin(), rowTops_.end(), contentY);
    if (it == rowTops_.begin())
        return std::nullopt;
    return static_cast<qsizetype>(it - rowTops_.begin()) - 1;
}

QRectF TimelineTrackArea::bottomZoneRect() const
{
    const double top = contentHeight_ - verticalScrollBar()->value();
    return {0, top, double(viewport()->width()), std::max(kBottomDropZoneMinHeight, viewport()->height() - top)};
}

QRectF TimelineTrackArea::clipBarRect(const QUuid& layerID) const
{
    const auto& tracks = model_->timeline().tracks;
    for (size_t t = 0; t < tracks.size(); ++t) {
        for (const model::Layer& layer : tracks[t].layers) {
            if (layer.id == layerID)
                return barRect(t, layer);
        }
    }
    return {};
}

QRectF TimelineTrackArea::barRect(std::size_t track, const model::Layer& layer) const
{
    double in = layer.timelineIn;
    double out = layer.timelineOut;
    double dx = 0;
    double dy = 0;
    if (gesture_ && gesture_->layerID == layer.id) {
        if (gesture_->kind == Gesture::Kind::clipMove) {
            dx = gesture_->offsetX;
            dy = gesture_->offsetY;
        } else if (gesture_->kind == Gesture::Kind::trimIn) {
            in = trimInProposal(layer, gesture_->trimOffset, pps());
            if (model_->isSnappingEnabled())
                in = model_->snapTime(layer.id, in, kTrimSnapPoints);
        } else if (gesture_->kind == Gesture::Kind::trimOut) {
            out = trimOutProposal(layer, gesture_->trimOffset, pps());
            if (model_->isSnappingEnabled())
                out = model_->snapTrimOut(layer, out, kTrimSnapPoints);
        }
    }
    const double top = track < rowTops_.size() ? rowTops_[track] : contentHeight_;
    return {in * pps() + dx, top + kClipTopInset + dy, clipBarWidth(in, out, pps()), barHeight(*model_)};
}

ClipPart TimelineTrackArea::clipPartAt(QPointF viewportPoint, QUuid* layerID) const
{
    const QPointF c = contentPoint(viewportPoint);
    if (viewportPoint.x() < kLanesLeft)
        return ClipPart::none;
    const std::optional<qsizetype> row = rowAt(c.y());
    if (!row)
        return ClipPart::none;
    const model::CompositionTrack& track = model_->timeline().tracks[static_cast<size_t>(*row)];
    // Later clips draw above earlier ones: the last hit wins.
    for (auto it = track.layers.end(); it != track.layers.begin();) {
        --it;
        const model::Layer& layer = *it;
        const QRectF bar = barRect(static_cast<std::size_t>(*row), layer);
        const bool locked = track.isLocked || layer.isLocked;
        const double shown = std::max(layer.timelineOut - layer.timelineIn, kShortestClip);
        const bool tail = bar.width() >= kTailThumbMinWidth &&
                          (layer.source.mediaType == MediaType::video || layer.source.mediaType == MediaType::image);
        (void)shown;
        if (bar.contains(c)) {
            if (layerID)
                *layerID = layer.id;
            const ClipGeometry g = clipGeometry(bar, locked, tail);
            for (int i = 0; i < 3; ++i) {
                if (curveAvailable(kCurveDots[i].type, layer) && g.dots[i].adjusted(-1, -1, 1, 1).contains(c))
                    return static_cast<ClipPart>(int(ClipPart::opacityDot) + i);
            }
            if (!locked && g.trimIn.contains(c))
                return ClipPart::trimIn;
            if (!locked && g.trimOut.contains(c))
                return ClipPart::trimOut;
            return ClipPart::body;
        }
        const qsizetype lanes = openLaneCount(layer.id);
        const QRectF lanesRect(bar.left(), bar.bottom() + kCurveLaneSpacing, bar.width(),
                               lanes * (kCurveLaneHeight + kCurveLaneSpacing));
        if (lanes > 0 && lanesRect.contains(c)) {
            if (layerID)
                *layerID = layer.id;
            return ClipPart::curveLane;
        }
    }
    return ClipPart::none;
}

QRectF TimelineTrackArea::markerFlagRect(qsizetype index) const
{
    const model::CompositionMarker& marker = model_->timeline().markers[static_cast<size_t>(index)];
    QFont font = this->font();
    font.setPointSizeF(kFlagFontPoints);
    font.setBold(true);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(marker.name);
    const double height = 2 + std::max(QFontMetricsF(font).height(), 8.0) + 2;
    return {marker.time * pps(), 1, 4 + 8 + 2 + textWidth + 4, height};
}

std::optional<QUuid> TimelineTrackArea::markerAt(QPointF viewportPoint) const
{
    if (viewportPoint.x() < kLanesLeft)
        return std::nullopt;
    const QPointF c = contentPoint(viewportPoint);
    const auto& markers = model_->timeline().markers;
    // Later flags draw above earlier ones.
    for (qsizetype i = static_cast<qsizetype>(markers.size()) - 1; i >= 0; --i) {
        if (markerFlagRect(i).contains(c))
            return markers[static_cast<size_t>(i)].id;
    }
    return std::nullopt;
}

// ---- painting ----

// The lanes in tiles of content, each painted as the lanes were at one
// generation of what they show. Lanes seen once as they are (a zoom notch,
// an edit) are drawn directly; a large paint that shows them the same again
// makes the tiles it covers, and a small one (a strip scrolled in) uses
// the tiles made. A tile is painted as far as it has shown: a page scroll
// paints the rows it reaches only, and a later scroll the rest.
struct TimelineTrackArea::LaneTiles {
    struct Tile {
        QImage image;
        QRegion painted;  // tile points
    };
    struct Key {
        quint64 generation = 0;
        double pixelsPerSecond = 0;
        QRgb backdrop = 0;
        QRgb divider = 0;
        QRgb secondary = 0;
        QString font;
        qreal ratio = 0;
        friend bool operator==(const Key&, const Key&) = default;
    };
    Key key;
    bool seen = false;  // a large paint showed the lanes as they are now
    std::map<std::pair<qint64, qint64>, Tile> tiles;
};

// The bottom drop zone as last painted over the background.
struct TimelineTrackArea::ZonePicture {
    struct Key {
        QSizeF size;
        bool targeted = false;
        QRgb backdrop = 0;
        QRgb divider = 0;
        QRgb secondary = 0;
        QString font;
        qsizetype tracks = 0;
        qreal ratio = 0;
        friend bool operator==(const Key&, const Key&) = default;
    };
    Key key;
    QImage image;
};

struct TimelineTrackArea::Painter {
    TimelineTrackArea& area;
    QPainter& p;
    QRectF exposed;  // viewport coordinates
    double scrollX;
    double scrollY;
    double pps;
    QColor divider;
    QColor secondary;
    qreal ratio;
    QColor backdrop;  // the background the area is filled with first
    // False on the paint after a zoom: no clip picture holds, and none is kept.
    bool keepPictures = true;
    // What lanes() draws: the rows with their clip bars, the curve lanes open under clips.
    bool bars = true;
    bool curves = true;

    [[nodiscard]] double vx(double contentX) const { return contentX + kLanesLeft - scrollX; }
    [[nodiscard]] double vy(double contentY) const { return contentY - scrollY; }
    [[nodiscard]] QRectF toViewport(const QRectF& r) const { return r.translated(kLanesLeft - scrollX, -scrollY); }
    // The part of a long rectangle that can show: drawing coordinates stay small.
    [[nodiscard]] QRectF clampToExposed(const QRectF& r) const
    {
        const double left = std::max(r.left(), exposed.left() - kPaintMargin);
        const double right = std::min(r.right(), exposed.right() + kPaintMargin);
        return {left, r.top(), std::max(right - left, 0.0), r.height()};
    }
    [[nodiscard]] double exposedFromContentX() const { return exposed.left() - kLanesLeft + scrollX; }
    [[nodiscard]] double exposedToContentX() const { return exposed.right() - kLanesLeft + scrollX; }

    void ruler();
    void markerFlags();
    void lanes();
    void clip(std::size_t track, const model::Layer& layer, const QColor& accent, bool locked);
    // The bar with its content and outline, drawn, or from its picture.
    void clipBar(const model::Layer& layer, const QRectF& bar, const QColor& accent, bool locked, double shownIn,
                 double shownOut);
    void clipBarFromPicture(const model::Layer& layer, const QRectF& bar, const QColor& accent, bool locked,
                            double shownIn, double shownOut);
    // The frame thumbnail's image as the paint would draw it; -1: none yet.
    [[nodiscard]] qint64 thumbnailKey(const model::Layer& layer, double timeOffset) const;
    void clipContent(const model::Layer& layer, const ClipGeometry& g, double shownIn, double shownOut, bool locked);
    void thumbnail(const model::Layer& layer, const QRectF& rect, double timeOffset);
    void waveform(const model::Layer& layer, const QRectF& bar);
    void playhead();
    void marquee();
    void titleRow();
    void bottomZone();
    void zoneContent(const QRectF& zone);
};

void TimelineTrackArea::Painter::ruler()
{
    const QRectF strip(kLanesLeft, vy(0), exposed.right() - kLanesLeft, kRulerHeight);
    if (!strip.intersects(exposed))
        return;
    p.fillRect(strip, QColor(0, 0, 0, 71));
    const RulerIntervals intervals = rulerIntervals(pps);
    // Labels reach right of their tick: a label whose tick lies left of the
    // exposed edge may still show.
    const double from = (exposedFromContentX() - 80) / pps;
    const double to = exposedToContentX() / pps;
    const double duration = area.displayedDuration_;
    const QColor minorColor = withA(divider, 0.5);
    for (const double t : tickTimes(intervals.minor, duration, from, to))
        p.fillRect(QRectF(vx(t * pps), vy(22), 1, 4), minorColor);
    QFont font = area.font();
    font.setPointSizeF(9);
    font.setWeight(QFont::DemiBold);
    font.setStyleHint(QFont::Monospace);
    font.setFamily(u"monospace"_s);
    p.setFont(font);
    const QFontMetricsF metrics(font);
    p.setPen(secondary);
    for (const double t : tickTimes(intervals.major, duration, from, to)) {
        const double x = vx(t * pps);
        p.drawText(QPointF(x, vy(2) + metrics.ascent()), rulerLabel(t, pps));
        p.fillRect(QRectF(x, vy(2) + metrics.height() + 1, 1, 8), divider);
    }
    markerFlags();
}

void TimelineTrackArea::Painter::markerFlags()
{
    const auto& markers = area.model_->timeline().markers;
    QFont font = area.font();
    font.setPointSizeF(kFlagFontPoints);
    font.setBold(true);
    p.setFont(font);
    const QFontMetricsF metrics(font);
    for (qsizetype i = 0; i < static_cast<qsizetype>(markers.size()); ++i) {
        const model::CompositionMarker& marker = markers[static_cast<size_t>(i)];
        const QRectF flag = toViewport(area.markerFlagRect(i));
        if (!flag.intersects(exposed))
            continue;
        QColor color = fromRgba(model::color(marker.color));
        if (marker.color == model::CueColor::none)
            color = system_color::cyan();
        QPainterPath shape;
        shape.addRoundedRect(flag, 3, 3);
        p.fillPath(shape, withA(color, 0.65));
        p.setPen(QPen(QColor(255, 255, 255, 153), 1));
        p.drawPath(shape);
        // The flag symbol: a pennant in the marker colour.
        QPainterPath pennant;
        const QPointF at(flag.left() + 4, flag.center().y() - 4);
        pennant.moveTo(at);
        pennant.lineTo(at + QPointF(7, 2));
        pennant.lineTo(at + QPointF(1.5, 4.5));
        pennant.lineTo(at + QPointF(1.5, 8));
        pennant.lineTo(at + QPointF(0, 8));
        pennant.closeSubpath();
        p.fillPath(pennant, color);
        p.setPen(Qt::white);
        p.drawText(QPointF(flag.left() + 4 + 8 + 2, flag.center().y() - metrics.height() / 2 + metrics.ascent()),
                   marker.name);
    }
}

void TimelineTrackArea::Painter::lanes()
{
    const model::CompositionTimeline& timeline = area.model_->timeline();
    const double left = kLanesLeft;
    const double right = exposed.right();
    const QPair<double, double> span{exposed.top() + scrollY, exposed.bottom() + scrollY};
    const auto first = std::upper_bound(area.rowTops_.begin(), area.rowTops_.end(), span.first);
    size_t row = first == area.rowTops_.begin() ? 0 : static_cast<size_t>(first - area.rowTops_.begin()) - 1;
    struct Dragged {
        std::size_t track;
        const model::Layer* layer;
        QColor accent;
        bool locked;
    };
    std::optional<Dragged> dragged;
    for (; row < timeline.tracks.size() && area.rowTops_[row] <= span.second; ++row) {
        const model::CompositionTrack& track = timeline.tracks[row];
        const QColor accent = area.accentColor(static_cast<qsizetype>(row));
        const QRectF lane(left, vy(area.rowTops_[row]), right - left, area.rowHeights_[row]);
        const bool targeted = area.dropRow_ && *area.dropRow_ == static_cast<qsizetype>(row);
        QColor background = withA(accent, 0.06);
        if (targeted)
            background = withA(system_color::cyan(), 0.18);
        else if (track.isMuted)
            background = QColor(0, 0, 0, 89);
        if (bars) {
            // Laid over the background once: an opaque fill is a plain store.
            fillInBands(p, lane, area.overBackground(background, backdrop));
            p.fillRect(QRectF(0, lane.bottom(), right, kRowDivider), divider);
        }
        for (const model::Layer& layer : track.layers) {
            const bool locked = track.isLocked || layer.isLocked;
            if (area.gesture_ && area.gesture_->kind == Gesture::Kind::clipMove && area.gesture_->layerID == layer.id) {
                dragged = Dragged{row, &layer, accent, locked};
                continue;
            }
            clip(row, layer, accent, locked);
        }
        if (targeted && bars) {
            QPainterPath outline;
            outline.addRoundedRect(lane.adjusted(1, 1, -1, -1), 4, 4);
            p.setPen(QPen(system_color::cyan(), 2));
            p.drawPath(outline);
        }
    }
    // The dragged clip draws over its neighbours and over other rows.
    if (dragged)
        clip(dragged->track, *dragged->layer, dragged->accent, dragged->locked);
}

void TimelineTrackArea::Painter::clip(std::size_t track, const model::Layer& layer, const QColor& accent, bool locked)
{
    const QRectF content = area.barRect(track, layer);
    const QRectF bar = toViewport(content);
    // The lanes lie under the bar: a clip beside the exposed part shows nothing.
    if (bar.right() < exposed.left() - 1 || bar.left() > exposed.right() + 1)
        return;
    const qsizetype laneCount = area.openLaneCount(layer.id);
    const QRectF withLanes = bar.adjusted(0, 0, 0, laneCount * (kCurveLaneHeight + kCurveLaneSpacing));
    if (!withLanes.intersects(exposed.adjusted(-1, -1, 1, 1)))
        return;
    double shownIn = layer.timelineIn;
    double shownOut = layer.timelineOut;
    if (area.gesture_ && area.gesture_->layerID == layer.id) {
        shownIn = layer.timelineIn + (content.left() - layer.timelineIn * pps -
                                      (area.gesture_->kind == Gesture::Kind::clipMove ? area.gesture_->offsetX : 0)) /
                                         pps;
        if (area.gesture_->kind == Gesture::Kind::trimOut)
            shownOut = trimOutProposal(layer, area.gesture_->trimOffset, pps);
        if (area.gesture_->kind == Gesture::Kind::trimOut && area.model_->isSnappingEnabled())
            shownOut = area.model_->snapTrimOut(layer, shownOut, kTrimSnapPoints);
    }
    if (bars && withLanes.top() <= exposed.bottom() + 1 && bar.bottom() >= exposed.top() - 1 &&
        bar.intersects(exposed.adjusted(-kClipOutlineReach, -kClipOutlineReach, kClipOutlineReach, kClipOutlineReach)))
        clipBarFromPicture(layer, bar, accent, locked, shownIn, shownOut);
    if (laneCount == 0 || !curves)
        return;
    for (const OpenLane& open : area.openLanes(layer.id)) {
        const QRectF lane = toViewport(open.rect);
        if (!lane.intersects(exposed))
            continue;
        p.save();
        p.setClipRect(lane.intersected(exposed));
        p.translate(lane.topLeft());
        open.lane->paint(p, exposed.translated(-lane.topLeft()));
        p.restore();
    }
}

void TimelineTrackArea::Painter::clipBar(const model::Layer& layer, const QRectF& bar, const QColor& accent, bool locked,
                                         double shownIn, double shownOut)
{
    const QRectF drawn = clampToExposed(bar);
    QPainterPath shape;
    shape.addRoundedRect(drawn, 4, 4);
    p.save();
    // A rectangle clip: a rounded clip path per clip costs more than the
    // clip's whole picture, and what reaches into the corners is the
    // inner parts' own few points.
    p.setClipRect(drawn, Qt::IntersectClip);
    const QColor fill = layer.color != model::CueColor::none ? fromRgba(model::color(layer.color)) : accent;
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(shape, withA(fill, 0.85));
    p.setRenderHint(QPainter::Antialiasing, false);
    const double width = bar.width();
    if (layer.fadeInDuration > 0) {
        const double w = std::min(layer.fadeInDuration * pps, width);
        QLinearGradient ramp(bar.left(), 0, bar.left() + w, 0);
        ramp.setColorAt(0, QColor(0, 0, 0, 153));
        ramp.setColorAt(1, Qt::transparent);
        p.fillRect(clampToExposed(QRectF(bar.left(), bar.top(), w, bar.height())), ramp);
    }
    if (layer.fadeOutDuration > 0) {
        const double w = std::min(layer.fadeOutDuration * pps, width);
        const double x = bar.left() + std::max(width - w, 0.0);
        QLinearGradient ramp(x, 0, x + w, 0);
        ramp.setColorAt(0, Qt::transparent);
        ramp.setColorAt(1, QColor(0, 0, 0, 153));
        p.fillRect(clampToExposed(QRectF(x, bar.top(), w, bar.height())), ramp);
    }
    if (layer.hasAudio())
        waveform(layer, bar);
    for (const double x : loopMarkerXs(layer, shownIn, shownOut, pps)) {
        const double at = bar.left() + x;
        if (at < exposed.left() - 8 || at > exposed.right() + 8)
            continue;
        p.fillRect(QRectF(at - 0.5, bar.top(), 1, bar.height()), QColor(255, 255, 255, 77));
        QPainterPath triangle;
        triangle.moveTo(at - 3.5, bar.top());
        triangle.lineTo(at + 3.5, bar.top());
        triangle.lineTo(at, bar.top() + 5);
        triangle.closeSubpath();
        p.fillPath(triangle, QColor(255, 255, 255, 242));
    }
    const bool tail = width >= kTailThumbMinWidth &&
                      (layer.source.mediaType == MediaType::video || layer.source.mediaType == MediaType::image);
    const ClipGeometry g = clipGeometry(bar, locked, tail);
    if (!locked) {
        const bool trimmingIn = area.gesture_ && area.gesture_->layerID == layer.id &&
                                area.gesture_->kind == Gesture::Kind::trimIn;
        const bool trimmingOut = area.gesture_ && area.gesture_->layerID == layer.id &&
                                 area.gesture_->kind == Gesture::Kind::trimOut;
        const bool hover = area.hoveredHandleLayer_ && *area.hoveredHandleLayer_ == layer.id;
        for (const bool out : {false, true}) {
            const bool trimming = out ? trimmingOut : trimmingIn;
            const bool hovered = hover && area.hoveredHandleIsOut_ == out;
            const QRectF handle = out ? g.trimOut : g.trimIn;
            if (!handle.intersects(exposed))
                continue;
            QColor handleFill = QColor(0, 0, 0, 31);
            QColor mark = QColor(255, 255, 255, 153);
            if (trimming) {
                handleFill = withA(system_color::cyan(), 0.8);
                mark = Qt::black;
            } else if (hovered) {
                handleFill = withA(system_color::cyan(), 0.35);
                mark = Qt::white;
            }
            p.fillRect(handle, handleFill);
            // Grip on the clip's outer side, ticks beside it.
            const double total = 2 + 1.5 + 3;
            const double left = handle.center().x() - total / 2;
            const double gripX = out ? left + 3 + 1.5 : left;
            const double ticksX = out ? left : left + 2 + 1.5;
            p.fillRect(QRectF(gripX, handle.center().y() - 9, 2, 18), mark);
            p.fillRect(QRectF(ticksX, handle.center().y() - 6.75, 3, 1.5), mark);
            p.fillRect(QRectF(ticksX, handle.center().y() + 5.25, 3, 1.5), mark);
        }
    }
    clipContent(layer, g, shownIn, shownOut, locked);
    p.restore();
    const bool primary = area.model_->selectedLayerID() == layer.id;
    const bool inSelection = area.model_->selectedLayerIDs().contains(layer.id);
    QColor outline = QColor(0, 0, 0, 77);
    if (primary)
        outline = system_color::cyan();
    else if (inSelection)
        outline = withA(system_color::cyan(), 0.6);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(outline, inSelection || primary ? 2 : 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    p.setRenderHint(QPainter::Antialiasing, false);
}

// What a clip bar's picture shows: everything its paint reads.
struct TimelineTrackArea::ClipPicture {
    struct Key {
        model::Layer layer;
        QSizeF size;
        QPointF fraction;
        double pixelsPerSecond = 0;
        QRgb accent = 0;
        bool locked = false;
        bool primary = false;
        bool inSelection = false;
        int openCurves = 0;
        qint64 headThumbnail = 0;
        qint64 tailThumbnail = 0;
        const void* sourceThumbnail = nullptr;
        std::size_t waveformValues = 0;
        QString font;
        friend bool operator==(const Key&, const Key&) = default;
    };
    Key key;
    QImage image;
};

qint64 TimelineTrackArea::Painter::thumbnailKey(const model::Layer& layer, double timeOffset) const
{
    const auto found = area.thumbnails_.constFind(MediaThumbnailLoader::frameKey(layer.source.url, timeOffset));
    return found == area.thumbnails_.cend() ? -1 : found->cacheKey();
}

void TimelineTrackArea::Painter::clipBarFromPicture(const model::Layer& layer, const QRectF& bar, const QColor& accent,
                                                    bool locked, double shownIn, double shownOut)
{
    // A clip at rest is drawn from its picture: a scroll, the playhead or a
    // neighbour's change lays out no title, badge, thumbnail or waveform
    // again. A clip under the pointer's gesture or hover changes each step;
    // a long one zoomed in is drawn for its exposed part.
    const bool live = (area.gesture_ && area.gesture_->layerID == layer.id) ||
                      (area.hoveredHandleLayer_ && *area.hoveredHandleLayer_ == layer.id);
    const QTransform device = p.deviceTransform();
    if (!keepPictures || live || bar.width() > kMaxClipPictureWidth || device.type() > QTransform::TxTranslate) {
        clipBar(layer, bar, accent, locked, shownIn, shownOut);
        return;
    }
    const QPointF corner = bar.topLeft() - QPointF(kClipOutlineReach, kClipOutlineReach);
    const QPointF at = device.map(corner);
    const QPointF fraction(at.x() - std::floor(at.x()), at.y() - std::floor(at.y()));
    const MediaType type = layer.source.mediaType;
    const bool frames = (type == MediaType::video || type == MediaType::image) && area.context_.loadFrameThumbnails;
    const double shown = std::max(shownOut - shownIn, kShortestClip);
    ClipPicture::Key key{layer,
                         bar.size(),
                         fraction,
                         pps,
                         accent.rgba(),
                         locked,
                         area.model_->selectedLayerID() == layer.id,
                         area.model_->selectedLayerIDs().contains(layer.id),
                         static_cast<int>(area.openLaneCount(layer.id)),
                         frames ? thumbnailKey(layer, layer.source.inPoint) : 0,
                         frames ? thumbnailKey(layer, layer.source.inPoint + shown) : 0,
                         layer.source.thumbnail.get(),
                         layer.hasAudio() ? audio::AudioWaveformLoader::shared().cachedSamples(layer.source.url).size() : 0,
                         area.font().key()};
    for (int i = 0; i < 3; ++i)
        key.openCurves = key.openCurves * 2 + (area.model_->isCurveUnfolded(layer.id, kCurveDots[i].type) ? 1 : 0);
    auto found = area.clipPictures_.find(layer.id);
    if (found == area.clipPictures_.end() || !(found->second->key == key)) {
        if (found == area.clipPictures_.end() && area.clipPictures_.size() >= kMaxClipPictures) {
            // Pictures of clips long out of view go together; shown again, they are made again.
            area.clipPictures_.clear();
        }
        // A clip seen once as it is now (a zoom notch, an edit) is drawn
        // directly; its picture is made when it is shown the same again.
        auto seen = std::make_unique<ClipPicture>();
        seen->key = std::move(key);
        area.clipPictures_.insert_or_assign(layer.id, std::move(seen));
        clipBar(layer, bar, accent, locked, shownIn, shownOut);
        return;
    }
    if (found->second->image.isNull()) {
        auto made = std::make_unique<ClipPicture>();
        made->image = QImage(static_cast<int>(std::ceil(bar.width() + 2 * kClipOutlineReach + fraction.x())) + 1,
                             static_cast<int>(std::ceil(bar.height() + 2 * kClipOutlineReach + fraction.y())) + 1,
                             QImage::Format_ARGB32_Premultiplied);
        made->image.fill(Qt::transparent);
        QPainter into(&made->image);
        into.setFont(p.font());
        into.translate(fraction - corner);
        Painter whole{area, into, bar.adjusted(-kClipOutlineReach, -kClipOutlineReach, kClipOutlineReach, kClipOutlineReach),
                      scrollX, scrollY, pps, divider, secondary, ratio, backdrop};
        whole.clipBar(layer, bar, accent, locked, shownIn, shownOut);
        into.end();
        made->key = std::move(found->second->key);
        found->second = std::move(made);
    }
    p.drawImage(corner - fraction, found->second->image);
}

void TimelineTrackArea::Painter::waveform(const model::Layer& layer, const QRectF& bar)
{
    const QUrl url = layer.source.url;
    std::vector<float> values = audio::AudioWaveformLoader::shared().cachedSamples(url);
    if (values.empty() && url.isLocalFile() && !area.waveformRequests_.contains(url)) {
        area.waveformRequests_.insert(url);
        QPointer<TimelineTrackArea> self(&area);
        audio::AudioWaveformLoader::shared().samples(url, 160).then(&area, [self](const std::vector<float>&) {
            if (!self)
                return;
            self->lanesChanged();
            self->viewport()->update();
        });
    }
    const double from = exposed.left() - bar.left() - kWaveformBarPitch;
    const double to = exposed.right() - bar.left();
    const QColor tint(255, 255, 255, 102);
    for (const QRectF& r : waveformBars(values, audio::AudioWaveformLoader::seedFor(layer.id), bar.width(),
                                        bar.height(), from, to))
        p.fillRect(r.translated(bar.left(), bar.top()), tint);
}

void TimelineTrackArea::Painter::thumbnail(const model::Layer& layer, const QRectF& rect, double timeOffset)
{
    if (!rect.intersects(exposed))
        return;
    QImage image;
    const MediaType type = layer.source.mediaType;
    if ((type == MediaType::video || type == MediaType::image) && area.context_.loadFrameThumbnails) {
        const QString key = MediaThumbnailLoader::frameKey(layer.source.url, timeOffset);
        auto found = area.thumbnails_.find(key);
        if (found == area.thumbnails_.end()) {
            // The loader keeps the frames; this is only the paint's shortcut.
            if (area.thumbnails_.size() >= MediaThumbnailLoader::kFrameCacheLimit)
                area.thumbnails_.clear();
            MediaThumbnailLoader& loader = MediaThumbnailLoader::shared();
            if (std::optional<QImage> cached = loader.cachedFrameThumbnail(layer.source.url, timeOffset)) {
                found = area.thumbnails_.insert(key, *cached);
            } else {
                found = area.thumbnails_.insert(key, QImage());  // requested
                QPointer<TimelineTrackArea> self(&area);
                loader.loadFrameThumbnail(layer.source.url, type, timeOffset, &area,
                                          [self, key](std::optional<QImage> frame) {
                                              if (!self || !frame)
                                                  return;
                                              self->thumbnails_.insert(key, *frame);
                                              self->lanesChanged();
                                              self->viewport()->update();
                                          });
            }
        }
        image = *found;
    }
    if (image.isNull() && layer.source.thumbnail)
        image = *layer.source.thumbnail;
    QPainterPath frame;
    frame.addRoundedRect(rect, 3, 3);
    p.save();
    p.setClipRect(rect, Qt::IntersectClip);
    if (!image.isNull()) {
        const QSizeF size = QSizeF(image.size()).scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(rect.center() - QPointF(size.width() / 2, size.height() / 2), size), image);
    } else {
        const QPixmap& symbol = symbolPixmap(mediaSymbol(type), QColor(255, 255, 255, 217), 9, ratio);
        p.drawPixmap(QRectF(rect.center() - QPointF(4.5, 4.5), QSizeF(9, 9)), symbol, QRectF(symbol.rect()));
    }
    p.restore();
    p.setPen(QPen(QColor(255, 255, 255, 64), 0.5));
    p.drawPath(frame);
}

void TimelineTrackArea::Painter::clipContent(const model::Layer& layer, const ClipGeometry& g, double shownIn,
                                             double shownOut, bool locked)
{
    if (!g.title.adjusted(-40, 0, 40, 0).intersects(exposed))
        return;
    for (int i = 0; i < 3; ++i) {
        const CurveDot& dot = kCurveDots[i];
        const QRectF r = g.dots[i];
        p.setRenderHint(QPainter::Antialiasing);
        if (curveAvailable(dot.type, layer)) {
            const bool open = area.model_->isCurveUnfolded(layer.id, dot.type);
            if (open) {
                // A painted halo rather than a graphics effect.
                p.setPen(Qt::NoPen);
                p.setBrush(withA(dot.glow, 0.35));
                p.drawEllipse(r.adjusted(-2, -2, 2, 2));
            }
            p.setBrush(dot.color);
            p.setPen(open ? QPen(Qt::white, 1.5) : QPen(QColor(0, 0, 0, 102), 0.5));
            p.drawEllipse(r);
        } else {
            p.setBrush(QColor(255, 255, 255, 31));
            p.setPen(QPen(QColor(255, 255, 255, 20), 0.5));
            p.drawEllipse(r);
        }
        p.setRenderHint(QPainter::Antialiasing, false);
    }
    p.setBrush(Qt::NoBrush);
    const double shown = std::max(shownOut - shownIn, kShortestClip);
    thumbnail(layer, g.headThumb, layer.source.inPoint);
    if (g.tailThumb)
        thumbnail(layer, *g.tailThumb, layer.source.inPoint + shown);
    QFont font = area.font();
    font.setPointSizeF(10);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(Qt::white);
    const QFontMetricsF titleMetrics(font);
    const QString title = layer.title.isEmpty() ? layer.source.name : layer.title;
    const double titleTop = g.title.center().y() - (titleMetrics.height() + 1 + 10) / 2;
    p.drawText(QPointF(g.title.left(), titleTop + titleMetrics.ascent()),
               titleMetrics.elidedText(title, Qt::ElideRight, g.title.width()));
    QFont badgeFont = font;
    badgeFont.setPointSizeF(8);
    badgeFont.setWeight(QFont::Medium);
    badgeFont.setStyleHint(QFont::Monospace);
    badgeFont.setFamily(u"monospace"_s);
    p.setFont(badgeFont);
    p.setPen(QColor(255, 255, 255, 204));
    const double badgeTop = titleTop + titleMetrics.height() + 1;
    const QString length = clipLengthBadge(shownIn, shownOut);
    const QFontMetricsF badgeMetrics(badgeFont);
    p.drawText(QPointF(g.title.left(), badgeTop + badgeMetrics.ascent()), length);
    double x = g.title.left() + badgeMetrics.horizontalAdvance(length) + 3;
    const auto badge = [&](Symbol symbol, const QColor& color) {
        const QPixmap& pixmap = symbolPixmap(symbol, color, 7, ratio);
        p.drawPixmap(QRectF(x, badgeTop + 1, 7, 7), pixmap, QRectF(pixmap.rect()));
        x += 7 + 3;
    };
    if (layer.isLooping || shownOut - shownIn > availableMediaDuration(layer))
        badge(Symbol::loop, system_color::cyan());
    if (locked)
        badge(Symbol::lock, withA(system_color::red(), 0.8));
    if (!layer.keyframes.empty()) {
        QPainterPath diamond;
        const QPointF c(x + 3.25, badgeTop + 4.5);
        diamond.moveTo(c + QPointF(0, -3.25));
        diamond.lineTo(c + QPointF(3.25, 0));
        diamond.lineTo(c + QPointF(0, 3.25));
        diamond.lineTo(c + QPointF(-3.25, 0));
        diamond.closeSubpath();
        p.fillPath(diamond, system_color::cyan());
        x += 6.5 + 3;
    }
    if (layer.source.mediaType == MediaType::trackRouter)
        badge(Symbol::link, system_color::orange());
}

void TimelineTrackArea::Painter::playhead()
{
    const double x = vx(area.model_->scrubTime() * pps);
    if (!std::isfinite(x) || x < exposed.left() - 8 || x > exposed.right() + 8 || x < kLanesLeft - 6)
        return;
    const double top = vy(0);
    const double bottom = vy(area.contentHeight_);
    const QColor red = system_color::red();
    // The halo over the exposed rows only: its bands beyond them are all clipped.
    const double haloTop = std::max(top, std::floor(exposed.top()) - 1);
    const double haloBottom = std::min(bottom, std::ceil(exposed.bottom()) + 1);
    if (haloBottom > haloTop)
        fillInBands(p, QRectF(x - 2, haloTop, 4, haloBottom - haloTop), withA(red, 0.25));
    p.fillRect(QRectF(x - 0.75, top, 1.5, bottom - top), red);
    QPainterPath cap;
    cap.moveTo(x - 6, top);
    cap.lineTo(x + 6, top);
    cap.lineTo(x, top + 7);
    cap.closeSubpath();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(cap, red);
    p.setRenderHint(QPainter::Antialiasing, false);
}

void TimelineTrackArea::Painter::marquee()
{
    if (!area.marquee_)
        return;
    const QRectF r = toViewport(marqueeRect(area.marquee_->first, area.marquee_->second));
    p.fillRect(r, withA(system_color::cyan(), 0.18));
    p.setPen(QPen(system_color::cyan(), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
}

void TimelineTrackArea::Painter::titleRow()
{
    const QRectF row(0, vy(0), kHeaderColumnWidth, kRulerHeight);
    if (!row.intersects(exposed))
        return;
    p.fillRect(row, area.themeColor(kPanelRole));
    QFont font = area.font();
    font.setPointSizeF(10);
    font.setBold(true);
    font.setStyleHint(QFont::Monospace);
    font.setFamily(u"monospace"_s);
    p.setFont(font);
    p.setPen(secondary);
    p.drawText(row.adjusted(10, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter, u"TRACKS"_s);
    font.setPointSizeF(9);
    p.setFont(font);
    p.setPen(system_color::cyan());
    p.drawText(row.adjusted(10, 0, -10, 0), Qt::AlignRight | Qt::AlignVCenter,
               QString::number(static_cast<qlonglong>(area.model_->timeline().tracks.size())));
}

void TimelineTrackArea::Painter::bottomZone()
{
    const QRectF zone = area.bottomZoneRect();
    if (!zone.intersects(exposed))
        return;
    // The dashed border is stroked whole however little of it shows: the
    // zone is kept as painted over the background, unless a marquee lies
    // under it.
    const bool under = area.marquee_ && toViewport(marqueeRect(area.marquee_->first, area.marquee_->second))
                                            .adjusted(-1, -1, 1, 1)
                                            .intersects(zone);
    if (!laysPictures(p, ratio) || under || backdrop.alpha() != 255 || !isWhole(zone.left()) || !isWhole(zone.top()) ||
        !isWhole(zone.width()) || !isWhole(zone.height())) {
        zoneContent(zone);
        return;
    }
    const ZonePicture::Key key{zone.size(),
                               area.dropBottom_,
                               backdrop.rgba(),
                               divider.rgba(),
                               secondary.rgba(),
                               area.font().key(),
                               static_cast<qsizetype>(area.model_->timeline().tracks.size()),
                               ratio};
    auto& kept = area.zonePicture_;
    if (!kept || !(kept->key == key)) {
        kept = std::make_unique<ZonePicture>();
        kept->key = key;
        kept->image = QImage(static_cast<int>(zone.width() * ratio), static_cast<int>(zone.height() * ratio), kPictureFormat);
        kept->image.setDevicePixelRatio(ratio);
        QPainter into(&kept->image);
        into.setFont(p.font());
        into.translate(-zone.topLeft());
        into.fillRect(zone, backdrop);
        Painter drawn{area, into, zone, scrollX, scrollY, pps, divider, secondary, ratio, backdrop};
        drawn.zoneContent(zone);
    }
    const QRectF part = zone.intersected(exposed);
    p.drawImage(part.topLeft(), kept->image, QRectF((part.topLeft() - zone.topLeft()) * ratio, part.size() * ratio));
}

void TimelineTrackArea::Painter::zoneContent(const QRectF& zone)
{
    const bool targeted = area.dropBottom_;
    if (targeted)
        fillInBands(p, zone, withA(system_color::cyan(), 0.12));
    const QColor ink = targeted ? system_color::cyan() : withA(secondary, 0.4);
    QPainterPath border;
    border.addRoundedRect(zone.adjusted(4.5, 4.5, -4.5, -4.5), 6, 6);
    QPen dashed(targeted ? system_color::cyan() : withA(divider, 0.4), 1);
    dashed.setDashPattern({4, 4});
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(dashed);
    p.drawPath(border);
    p.setRenderHint(QPainter::Antialiasing, false);
    QFont font = area.font();
    font.setPointSizeF(10);
    font.setWeight(QFont::Medium);
    p.setFont(font);
    p.setPen(ink);
    const QString text = targeted ? u"Drop to create Track %1"_s.arg(area.model_->timeline().tracks.size() + 1)
                                  : u"Drag file here to create a new track"_s;
    const QRectF band(zone.left(), zone.top(), zone.width(), kBottomDropZoneMinHeight);
    const QFontMetricsF metrics(font);
    const double textWidth = metrics.horizontalAdvance(text);
    const double left = band.center().x() - (11 + 6 + textWidth) / 2;
    const QPixmap& plus = symbolPixmap(Symbol::plus, ink, 11, ratio);
    p.drawPixmap(QRectF(left, band.center().y() - 5.5, 11, 11), plus, QRectF(plus.rect()));
    p.drawText(QPointF(left + 17, band.center().y() - metrics.height() / 2 + metrics.ascent()), text);
}

void TimelineTrackArea::paintEvent(QPaintEvent* event)
{
    ensureCurrent();
    QPainter painter(viewport());
    const QRectF exposed = event->rect();
    Painter paint{*this,
                  painter,
                  exposed,
                  double(horizontalScrollBar()->value()),
                  double(verticalScrollBar()->value()),
                  pps(),
                  fromRgba(context_.view->dividerColor()),
                  themeColor(kSecondaryRole),
                  viewport()->devicePixelRatioF(),
                  themeColor(kBackgroundRole)};
    if (pps() != picturedPixelsPerSecond_) {
        // Every clip's picture is of the old zoom: the first paint at the new one draws them directly.
        clipPictures_.clear();
        picturedPixelsPerSecond_ = pps();
        paint.keepPictures = false;
    }
    painter.fillRect(exposed, paint.backdrop);
    painter.save();
    painter.setClipRect(QRectF(kLanesLeft, 0, viewport()->width(), viewport()->height()).intersected(exposed));
    paint.ruler();
    paintLanes(paint);
    paint.marquee();
    paint.playhead();
    painter.restore();
    // The column's divider over the exposed rows only, laid over the background.
    const double dividerTop = std::max(paint.vy(0), std::floor(exposed.top()) - 1);
    const double dividerBottom = std::min(paint.vy(contentHeight_), std::ceil(exposed.bottom()) + 1);
    if (dividerBottom > dividerTop)
        fillInBands(painter, QRectF(kHeaderColumnWidth, dividerTop, kColumnDivider, dividerBottom - dividerTop),
                    overBackground(paint.divider, paint.backdrop));
    paint.titleRow();
    paint.bottomZone();
}

// ---- kept pictures of the lanes ----

bool TimelineTrackArea::lanesLive() const
{
    if (hoveredHandleLayer_ || dropRow_ || laneGesture_)
        return true;
    if (!gesture_)
        return false;
    using Kind = Gesture::Kind;
    const Kind kind = gesture_->kind;
    return kind != Kind::scrub && kind != Kind::marker && kind != Kind::marqueePending && kind != Kind::marquee;
}

QColor TimelineTrackArea::overBackground(const QColor& color, const QColor& background) const
{
    if (color.alpha() == 255 || background.alpha() != 255)
        return color;
    const std::pair<QRgb, QRgb> key{color.rgba(), background.rgba()};
    auto found = blended_.find(key);
    if (found == blended_.end()) {
        // Blended by the raster engine itself: the same rounding as a fill.
        QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
        probe.fill(background);
        {
            QPainter blend(&probe);
            blend.fillRect(QRect(0, 0, 1, 1), color);
        }
        found = blended_.emplace(key, probe.pixel(0, 0)).first;
    }
    return QColor::fromRgba(found->second);
}

void TimelineTrackArea::paintLanes(Painter& paint)
{
    QPainter& p = paint.p;
    const QRectF lanesRect =
        QRectF(kLanesLeft, paint.vy(kRulerHeight), viewport()->width() - kLanesLeft, contentHeight_ - kRulerHeight)
            .intersected(paint.exposed);
    if (lanesLive()) {
        dropLaneTiles();
        paint.lanes();
        return;
    }
    if (!laysPictures(p, paint.ratio) || paint.backdrop.alpha() != 255 || lanesRect.isEmpty() ||
        !isWhole(paint.scrollX) || !isWhole(paint.scrollY)) {
        paint.lanes();
        return;
    }
    const LaneTiles::Key key{lanesGeneration_,       paint.pps,    paint.backdrop.rgba(), paint.divider.rgba(),
                             paint.secondary.rgba(), font().key(), paint.ratio};
    const QSize tilePixels(static_cast<int>(kTileWidth * paint.ratio), static_cast<int>(kTileHeight * paint.ratio));
    if (!tilePool_ || tilePool_->pixels() != tilePixels || tilePool_->ratio() != paint.ratio) {
        tilePool_ = std::make_unique<LaneTilePool>(tilePixels, paint.ratio, kTileFormat);
        tilesPrepared_ = 0;
    }
    if (laneTiles_ && !(laneTiles_->key == key))
        dropLaneTiles();
    if (!laneTiles_) {
        laneTiles_ = std::make_unique<LaneTiles>();
        laneTiles_->key = key;
    }
    // A paint of most of the view makes the tiles it saw before; a strip
    // (a small scroll) only uses those made.
    const double viewArea = std::max(viewport()->width() - kLanesLeft, 1.0) * std::max(viewport()->height(), 1);
    const bool large = lanesRect.width() * lanesRect.height() >= viewArea / 2;
    const bool make = large && laneTiles_->seen;
    laneTiles_->seen = laneTiles_->seen || large;
    const std::size_t maxTiles = static_cast<std::size_t>(std::max(kMaxLaneTiles / (paint.ratio * paint.ratio), 16.0));
    // The images the lanes can fill are made ahead while the view is looked
    // at, from the turn after this paint: not beside it.
    const auto contentTiles = static_cast<std::size_t>(std::ceil(std::max(contentWidth_, 1.0) / kTileWidth) *
                                                       std::ceil(std::max(contentHeight_, 1.0) / kTileHeight));
    if (std::min(maxTiles, contentTiles) > tilesPrepared_) {
        tilesPrepared_ = std::min(maxTiles, contentTiles);
        QTimer::singleShot(0, this, [this] {
            if (tilePool_)
                tilePool_->prepare(tilesPrepared_);
        });
    }
    const double toContentX = paint.scrollX - kLanesLeft;
    const QRectF content = lanesRect.translated(toContentX, paint.scrollY);
    const auto firstColumn = static_cast<qint64>(std::floor(content.left() / kTileWidth));
    const auto lastColumn = static_cast<qint64>(std::ceil(content.right() / kTileWidth)) - 1;
    const auto firstRow = static_cast<qint64>(std::floor(content.top() / kTileHeight));
    const auto lastRow = static_cast<qint64>(std::ceil(content.bottom() / kTileHeight)) - 1;
    auto& tiles = laneTiles_->tiles;
    const auto tileAt = [&](qint64 column, qint64 row) {
        const QPointF corner(double(column) * kTileWidth - toContentX, double(row) * kTileHeight - paint.scrollY);
        return QRectF(corner, QSizeF(kTileWidth, kTileHeight));  // viewport
    };
    bool anyKept = make;
    for (qint64 row = firstRow; row <= lastRow && !anyKept; ++row) {
        for (qint64 column = firstColumn; column <= lastColumn && !anyKept; ++column)
            anyKept = tiles.contains({column, row});
    }
    if (!anyKept) {
        paint.lanes();
        return;
    }
    // The rows and clip bars from tiles, or directly where none is kept;
    // the curve lanes over them as a paint of the whole exposed part draws
    // them: their curves are laid out for the part they are given.
    for (qint64 row = firstRow; row <= lastRow; ++row) {
        for (qint64 column = firstColumn; column <= lastColumn; ++column) {
            const QRectF tileRect = tileAt(column, row);
            const QRectF part = tileRect.intersected(lanesRect);
            if (part.isEmpty())
                continue;
            auto found = tiles.find({column, row});
            if (found == tiles.end() && make) {
                if (tiles.size() >= maxTiles) {
                    // Tiles long out of view go together.
                    for (auto& [at, tile] : tiles)
                        tilePool_->give(std::move(tile.image));
                    tiles.clear();
                }
                found = tiles.emplace(std::pair{column, row}, LaneTiles::Tile{tilePool_->take(), {}}).first;
            }
            if (found != tiles.end()) {
                LaneTiles::Tile& tile = found->second;
                const QRect shown =
                    part.translated(-tileRect.topLeft()).toAlignedRect() & QRect(0, 0, kTileWidth, kTileHeight);
                const QRegion missing = QRegion(shown) - tile.painted;
                if (!missing.isEmpty()) {
                    paintTile(paint, tile.image, missing.boundingRect(), column, row);
                    tile.painted += missing.boundingRect();
                }
                const QPointF from = (part.topLeft() - tileRect.topLeft()) * paint.ratio;
                p.drawImage(part.topLeft(), tile.image, QRectF(from, part.size() * paint.ratio));
                continue;
            }
            p.save();
            p.setClipRect(part, Qt::IntersectClip);
            Painter direct{paint};
            direct.exposed = part;
            direct.curves = false;
            direct.lanes();
            p.restore();
        }
    }
    if (!lanes_.empty()) {
        Painter over{paint};
        over.bars = false;
        over.lanes();
    }
}

void TimelineTrackArea::paintTile(const Painter& paint, QImage& image, const QRect& part, qint64 column, qint64 row)
{
    QPainter into(&image);
    into.setFont(paint.p.font());
    into.translate(-kLanesLeft, 0);
    const QRectF exposed = QRectF(part).translated(kLanesLeft, 0);
    into.setClipRect(exposed);
    into.fillRect(exposed, paint.backdrop);  // what the image held before is of no tile now
    Painter drawn{*this,     into,          exposed,         double(column) * kTileWidth, double(row) * kTileHeight,
                  paint.pps, paint.divider, paint.secondary, paint.ratio,                 paint.backdrop};
    drawn.keepPictures = false;  // the tile is the clips' picture
    drawn.curves = false;
    drawn.lanes();
}

void TimelineTrackArea::dropLaneTiles()
{
    if (!laneTiles_)
        return;
    // Their images are painted over where they show when taken again: no new pages for them.
    if (tilePool_) {
        for (auto& [at, tile] : laneTiles_->tiles)
            tilePool_->give(std::move(tile.image));
    }
    laneTiles_.reset();
}

void TimelineTrackArea::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void TimelineTrackArea::scrollContentsBy(int dx, int dy)
{
    QWidget* view = viewport();
    // What stays in view of the lanes moves as it is and only the strip it
    // leaves is painted; the column with its headers is painted again on a
    // vertical scroll. The bottom zone reaches the view's bottom edge, so
    // it does not move as it is.
    const QRectF zone = bottomZoneRect();
    const bool zoneShows = zone.top() < view->height() || zone.top() + dy < view->height();
    const bool blit = (dx == 0 || dy == 0) && !zoneShows && std::abs(dx) < view->width() &&
                      std::abs(dy) < view->height() && view->isVisible();
    const int left = static_cast<int>(kLanesLeft);
    const QRect lanes(left, 0, std::max(view->width() - left, 0), view->height());
    if (blit && dy != 0) {
        // The column is painted again with the headers moved below.
        view->scroll(0, dy, lanes);
        view->update(QRect(0, 0, left, view->height()));
    } else if (blit && dx != 0) {
        view->scroll(dx, 0, lanes);
    } else {
        view->update();
    }
    if (dy != 0) {
        const int scrollY = verticalScrollBar()->value();
        for (size_t i = 0; i < headers_.size() && i < rowTops_.size(); ++i)
            headers_[i]->move(0, static_cast<int>(rowTops_[i]) - scrollY);
    }
}

// ---- gestures ----

void TimelineTrackArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    beginPress(event);
}

void TimelineTrackArea::beginPress(QMouseEvent* event)
{
    ensureCurrent();
    const QPointF at = event->position();
    if (at.x() < kLanesLeft)
        return;
    const QPointF c = contentPoint(at);
    auto gesture = std::make_unique<Gesture>();
    gesture->pressViewport = at;
    gesture->pressContent = c;
    if (c.y() < kRulerHeight) {
        if (const std::optional<QUuid> marker = markerAt(at)) {
            gesture->kind = Gesture::Kind::marker;
            gesture->markerID = *marker;
            gesture_ = std::move(gesture);
            return;
        }
        gesture->kind = Gesture::Kind::scrub;
        gesture_ = std::move(gesture);
        postScrub(c.x() / pps());
        return;
    }
    if (const std::optional<OpenLane> lane = laneAt(at)) {
        const QPointF local = c - lane->rect.topLeft();
        if (lane->lane->mousePress({local, event->globalPosition().toPoint(), Qt::LeftButton}, this)) {
            laneGesture_ = lane->lane;
            return;
        }
    }
    QUuid layerID;
    const ClipPart part = clipPartAt(at, &layerID);
    if (part == ClipPart::none || part == ClipPart::curveLane) {
        gesture->kind = Gesture::Kind::marqueePending;
        gesture_ = std::move(gesture);
        return;
    }
    const model::Layer* layer = model_->findLayer(layerID);
    const std::optional<std::size_t> track = model_->trackIndex(layerID);
    if (!layer || !track)
        return;
    gesture->layerID = layerID;
    gesture->layer = *layer;
    gesture->locked = layer->isLocked || model_->timeline().tracks[*track].isLocked;
    switch (part) {
    case ClipPart::trimIn: gesture->kind = Gesture::Kind::trimIn; break;
    case ClipPart::trimOut: gesture->kind = Gesture::Kind::trimOut; break;
    case ClipPart::opacityDot:
    case ClipPart::volumeDot:
    case ClipPart::animationDot:
        gesture->kind = Gesture::Kind::dot;
        gesture->dot = kCurveDots[int(part) - int(ClipPart::opacityDot)].type;
        break;
    default: gesture->kind = Gesture::Kind::clipPending; break;
    }
    gesture_ = std::move(gesture);
}

void TimelineTrackArea::mouseMoveEvent(QMouseEvent* event)
{
    if (laneGesture_) {
        for (const OpenLane& open : openLanes(laneGesture_->layerID())) {
            if (open.lane == laneGesture_)
                laneGesture_->mouseMove({contentPoint(event->position()) - open.rect.topLeft(),
                                         event->globalPosition().toPoint(), Qt::LeftButton});
        }
        return;
    }
    if (gesture_ && (event->buttons() & Qt::LeftButton)) {
        moveGesture(event->position());
        return;
    }
    // Hover over the trim handles.
    QUuid layerID;
    const ClipPart part = event->buttons() == Qt::NoButton ? clipPartAt(event->position(), &layerID) : ClipPart::none;
    const bool onHandle = part == ClipPart::trimIn || part == ClipPart::trimOut;
    const std::optional<QUuid> hovered = onHandle ? std::optional(layerID) : std::nullopt;
    if (hovered != hoveredHandleLayer_ || (onHandle && hoveredHandleIsOut_ != (part == ClipPart::trimOut))) {
        hoveredHandleLayer_ = hovered;
        hoveredHandleIsOut_ = part == ClipPart::trimOut;
        if (onHandle)
            viewport()->setCursor(Qt::SizeHorCursor);
        else
            viewport()->unsetCursor();
        viewport()->update();
    }
}

void TimelineTrackArea::moveGesture(QPointF at)
{
    Gesture& g = *gesture_;
    const QPointF c = contentPoint(at);
    const QPointF travel = at - g.pressViewport;
    switch (g.kind) {
    case Gesture::Kind::scrub:
        postScrub(c.x() / pps());
        return;
    case Gesture::Kind::marker:
    case Gesture::Kind::dot:
        return;
    case Gesture::Kind::marqueePending:
        if (std::hypot(travel.x(), travel.y()) < kMarqueeDragDistance)
            return;
        g.kind = Gesture::Kind::marquee;
        [[fallthrough]];
    case Gesture::Kind::marquee: {
        marquee_.emplace(g.pressContent, c);
        const double pitch = baseLaneHeight(*model_) + kRowDivider;
        if (const std::optional<MarqueeSelection> s = marqueeSelection(g.pressContent, c, pitch, pps()))
            model_->selectLayersInMarquee(s->firstRow, s->lastRow, false, s->startTime, s->endTime);
        viewport()->update();
        return;
    }
    case Gesture::Kind::clipPending:
        if (std::hypot(travel.x(), travel.y()) < kMoveDragDistance || g.locked)
            return;
        g.kind = Gesture::Kind::clipMove;
        g.liveSnappedIn = g.layer.timelineIn;
        [[fallthrough]];
    case Gesture::Kind::clipMove: {
        double proposed = std::max(g.layer.timelineIn + travel.x() / pps(), 0.0);
        QSet<QUuid> excluded = model_->selectedLayerIDs();
        if (excluded.isEmpty())
            excluded.insert(g.layerID);
        if (model_->isSnappingEnabled())
            proposed = model_->snapMovedClip(excluded, proposed,
                                             std::max(g.layer.timelineOut - g.layer.timelineIn, kShortestClip),
                                             kMoveSnapPoints);
        g.liveSnappedIn = proposed;
        g.offsetX = pps() * (proposed - g.layer.timelineIn);
        g.offsetY = travel.y();
        viewport()->update();
        return;
    }
    case Gesture::Kind::trimIn:
    case Gesture::Kind::trimOut:
        if (std::abs(travel.x()) < kTrimDragDistance && g.trimOffset == 0)
            return;
        g.trimOffset = travel.x();
        viewport()->update();
        return;
    }
}

void TimelineTrackArea::mouseReleaseEvent(QMouseEvent* event)
{
    if (laneGesture_ && event->button() == Qt::LeftButton) {
        ClipCurveLane* lane = std::exchange(laneGesture_, nullptr);
        for (const OpenLane& open : openLanes(lane->layerID())) {
            if (open.lane == lane)
                lane->mouseRelease({contentPoint(event->position()) - open.rect.topLeft(),
                                    event->globalPosition().toPoint(), Qt::LeftButton});
        }
        return;
    }
    if (event->button() != Qt::LeftButton || !gesture_) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    endGesture(event->position());
}

void TimelineTrackArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (const std::optional<OpenLane> lane = laneAt(event->position())) {
        if (lane->lane->mouseDoubleClick({contentPoint(event->position()) - lane->rect.topLeft(),
                                          event->globalPosition().toPoint(), Qt::LeftButton}))
            return;
    }
    // A double click is also a press: the second press starts a gesture.
    mousePressEvent(event);
}

void TimelineTrackArea::endGesture(QPointF at)
{
    const std::unique_ptr<Gesture> ended = std::move(gesture_);
    Gesture& g = *ended;
    const QPointF travel = at - g.pressViewport;
    StageCompositorViewModel& model = *model_;
    const QString id = upperID(g.layerID);
    switch (g.kind) {
    case Gesture::Kind::scrub:
        postScrub(contentPoint(at).x() / pps());
        applyScrub();
        return;
    case Gesture::Kind::marker:
        if (const auto& markers = model.timeline().markers; std::any_of(
                markers.begin(), markers.end(), [&](const auto& m) { return m.id == g.markerID; })) {
            const auto m = std::find_if(markers.begin(), markers.end(), [&](const auto& x) { return x.id == g.markerID; });
            model.setScrubTime(false, m->time);
        }
        return;
    case Gesture::Kind::dot:
        model.toggleCurveUnfolded(g.layerID, g.dot);
        return;
    case Gesture::Kind::marqueePending:
        return;
    case Gesture::Kind::marquee:
        marquee_.reset();
        viewport()->update();
        return;
    case Gesture::Kind::clipPending:
        // A click, on locked clips too, selects the clip alone.
        model.selectLayer(g.layerID, false);
        return;
    case Gesture::Kind::clipMove: {
        viewport()->update();
        const qint64 rows = moveRowOffset(travel.y(), baseLaneHeight(model));
        const double t = g.liveSnappedIn;
        const double oldIn = g.layer.timelineIn;
        const double length = std::max(g.layer.timelineOut - g.layer.timelineIn, kShortestClip);
        const QSet<QUuid>& selected = model.selectedLayerIDs();
        if (selected.size() >= 2 && selected.contains(g.layerID)) {
            std::map<QUuid, double> starts;
            for (const model::CompositionTrack& track : model.timeline().tracks) {
                for (const model::Layer& layer : track.layers) {
                    if (selected.contains(layer.id))
                        starts.emplace(layer.id, layer.timelineIn);
                }
            }
            const QUuid anchor = g.layerID;
            model.performEdit(u"Move Layers"_s, u"batchMove:"_s + id,
                              [&] { model.dragSelectedLayers(starts, anchor, false, t - oldIn); });
            if (rows != 0)
                model.moveSelectedLayersToTrack(u"Move Layers to Track"_s, std::nullopt, rows);
            return;
        }
        const std::optional<std::size_t> index = model.trackIndex(g.layerID);
        if (rows != 0 && index) {
            const qint64 last = static_cast<qint64>(model.timeline().tracks.size()) - 1;
            const qint64 target = std::clamp<qint64>(static_cast<qint64>(*index) + rows, 0, last);
            const QUuid targetID = model.timeline().tracks[static_cast<size_t>(target)].id;
            model.performEdit(u"Move Layer to Track"_s, std::nullopt,
                              [&] { model.moveLayerToTrack(g.layerID, targetID, t, false); });
            return;
        }
        model.performEdit(u"Edit Layer"_s, u"layer:"_s + id, [&] {
            model.mutateLayer(g.layerID, [t, length](model::Layer& layer) {
                layer.timelineIn = t;
                layer.timelineOut = t + length;
            });
        });
        return;
    }
    case Gesture::Kind::trimIn:
    case Gesture::Kind::trimOut: {
        viewport()->update();
        if (g.trimOffset == 0)
            return;
        const bool snap = model.isSnappingEnabled();
        if (g.kind == Gesture::Kind::trimIn) {
            double t = trimInProposal(g.layer, g.trimOffset, pps());
            if (snap)
                t = model.snapTime(g.layerID, t, kTrimSnapPoints);
            model.performEdit(u"Trim Layer In"_s, u"trimIn:"_s + id, [&] { model.trimLayerIn(g.layerID, snap, t); });
        } else {
            double t = trimOutProposal(g.layer, g.trimOffset, pps());
            if (snap)
                t = model.snapTrimOut(g.layer, t, kTrimSnapPoints);
            model.performEdit(u"Trim Layer Out"_s, u"trimOut:"_s + id, [&] { model.trimLayerOut(g.layerID, snap, t); });
        }
        return;
    }
    }
}

void TimelineTrackArea::postScrub(double time)
{
    const bool snap = model_->isSnappingEnabled();
    const bool scheduled = pendingScrub_.has_value();
    // The snap flag as it was at the event; one call pending per turn.
    pendingScrubSnap_ = snap;
    pendingScrub_ = time;
    if (scheduled)
        return;
    QTimer::singleShot(0, this, &TimelineTrackArea::applyScrub);
}

void TimelineTrackArea::applyScrub()
{
    if (!pendingScrub_)
        return;
    const double time = *pendingScrub_;
    pendingScrub_.reset();
    model_->setScrubTime(pendingScrubSnap_, time);
}

void TimelineTrackArea::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        const double notches = event->angleDelta().y() / 120.0;
        if (notches != 0)
            model_->setPixelsPerSecond(model_->pixelsPerSecond() * std::pow(kWheelNotchFactor, notches));
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

bool TimelineTrackArea::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            model_->setPixelsPerSecond(model_->pixelsPerSecond() * (1.0 + gesture->value()));
            return true;
        }
    }
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QString text;
        QUuid layerID;
        const ClipPart part = clipPartAt(help->pos(), &layerID);
        if (const std::optional<OpenLane> lane = laneAt(help->pos()))
            text = lane->lane->toolTip(contentPoint(help->pos()) - lane->rect.topLeft());
        if (const model::Layer* layer = part != ClipPart::none && part != ClipPart::curveLane && text.isEmpty()
                                            ? model_->findLayer(layerID)
                                            : nullptr) {
            QRectF bar = clipBarRect(layerID);
            const ClipGeometry g = clipGeometry(bar, false, false);
            const QPointF c = contentPoint(help->pos());
            for (int i = 0; i < 3; ++i) {
                if (g.dots[i].adjusted(-1, -1, 1, 1).contains(c) || int(part) == int(ClipPart::opacityDot) + i)
                    text = QString::fromLatin1(curveAvailable(kCurveDots[i].type, *layer) ? kCurveDots[i].availableHelp
                                                                                         : kCurveDots[i].unavailableHelp);
            }
            if (text.isEmpty() && part == ClipPart::trimIn)
                text = u"Drag to trim the start"_s;
            if (text.isEmpty() && part == ClipPart::trimOut)
                text = u"Drag to trim the end"_s;
            if (text.isEmpty())
                text = u"%1 — %2 to %3"_s.arg(layer->title.isEmpty() ? layer->source.name : layer->title,
                                              readout(layer->timelineIn, "%.2f s"), readout(layer->timelineOut, "%.2f s"));
        } else if (const std::optional<QUuid> marker = markerAt(help->pos())) {
            for (const auto& m : model_->timeline().markers) {
                if (m.id == *marker)
                    text = m.name;
            }
        }
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// ---- menus ----

void TimelineTrackArea::contextMenuEvent(QContextMenuEvent* event)
{
    const QPointF at = event->pos();
    if (const std::optional<QUuid> marker = markerAt(at)) {
        showMarkerMenu(*marker, event->globalPos());
        return;
    }
    if (const std::optional<OpenLane> lane = laneAt(at)) {
        if (std::unique_ptr<QMenu> menu = lane->lane->contextMenu(contentPoint(at) - lane->rect.topLeft(), this))
            menu->exec(event->globalPos());
        return;
    }
    QUuid layerID;
    const ClipPart part = clipPartAt(at, &layerID);
    if (part != ClipPart::none && part != ClipPart::curveLane)
        showClipMenu(layerID, event->globalPos());
}

void TimelineTrackArea::showClipMenu(const QUuid& layerID, QPoint globalPos)
{
    QMenu menu(this);
    fillClipMenu(menu, layerID);
    menu.exec(globalPos);
}

void TimelineTrackArea::fillClipMenu(QMenu& menu, const QUuid& layerID)
{
    const model::Layer* found = model_->findLayer(layerID);
    if (!found)
        return;
    const model::Layer layer = *found;
    StageCompositorViewModel* model = model_;
    const QString id = upperID(layerID);
    menu.addAction(u"Split at Playhead"_s, this, [model, layerID] {
        model->performEdit(u"Split Layer"_s, std::nullopt, [&] { (void)model->splitLayer(layerID, model->scrubTime()); });
    });
    menu.addAction(u"Duplicate"_s, this, [model, layerID] {
        model->selectLayer(layerID, false);
        model->duplicateSelectedLayers(u"Duplicate Layers"_s);
    });
    menu.addSeparator();
    QMenu* tracks = menu.addMenu(u"Move to Track"_s);
    const std::optional<std::size_t> own = model_->trackIndex(layerID);
    const auto& list = model_->timeline().tracks;
    for (size_t i = 0; i < list.size(); ++i) {
        const QUuid trackID = list[i].id;
        QAction* action = tracks->addAction(menuText(list[i].name), this, [model, layerID, trackID] {
            model->performEdit(u"Move Layer to Track"_s, std::nullopt,
                               [&] { model->moveLayerToTrack(layerID, trackID, 0, true); });
        });
        if (own && *own == i)
            action->setIcon(SymbolIcon(Symbol::checkmark).icon(palette().color(QPalette::Text), 12));
    }
    menu.addSeparator();
    const auto toggle = [&](const QString& text, UnfoldedCurveType type) {
        menu.addAction(text, this, [model, layerID, type] { model->toggleCurveUnfolded(layerID, type); });
    };
    if (layer.hasVisual())
        toggle(u"Toggle Opacity Curve Track (Red)"_s, UnfoldedCurveType::opacity);
    if (layer.hasAudio())
        toggle(u"Toggle Volume Curve Track (Green)"_s, UnfoldedCurveType::volume);
    if (layer.hasVisual()) {
        toggle(u"Toggle Animation Curve Track (Blue)"_s, UnfoldedCurveType::animation);
        menu.addSeparator();
        menu.addAction(u"Add Keyframe at Playhead"_s, this, [model, layerID] { addKeyframesAtPlayhead(*model, layerID); });
    }
    menu.addSeparator();
    menu.addAction(layer.isLocked ? u"Unlock Clip"_s : u"Lock Clip"_s, this, [model, layerID, id] {
        model->performEdit(u"Edit Layer"_s, u"layer:"_s + id, [&] {
            model->mutateLayer(layerID, [](model::Layer& l) { l.isLocked = !l.isLocked; });
        });
    });
    menu.addSeparator();
    menu.addAction(u"Delete Clip"_s, this, [model, layerID] { model->removeLayer(layerID); });
}

void TimelineTrackArea::addKeyframesAtPlayhead(StageCompositorViewModel& model, const QUuid& layerID)
{
    using model::KeyframeProperty;
    for (const KeyframeProperty property :
         {KeyframeProperty::positionX, KeyframeProperty::positionY, KeyframeProperty::scaleX, KeyframeProperty::scaleY}) {
        const model::Layer* layer = model.findLayer(layerID);
        if (!layer)
            continue;
        const double offset = std::clamp(model.scrubTime() - layer->timelineIn, 0.0,
                                         std::max(layer->timelineOut - layer->timelineIn, 0.0));
        const double value = layer->animatedValue(property, layer->timelineIn + offset);
        std::optional<QUuid> keyframe;
        model.performEdit(u"Edit Keyframe"_s, std::nullopt,
                          [&] { keyframe = model.upsertKeyframe(layerID, property, std::nullopt, offset, value); });
        model.setSelectedKeyframeID(keyframe);
    }
}

void TimelineTrackArea::showMarkerMenu(const QUuid& markerID, QPoint globalPos)
{
    QMenu menu(this);
    fillMarkerMenu(menu, markerID);
    menu.exec(globalPos);
}

void TimelineTrackArea::fillMarkerMenu(QMenu& menu, const QUuid& markerID)
{
    StageCompositorViewModel* model = model_;
    menu.addAction(u"Jump to Marker"_s, this, [model, markerID] {
        for (const auto& m : model->timeline().markers) {
            if (m.id == markerID) {
                model->setScrubTime(false, m.time);
                return;
            }
        }
    });
    menu.addAction(u"Rename Marker\u2026"_s, this, [this, markerID] { renameMarker(markerID); });
    menu.addSeparator();
    menu.addAction(u"Delete Marker"_s, this, [model, markerID] {
        model->performEdit(u"Remove Marker"_s, std::nullopt, [&] { model->deleteMarker(markerID); });
    });
}

QWidget* TimelineTrackArea::renameMarker(const QUuid& markerID)
{
    const auto& markers = model_->timeline().markers;
    const auto found = std::find_if(markers.begin(), markers.end(), [&](const auto& m) { return m.id == markerID; });
    if (found == markers.end())
        return nullptr;
    const qsizetype index = found - markers.begin();
    auto* popover = new QFrame(this, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setObjectName(u"markerPopover"_s);
    popover->setFixedWidth(180);
    auto* layout = new QVBoxLayout(popover);
    layout->setSpacing(8);
    auto* title = new QLabel(u"Edit Cue Marker"_s, popover);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    auto* field = new QLineEdit(found->name, popover);
    field->setPlaceholderText(u"Marker Name"_s);
    auto* done = new QPushButton(u"Done"_s, popover);
    layout->addWidget(title);
    layout->addWidget(field);
    layout->addWidget(done);
    StageCompositorViewModel* model = model_;
    const auto commit = [model, markerID, field, popover] {
        const QString name = field->text();
        model->performEdit(u"Edit Marker"_s, u"marker:"_s + upperID(markerID),
                           [&] { model->updateMarker(markerID, name, std::nullopt, std::nullopt); });
        popover->close();
    };
    connect(done, &QPushButton::clicked, popover, commit);
    connect(field, &QLineEdit::returnPressed, popover, commit);
    const QRectF flag = markerFlagRect(index);
    popover->move(viewport()->mapToGlobal(viewportPoint(flag.bottomLeft()).toPoint() + QPoint(0, 4)));
    popover->show();
    field->setFocus();
    field->selectAll();
    return popover;
}

// ---- drops ----

std::optional<DropTarget> TimelineTrackArea::dropTargetAt(QPointF at) const
{
    if (bottomZoneRect().contains(at)) {
        const double time = std::max((at.x() - kHeaderColumnWidth) / pps(), 0.0);
        return DropTarget{.trackID = std::nullopt, .newTrack = true, .time = model_->snapTime(std::nullopt, time, kDropSnapPoints)};
    }
    if (at.x() < kLanesLeft)
        return std::nullopt;
    const QPointF c = contentPoint(at);
    const std::optional<qsizetype> row = rowAt(c.y());
    if (!row)
        return std::nullopt;
    const model::CompositionTrack& track = model_->timeline().tracks[static_cast<size_t>(*row)];
    if (track.isLocked)
        return std::nullopt;
    double time = c.x() / pps();
    if (!(time > 0))
        time = 0;
    return DropTarget{.trackID = track.id, .newTrack = false,
                      .time = model_->snapTime(std::nullopt, time, kDropSnapPoints)};
}

void TimelineTrackArea::setDropHighlight(std::optional<qsizetype> row, bool bottom)
{
    if (row == dropRow_ && bottom == dropBottom_)
        return;
    dropRow_ = row;
    dropBottom_ = bottom;
    viewport()->update();
}

void TimelineTrackArea::dragEnterEvent(QDragEnterEvent* event)
{
    if (!acceptsDrop(*event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    dragMoveEvent(event);
}

void TimelineTrackArea::dragMoveEvent(QDragMoveEvent* event)
{
    ensureCurrent();
    const QPointF at = event->position();
    const std::optional<DropTarget> target = acceptsDrop(*event->mimeData()) ? dropTargetAt(at) : std::nullopt;
    if (!target) {
        setDropHighlight(std::nullopt, false);
        event->ignore();
        return;
    }
    setDropHighlight(target->newTrack ? std::nullopt : rowAt(contentPoint(at).y()), target->newTrack);
    event->acceptProposedAction();
}

void TimelineTrackArea::dragLeaveEvent(QDragLeaveEvent*)
{
    setDropHighlight(std::nullopt, false);
}

bool TimelineTrackArea::dropAt(QPointF at, const QMimeData& data)
{
    ensureCurrent();
    setDropHighlight(std::nullopt, false);
    const std::optional<DropTarget> target = dropTargetAt(at);
    std::optional<DropPayload> payload = dropPayload(data);
    if (!target || !payload)
        return false;
    applyDropLater(context_.drops, std::move(*payload), *target);
    return true;
}

void TimelineTrackArea::dropEvent(QDropEvent* event)
{
    if (dropAt(event->position(), *event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

}  // namespace tv::ui::timeline
