/*
 * Builds the banner's row of labels and buttons once, then mirrors the error manager's active
 * banner: refresh runs on every activeBannerChanged, hiding the widget when there is no banner and
 * otherwise filling the texts, the severity-tinted tag and the quick fix. paintEvent draws the
 * card and the severity disc behind the children from the same banner. The buttons act on the
 * manager: the quick fix calls the banner's handler, View Log opens the log drawer and dismiss
 * drops the active banner.
 */
#include "ui/shell/ErrorBannerView.h"

#include "diagnostics/ErrorManager.h"
#include "diagnostics/KnownErrorCategory.h"
#include "ui/common/Restyle.h"
#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/shell/QuickFixButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv::ui {

namespace {

// Flat buttons with a pointing-hand cursor, used for View Log and dismiss.
QPushButton* bannerButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);  // Return and Space are show keys
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

ErrorBannerView::ErrorBannerView(diagnostics::ErrorManager& errors, QWidget* parent) : QWidget(parent), errors_(errors)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16 + 24, 10, 16, 10);  // room for the mark on the left
    row->setSpacing(12);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    title_ = new QLabel(this);
    tag_ = new QLabel(this);
    message_ = new QLabel(this);
    message_->setWordWrap(true);
    QFont titleFont;
    titleFont.setPixelSize(12);
    titleFont.setBold(true);
    title_->setFont(titleFont);
    QFont tagFont;
    tagFont.setPixelSize(10);
    tagFont.setWeight(QFont::DemiBold);
    tag_->setFont(tagFont);
    QFont messageFont;
    messageFont.setPixelSize(11);
    message_->setFont(messageFont);
    titleRow->addWidget(title_);
    titleRow->addWidget(tag_);
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    column->addWidget(message_);
    row->addLayout(column, 1);
    quickFix_ = new QuickFixButton(this);
    viewLog_ = bannerButton(QStringLiteral("View Log"), this);
    dismiss_ = bannerButton(QString(), this);
    dismiss_->setIcon(SymbolIcon(Symbol::close).icon(withAlpha(Qt::white, 0.6), 12));
    dismiss_->setToolTip(QStringLiteral("Dismiss notification"));
    dismiss_->setAccessibleName(QStringLiteral("Dismiss notification"));
    viewLog_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,179); text-decoration: underline; font-size: 10px;"));
    dismiss_->setStyleSheet(QStringLiteral("border: none;"));
    row->addWidget(quickFix_);
    row->addWidget(viewLog_);
    row->addWidget(dismiss_);
    // Reads the banner at click time rather than at refresh, so the handler called is the current
    // banner's; a banner without a handler makes the click do nothing.
    connect(quickFix_, &QAbstractButton::clicked, this, [this] {
        if (const auto& banner = errors_.activeBanner(); banner && banner->actionHandler)
            banner->actionHandler();
    });
    connect(viewLog_, &QPushButton::clicked, this, [this] { errors_.setLogDrawerOpen(true); });
    connect(dismiss_, &QPushButton::clicked, &errors_, &diagnostics::ErrorManager::dismissActiveBanner);
    connect(&errors_, &diagnostics::ErrorManager::activeBannerChanged, this, &ErrorBannerView::refresh);
    // Fills the view for a banner already active when the view is built.
    refresh();
}

void ErrorBannerView::refresh()
{
    const auto& banner = errors_.activeBanner();
    setVisible(banner.has_value());
    if (!banner)
        return;
    const QColor colour = severityColor(banner->severity);
    title_->setText(banner->title);
    restyle(title_, QStringLiteral("color: white;"));
    tag_->setText(diagnostics::logTag(banner->category));
    restyle(tag_, QStringLiteral("color: %1; background: rgba(0,0,0,89); padding: 1px 5px; border-radius: 4px;")
                            .arg(withAlpha(colour, 0.9).name(QColor::HexArgb)));
    message_->setText(banner->message);
    restyle(message_, QStringLiteral("color: rgba(255,255,255,217);"));
    // The quick fix shows only when the banner has both a caption and a callable handler; a
    // caption alone leaves it hidden.
    const bool hasFix = banner->actionTitle.has_value() && static_cast<bool>(banner->actionHandler);
    quickFix_->setVisible(hasFix);
    if (hasFix) {
        quickFix_->setCaption(*banner->actionTitle);
        quickFix_->setToolTip(QStringLiteral("Execute quick fix: ") + *banner->actionTitle);
        quickFix_->setLook({11, 10, 5, 6, withAlpha(colour, 0.25), colour, Qt::white});
    }
    // Repaints, since the card and disc colours come from the banner's severity in paintEvent
    // rather than from the children.
    update();
}

void ErrorBannerView::paintEvent(QPaintEvent*)
{
    const auto& banner = errors_.activeBanner();
    if (!banner)
        return;
    const QColor colour = severityColor(banner->severity);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // Inset by one pixel so the 1.5-pixel outline stays inside the widget.
    card.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    // Two fills: a near-opaque black base, then the severity colour at 12% over it as a tint.
    painter.fillPath(card, withAlpha(Qt::black, 0.88));
    painter.fillPath(card, withAlpha(colour, 0.12));
    painter.setPen(QPen(withAlpha(colour, 0.8), 1.5));
    painter.drawPath(card);
    // The severity mark: a filled disc in the severity's colour.
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // The disc spans x 16 to 31, inside the 40-pixel left margin the layout keeps, and is centred
    // vertically: for a 60-pixel banner its top is at 22.5.
    painter.drawEllipse(QRectF(16, height() / 2.0 - 7.5, 15, 15));
}

}  // namespace tv::ui
