/*
 * Implements the preview monitor's still-picture views on top of one drawing helper.
 * ImageGravityView holds its image from construction. AsyncImageView starts a pooled read the
 * first time it is shown and hands the decoded image back to the main thread, where the image
 * replaces the progress indicator and imageLoaded is emitted. AudioPlaceholderView runs an endless
 * animation from its first showing and repaints on every value it produces.
 */
#include "ui/monitors/PreviewStillViews.h"

#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/monitors/PreviewRules.h"

#include <QEasingCurve>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QThreadPool>
#include <QVariantAnimation>

namespace tv::ui {

using namespace Qt::Literals::StringLiterals;

void drawImageWithGravity(QPainter& painter, const QImage& image, const QRectF& area, const QString& gravity)
{
    if (image.isNull())
        return;
    // Save and restore keep the clip and the render hint from leaking into the caller's painter;
    // the clip trims a fill-gravity image that overflows the area.
    painter.save();
    painter.setClipRect(area);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(preview_rules::gravityRect(QSizeF(image.size()), area, gravity), image);
    painter.restore();
}

ImageGravityView::ImageGravityView(QImage image, QString gravity, QWidget* parent)
    : QWidget(parent), image_(std::move(image)), gravity_(std::move(gravity))
{
}

void ImageGravityView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    drawImageWithGravity(p, image_, rect(), gravity_);
}

AsyncImageView::AsyncImageView(QUrl url, QString gravity, QWidget* parent)
    : QWidget(parent), url_(std::move(url)), gravity_(std::move(gravity)), indicator_(new QProgressBar(this))
{
    indicator_->setRange(0, 0);  // indeterminate
    indicator_->setTextVisible(false);
    indicator_->setFixedSize(80, 8);
}

void AsyncImageView::resizeEvent(QResizeEvent*)
{
    // Keeps the indicator centred whenever the view is resized.
    indicator_->move((width() - indicator_->width()) / 2, (height() - indicator_->height()) / 2);
}

void AsyncImageView::showEvent(QShowEvent*)
{
    // Loads once per view: another file needs another view.
    if (loadStarted_)
        return;
    loadStarted_ = true;
    // The guarded pointer lets the result be dropped if the view is gone by the time the read
    // finishes.
    QPointer<AsyncImageView> self(this);
    const QString path = url_.toLocalFile();
    // Only the path and the guarded pointer enter the worker; the widget itself is touched only
    // back on the main thread.
    QThreadPool::globalInstance()->start([self, path] {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        // An oversized file is decoded at a reduced size rather than in full, so 16384 by 8192 is
        // read as 8192 by 4096. An invalid reported size skips this step.
        if (size.isValid() && (size.width() > kMaximumSide || size.height() > kMaximumSide))
            reader.setScaledSize(size.scaled(kMaximumSide, kMaximumSide, Qt::KeepAspectRatio));
        QImage image = reader.read();
        if (image.isNull())
            return;  // the indicator stays
        // Queued to the application object, so the assignment and the signal run in the main
        // thread's event loop.
        QMetaObject::invokeMethod(
            qApp,
            [self, image = std::move(image)]() mutable {
                // The pointer is checked here, on the thread the widget lives on, just before it
                // is used.
                if (!self)
                    return;
                self->image_ = std::move(image);
                self->indicator_->hide();
                self->update();
                Q_EMIT self->imageLoaded();
            },
            Qt::QueuedConnection);
    });
}

void AsyncImageView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    drawImageWithGravity(p, image_, rect(), gravity_);
}

AudioPlaceholderView::AudioPlaceholderView(QString name, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), swing_(new QVariantAnimation(this))
{
    // 1 s each way, without end.
    swing_->setStartValue(0.0);
    swing_->setKeyValueAt(0.5, 1.0);
    swing_->setEndValue(0.0);
    swing_->setDuration(2000);
    swing_->setEasingCurve(QEasingCurve::InOutSine);
    // A loop count of -1 repeats forever; only showEvent starts the animation.
    swing_->setLoopCount(-1);
    connect(swing_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void AudioPlaceholderView::showEvent(QShowEvent*)
{
    // Showing the view again leaves an animation that is already running as it is.
    if (swing_->state() != QAbstractAnimation::Running)
        swing_->start();
}

void AudioPlaceholderView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), toQColor(model::RgbaColor::grey(0.08)));
    // Before the first start the value is invalid, so the view paints at the small, dim end.
    const double swing = swing_->currentValue().isValid() ? swing_->currentValue().toDouble() : 0.0;
    // Swing 0 gives scale 0.95 and opacity 0.6, swing 1 gives 1.15 and 1.0, and swing 0.5 gives
    // 1.05 and 0.8.
    const double scale = 0.95 + (1.15 - 0.95) * swing;
    const double opacity = 0.6 + 0.4 * swing;
    QFont headline(u"DejaVu Sans"_s);
    headline.setPixelSize(13);
    headline.setBold(true);
    QFont caption(u"DejaVu Sans"_s);
    caption.setPixelSize(11);
    // The block is symbol 48, gap 12, headline 16, gap 12 and caption 14; this 102-pixel block is
    // centred vertically.
    const double blockHeight = 48 + 12 + 16 + 12 + 14;
    const double top = (height() - blockHeight) / 2;
    const QPointF centre(width() / 2.0, top + 24);
    const QPixmap symbol = SymbolIcon(Symbol::waveform).pixmap(system_color::blue(), 48, devicePixelRatioF());
    p.save();
    p.setOpacity(opacity);
    // Translating to the symbol's centre before scaling makes it grow and shrink about its middle.
    p.translate(centre);
    p.scale(scale, scale);
    p.drawPixmap(QRectF(-24, -24, 48, 48), symbol, QRectF(symbol.rect()));
    p.restore();
    p.setFont(headline);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, top + 48 + 12, width(), 16), Qt::AlignCenter, u"Audio Only Playout"_s);
    p.setFont(caption);
    p.setPen(system_color::grey());
    // Uses 20-pixel side margins, floors the width at 0 for very narrow views, and elides long
    // names on the right.
    const QRectF nameRect(20, top + 48 + 12 + 16 + 12, std::max(width() - 40, 0), 14);
    p.drawText(nameRect, Qt::AlignCenter, QFontMetricsF(caption).elidedText(name_, Qt::ElideRight, nameRect.width()));
}

}  // namespace tv::ui
