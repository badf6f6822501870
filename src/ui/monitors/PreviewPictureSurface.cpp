#include "ui/monitors/PreviewPictureSurface.h"

#include "media/BgraScaler.h"
#include "media/MediaEnginePlayer.h"
#include "media/PixelBuffer.h"
#include "media/SampleBufferDisplayLayer.h"
#include "media/VideoSample.h"
#include "ui/monitors/PreviewRules.h"

#include <QFloat16>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace tv::ui {

namespace {

// Brightness, contrast and saturation as the compositor applies them (on
// straight colour, Rec. 709 luma), on premultiplied 8-bit pixels.
void adjustColours(QImage& image, const PreviewPictureSurface::Look& look)
{
    const double b = std::isfinite(look.brightness) ? look.brightness : 0.0;
    const double c = std::isfinite(look.contrast) ? look.contrast : 1.0;
    const double s = std::isfinite(look.saturation) ? look.saturation : 1.0;
    if (b == 0 && c == 1 && s == 1)
        return;
    const auto brightness = static_cast<float>(b);
    const auto contrast = static_cast<float>(c);
    const auto saturation = static_cast<float>(s);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = line[x];
            const int alpha = qAlpha(px);
            if (alpha == 0)
                continue;
            const float a = static_cast<float>(alpha) / 255.0F;
            float rgb[3] = {static_cast<float>(qRed(px)) / 255.0F / a, static_cast<float>(qGreen(px)) / 255.0F / a,
                            static_cast<float>(qBlue(px)) / 255.0F / a};
            const float luma = 0.2126F * rgb[0] + 0.7152F * rgb[1] + 0.0722F * rgb[2];
            int out[3];
            for (int k = 0; k < 3; ++k) {
                float v = luma + (rgb[k] - luma) * saturation;
                v += brightness;
                v = (v - 0.5F) * contrast + 0.5F;
                out[k] = static_cast<int>(std::lround(std::clamp(v, 0.0F, 1.0F) * a * 255.0F));
            }
            line[x] = qRgba(out[0], out[1], out[2], alpha);
        }
    }
}

// Where a frame placed at `placed` lands in a picture of `target` (whole
// pixels, clipped to the picture), and the part of the frame that lands there.
struct Placement {
    QRect from;
    QRect to;
};

Placement placementOf(QSize frame, const QRectF& placed, QSize target)
{
    Placement p;
    if (frame.isEmpty() || placed.width() <= 0 || placed.height() <= 0)
        return p;
    const QRect rounded(QPoint(qRound(placed.left()), qRound(placed.top())),
                        QPoint(qRound(placed.right()) - 1, qRound(placed.bottom()) - 1));
    p.to = rounded & QRect(QPoint(0, 0), target);
    if (p.to.isEmpty())
        return p;
    const double perX = frame.width() / placed.width();  // frame pixels per picture pixel
    const double perY = frame.height() / placed.height();
    const double left = (p.to.left() - placed.left()) * perX;
    const double top = (p.to.top() - placed.top()) * perY;
    const double right = (p.to.right() + 1 - placed.left()) * perX;
    const double bottom = (p.to.bottom() + 1 - placed.top()) * perY;
    p.from = QRect(QPoint(static_cast<int>(std::floor(left)), static_cast<int>(std::floor(top))),
                   QPoint(static_cast<int>(std::ceil(right)) - 1, static_cast<int>(std::ceil(bottom)) - 1)) &
             QRect(QPoint(0, 0), frame);
    if (p.from.isEmpty())
        p.to = QRect();
    return p;
}

QImage imageOf(const media::PixelBuffer& buffer)
{
    if (buffer.format() == media::PixelFormat::bgra8) {
        return QImage(buffer.row(0), buffer.width(), buffer.height(), static_cast<qsizetype>(buffer.bytesPerRow()),
                      QImage::Format_ARGB32_Premultiplied);
    }
    QImage image(buffer.width(), buffer.height(), QImage::Format_RGBA16FPx4_Premultiplied);
    for (int y = 0; y < buffer.height(); ++y)
        std::memcpy(image.scanLine(y), buffer.row(y), static_cast<size_t>(buffer.width()) * 8);
    return image;
}

// Where a kept frame is fitted again after a change of size or look: not
// Qt's global pool, which the GUI thread's own fills wait for. Made on first
// use and kept for the process (a redraw may outlive its widget).
QThreadPool& redrawPool()
{
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("preview-redraw"));
        made->setMaxThreadCount(1);
        return made;
    }();
    return *pool;
}

}  // namespace

QImage PreviewPictureSurface::render(const QImage& frame, QSize target, const Look& look)
{
    media::BgraScaler scaler;
    return render(scaler, frame, target, look);
}

QImage PreviewPictureSurface::render(media::BgraScaler& scaler, const QImage& frame, QSize target, const Look& look)
{
    QImage out(target, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::black);
    if (frame.isNull() || target.isEmpty())
        return out;
    const bool custom = look.gravity == QLatin1String("custom");
    const QRectF area(QPointF(0, 0), QSizeF(target));
    QRectF placed = preview_rules::gravityRect(QSizeF(frame.size()), area, custom ? QStringLiteral("fit") : look.gravity);
    if (custom) {
        const QPointF centre = area.center();
        const double w = placed.width() * look.scaleX;
        const double h = placed.height() * look.scaleY;
        placed = QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h);
    }
    const QImage bgra = media::isBgraImage(frame) ? frame : frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const Placement placement = placementOf(bgra.size(), placed, target);
    if (!placement.to.isEmpty() && scaler.scale(bgra, placement.from, out, placement.to))  // refused sizes leave black
        media::showOnBlack(out, placement.to);
    adjustColours(out, look);
    return out;
}

// The player hands a frame over once, when it is due; a paused player hands
// over nothing more. The layer keeps the last frame's pixels so that it can
// draw them again when the widget's size or the cue's look changes: a frame
// that came before the widget had a size (a new widget is given the
// player's current frame at once; a widget made while the monitors were
// hidden gets its size only when they show again) would otherwise leave the
// preview black until the player moved.
class PreviewPictureSurface::Layer final : public media::SampleBufferDisplayLayer,
                                           public std::enable_shared_from_this<Layer> {
public:
    explicit Layer(PreviewPictureSurface* widget) : widget_(widget) {}

    void detach()
    {
        const std::lock_guard lock(mutex_);
        widget_ = nullptr;
        source_.reset();
    }
    void setTarget(QSize size)
    {
        {
            const std::lock_guard lock(mutex_);
            if (size == target_)
                return;
            target_ = size;
            if (!source_ || !widget_)
                return;
        }
        scheduleRedraw();
    }
    void setLook(const Look& look)
    {
        {
            const std::lock_guard lock(mutex_);
            if (look == look_)
                return;
            look_ = look;
            if (!source_ || !widget_)
                return;
        }
        scheduleRedraw();
    }
    void clear()
    {
        const std::lock_guard lock(mutex_);
        front_ = QImage();
        source_.reset();
        ++sourceSerial_;
    }
    QImage front()
    {
        const std::lock_guard lock(mutex_);
        return front_;
    }
    qint64 presented() const { return presented_.load(); }

    void enqueue(const media::VideoSample& sample) override
    {
        if (!sample.buffer)
            return;
        Drawing drawing;
        {
            const std::lock_guard lock(mutex_);
            if (!widget_)
                return;
            source_ = sample.buffer;
            drawing = {source_, ++sourceSerial_, target_, look_};
        }
        if (drawing.target.isEmpty())
            return;  // drawn when the widget gets its size
        present(drawing, fit(drawing), true);
    }

private:
    // What one picture is drawn from and for.
    struct Drawing {
        std::shared_ptr<media::PixelBuffer> source;
        quint64 serial = 0;
        QSize target;
        Look look;
    };

    QImage fit(const Drawing& drawing)
    {
        if (std::unique_lock scaling(scalerLock_, std::try_to_lock); scaling.owns_lock())
            return PreviewPictureSurface::render(scaler_, imageOf(*drawing.source), drawing.target, drawing.look);
        // Another thread is fitting a frame (a layer being added shows the
        // player's current one): this one gets a scaler of its own.
        return PreviewPictureSurface::render(imageOf(*drawing.source), drawing.target, drawing.look);
    }

    // Draws the kept frame again off the GUI thread, once for any number of
    // changes that come before the drawing starts.
    void scheduleRedraw()
    {
        if (redrawPending_.exchange(true))
            return;
        redrawPool().start([self = shared_from_this()] { self->redraw(); });
    }

    void redraw()
    {
        redrawPending_ = false;  // a change from here on schedules another
        Drawing drawing;
        {
            const std::lock_guard lock(mutex_);
            if (!widget_ || !source_ || target_.isEmpty())
                return;
            drawing = {source_, sourceSerial_, target_, look_};
        }
        present(drawing, fit(drawing), false);
    }

    // Puts `picture` in front unless it is already out of date: a newer
    // frame is drawn by its own enqueue, a newer size or look by the redraw
    // that its change scheduled.
    void present(const Drawing& drawing, QImage picture, bool newFrame)
    {
        const std::lock_guard lock(mutex_);
        if (!widget_ || drawing.serial != sourceSerial_ || drawing.target != target_ || !(drawing.look == look_))
            return;
        front_ = std::move(picture);
        if (newFrame)
            ++presented_;
        if (!updatePending_.exchange(true)) {
            QPointer<PreviewPictureSurface> widget(widget_);
            QMetaObject::invokeMethod(
                widget_,
                [this, widget] {
                    updatePending_ = false;
                    if (widget)
                        widget->update();
                },
                Qt::QueuedConnection);
        }
    }

    std::mutex scalerLock_;       // held while scaler_ fits a frame; never by the GUI thread's paint
    media::BgraScaler scaler_;    // guarded by scalerLock_
    std::mutex mutex_;
    PreviewPictureSurface* widget_;  // guarded by mutex_; cleared before the widget goes
    QSize target_;
    Look look_;
    QImage front_;
    std::shared_ptr<media::PixelBuffer> source_;  // the last frame, also the player's current one
    quint64 sourceSerial_ = 0;                    // counts the frames given, and clears
    std::atomic<bool> updatePending_{false};
    std::atomic<bool> redrawPending_{false};
    std::atomic<qint64> presented_{0};
};

PreviewPictureSurface::PreviewPictureSurface(QWidget* parent)
    : QWidget(parent), layer_(std::make_shared<Layer>(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

PreviewPictureSurface::~PreviewPictureSurface()
{
    layer_->detach();
    if (player_)
        player_->removeDisplayLayer(layer_);
}

void PreviewPictureSurface::setPlayer(std::shared_ptr<media::MediaEnginePlayer> player)
{
    if (player == player_)
        return;
    if (player_)
        player_->removeDisplayLayer(layer_);
    layer_->clear();
    player_ = std::move(player);
    if (player_)
        player_->addDisplayLayer(layer_);
    update();
}

void PreviewPictureSurface::setLook(const Look& look)
{
    layer_->setLook(look);
}

qint64 PreviewPictureSurface::framesPresented() const
{
    return layer_->presented();
}

void PreviewPictureSurface::resizeEvent(QResizeEvent*)
{
    layer_->setTarget(size() * devicePixelRatioF());
}

void PreviewPictureSurface::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QImage picture = layer_->front();
    if (picture.isNull()) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    if (picture.size() == size() * devicePixelRatioF()) {
        QImage shown = picture;
        shown.setDevicePixelRatio(devicePixelRatioF());
        p.drawImage(QPointF(0, 0), shown);  // unscaled: a plain blit on this thread
    } else {
        p.drawImage(QRectF(rect()), picture);  // until the next frame comes at the new size
    }
}

}  // namespace tv::ui
