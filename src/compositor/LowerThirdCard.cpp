#include "compositor/LowerThirdCard.h"

#include "media/PixelBuffer.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

namespace tv::compositor {

namespace {

using Card = LowerThirdCard;

// The card is laid out y-up from its bottom-left corner; QPainter and the
// buffer's rows run top-down.
double painterY(double yUp) { return Card::kHeight - yUp; }

// A y-up rectangle from its bottom-left corner, in painter space.
QRectF painterRect(double x, double yUp, double width, double height)
{
    return {x, painterY(yUp + height), width, height};
}

QFont cardFont(int pixelSize, QFont::Weight weight)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QColor toQColor(const model::RgbaColor& c)
{
    return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                            static_cast<float>(c.alpha));
}

// One line whose line box has its lower-left corner at (x, lineBottomUp):
// the baseline sits the font's descent above that edge.
void drawLine(QPainter& painter, const QString& text, const QFont& font, const QColor& color, double x,
              double lineBottomUp)
{
    if (text.isEmpty())
        return;
    painter.setFont(font);
    painter.setPen(color);
    const QFontMetricsF metrics(font);
    painter.drawText(QPointF(x, painterY(lineBottomUp) - metrics.descent()), text);
}

}  // namespace

std::shared_ptr<media::PixelBuffer> makeLowerThirdCard(const QString& title, const QString& subtitle,
                                                       const std::optional<model::RgbaColor>& accent)
{
    auto buffer = media::PixelBuffer::create(Card::kWidth, Card::kHeight, media::PixelFormat::bgra8);
    if (!buffer)
        return nullptr;
    QImage image = buffer->imageView();
    if (image.isNull())
        return nullptr;
    {
        QPainter painter(&image);
        if (!painter.isActive())
            return nullptr;
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);

        // The buffer starts zeroed: the card is transparent outside the band.
        const double bandHeight = Card::kHeight - 2.0 * Card::kBandInset;
        QPainterPath band;
        band.addRoundedRect(painterRect(Card::kBandInset, Card::kBandInset, Card::kWidth - 2.0 * Card::kBandInset,
                                        bandHeight),
                            Card::kBandCornerRadius, Card::kBandCornerRadius);
        painter.fillPath(band, QColor::fromRgbF(0.0F, 0.0F, 0.0F, static_cast<float>(Card::kBandAlpha)));

        painter.fillRect(painterRect(Card::kBandInset, Card::kBandInset, Card::kAccentBarWidth, bandHeight),
                         accent ? toQColor(*accent) : QColor(Qt::white));

        drawLine(painter, title, cardFont(Card::kTitlePixelSize, QFont::Bold), QColor(Qt::white), Card::kTextLeft,
                 Card::kTitleLineBottom);
        drawLine(painter, subtitle, cardFont(Card::kSubtitlePixelSize, QFont::Medium),
                 QColor::fromRgbF(1.0F, 1.0F, 1.0F, static_cast<float>(Card::kSubtitleAlpha)), Card::kTextLeft,
                 Card::kSubtitleLineBottom);
    }
    buffer->markModified();
    return buffer;
}

}  // namespace tv::compositor
