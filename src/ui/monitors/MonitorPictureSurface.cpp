#include "ui/monitors/MonitorPictureSurface.h"

#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "output/HalfFloatToBGRA.h"
#include "platform/DisplayLink.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace tv::ui {

namespace {

bool turnsByAQuarter(double degrees)
{
    return std::fmod(std::abs(degrees), 180.0) == 90.0;
}

}  // namespace

MonitorPictureSurface::MonitorPictureSurface(Options options, QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    output::DisplayOutputRenderer::Options rendererOptions;
    rendererOptions.frameBus = options.frameBus ? options.frameBus : &media::FrameBus::shared();
    rendererOptions.surface = this;
    renderer_ = std::make_unique<output::DisplayOutputRenderer>(rendererOptions);
    renderer_->setContext(options.context);
    output::DisplayOutputRenderer* renderer = renderer_.get();
    const auto tick = [renderer](platform::DisplayLink::Clock::time_point) { renderer->scheduleRender(); };
    const QString label = QString::fromLatin1(kDisplayLinkLabel);
    const QByteArray threadName(kDisplayLinkThreadName);
    if (options.tickSource)
        link_ = std::make_unique<platform::DisplayLink>(label, options.tickSource, tick, threadName);
    else
        link_ = std::make_unique<platform::DisplayLink>(label, tick, threadName);
    link_->start();
}

MonitorPictureSurface::~MonitorPictureSurface()
{
    // No tick may reach the renderer once it goes, and no render this widget.
    link_->stop();
    renderer_.reset();
}

void MonitorPictureSurface::setRotation(double degrees)
{
    rotation_.store(std::isfinite(degrees) ? degrees : 0.0);
}

void MonitorPictureSurface::updateTargetSize()
{
    const qreal ratio = devicePixelRatioF();
    targetWidth_.store(static_cast<int>(std::lround(width() * ratio)));
    targetHeight_.store(static_cast<int>(std::lround(height() * ratio)));
}

void MonitorPictureSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateTargetSize();
}

void MonitorPictureSurface::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateTargetSize();
    if (const QWindow* window = this->window()->windowHandle(); window && window->screen())
        renderer_->publishRefreshRate(static_cast<int>(std::lround(window->screen()->refreshRate())));
    link_->setPaused(false);
}

void MonitorPictureSurface::hideEvent(QHideEvent* event)
{
    link_->setPaused(true);
    QWidget::hideEvent(event);
}

bool MonitorPictureSurface::present(const std::shared_ptr<media::PixelBuffer>& picture)
{
    const int width = targetWidth_.load();
    const int height = targetHeight_.load();
    if (!picture || width <= 0 || height <= 0)
        return false;
    // The link ticks at the screen's refresh whether or not the master
    // renderer published since: a picture already in the slot at this size
    // and turn is not fitted, swapped and repainted again.
    const double rotation = rotation_.load();
    const std::uint64_t generation = picture->generation();
    if (picture == shownSource_ && generation == shownGeneration_ && width == shownWidth_ && height == shownHeight_ &&
        rotation == shownRotation_)
        return false;
    const media::PixelBuffer* source = picture.get();
    if (picture->format() == media::PixelFormat::rgba16f) {
        if (!converted_ || converted_->width() != picture->width() || converted_->height() != picture->height())
            converted_ = media::PixelBuffer::create(picture->width(), picture->height(), media::PixelFormat::bgra8);
        if (!converted_ || !output::convertHalfFloatRGBAToBGRA8(*picture, *converted_))
            return false;
        source = converted_.get();
    }
    // BGRA in memory is ARGB32 on a little-endian machine; the frame stays
    // alive (held by `picture` or `converted_`) while the painter reads it.
    const QImage wrapped(source->data(), source->width(), source->height(), static_cast<qsizetype>(source->bytesPerRow()),
                         QImage::Format_ARGB32_Premultiplied);
    if (back_.width() != width || back_.height() != height)
        back_ = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    if (!drawFitted(wrapped, rotation))
        return false;
    {
        std::lock_guard lock(slotLock_);
        std::swap(front_, back_);
    }
    shownSource_ = picture;
    shownGeneration_ = generation;
    shownWidth_ = width;
    shownHeight_ = height;
    shownRotation_ = rotation;
    ++framesPresented_;
    postUpdate();
    return true;
}

bool MonitorPictureSurface::drawFitted(const QImage& source, double degrees)
{
    // Filled and scaled on this queue alone: a scaled QPainter draw would
    // wait for Qt's global thread pool, which the GUI thread's fills share.
    back_.fill(Qt::black);
    const QSize area = back_.size();
    const QSize fitted = source.size().scaled(turnsByAQuarter(degrees) ? area.transposed() : area, Qt::KeepAspectRatio);
    if (fitted.isEmpty())
        return true;
    if (degrees == 0) {
        const QPoint corner((area.width() - fitted.width()) / 2, (area.height() - fitted.height()) / 2);
        if (!scaler_.scale(source, source.rect(), back_, QRect(corner, fitted)))
            return false;
        // The scaler copies the frame's alpha (the turned picture below is
        // blended onto the black instead).
        media::showOnBlack(back_, QRect(corner, fitted));
        return true;
    }
    // Turned: scaled first, then the small picture turned about the centre.
    if (turned_.size() != fitted)
        turned_ = QImage(fitted, QImage::Format_ARGB32_Premultiplied);
    if (!scaler_.scale(source, source.rect(), turned_, turned_.rect()))
        return false;
    QPainter painter(&back_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(area.width() / 2.0, area.height() / 2.0);
    painter.rotate(degrees);
    painter.drawImage(QPointF(-fitted.width() / 2.0, -fitted.height() / 2.0), turned_);
    return true;
}

void MonitorPictureSurface::postUpdate()
{
    if (updatePending_.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            updatePending_.store(false);
            update();
        },
        Qt::QueuedConnection);
}

void MonitorPictureSurface::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    std::lock_guard lock(slotLock_);
    if (front_.isNull()) {
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    front_.setDevicePixelRatio(devicePixelRatioF());
    // The picture replaces what was there: the surface paints itself whole
    // (nothing is painted under it first), and a frame's transparent parts
    // (an empty program) blended over the old contents kept whatever lay
    // above the surface last, such as a banner that has gone.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPointF(0, 0), front_);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QSizeF shown = front_.deviceIndependentSize();
    if (shown.width() < width() || shown.height() < height()) {
        painter.fillRect(QRectF(shown.width(), 0, width() - shown.width(), height()), Qt::black);
        painter.fillRect(QRectF(0, shown.height(), shown.width(), height() - shown.height()), Qt::black);
    }
}

}  // namespace tv::ui
