/*
 * Builds the zoom strip as a row of three flat buttons around a fixed-width percent label, and
 * keeps it in step with the shared CompositorViewState. Each button writes a new zoom, or zoom and
 * pan, into that state, and the state's zoom signal (like a theme change) calls refresh, which
 * reads the zoom back to set the label, which buttons are enabled and the theme's grey. The strip
 * holds no zoom of its own, so a zoom made by wheel or pinch on the canvas shows here too.
 */
#include "ui/compositor/canvas/CanvasZoomControlsView.h"

#include "app/SettingsManager.h"
#include "model/AppTheme.h"
#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/CompositorViewState.h"
#include "ui/compositor/canvas/CanvasRules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {

namespace {

// Each button is flat, shows its text beside its icon and never takes keyboard focus; the help
// text serves as both tooltip and accessible name.
QToolButton* plainButton(const QString& help, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setStyleSheet(u"QToolButton { border: none; padding: 0px; background: transparent; }"_s);
    return button;
}

}  // namespace

CanvasZoomControlsView::CanvasZoomControlsView(CompositorViewState& view, app::SettingsManager* settings,
                                               QWidget* parent)
    : QWidget(parent), view_(view), settings_(settings)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(4);
    zoomOut_ = plainButton(u"Zoom Out Canvas"_s, this);
    zoomOut_->setText(u"\u2212"_s);
    zoom_ = new QLabel(this);
    QFont mono(u"DejaVu Sans Mono"_s);
    mono.setPixelSize(9);
    mono.setWeight(QFont::Medium);
    zoom_->setFont(mono);
    zoom_->setFixedWidth(30);
    zoom_->setAlignment(Qt::AlignCenter);
    zoomIn_ = plainButton(u"Zoom In Canvas"_s, this);
    zoomIn_->setText(u"+"_s);
    reset_ = plainButton(u"Reset Canvas Zoom & Pan"_s, this);
    row->addWidget(zoomOut_);
    row->addWidget(zoom_);
    row->addWidget(zoomIn_);
    row->addWidget(reset_);
    // The step is taken from the state's current zoom, not from the label, so after a wheel zoom
    // to 1.1 the next click steps from 1.1.
    connect(zoomOut_, &QToolButton::clicked, this,
            [this] { view_.setCanvasZoomScale(canvas::zoomedOut(view_.canvasZoomScale())); });
    connect(zoomIn_, &QToolButton::clicked, this,
            [this] { view_.setCanvasZoomScale(canvas::zoomedIn(view_.canvasZoomScale())); });
    connect(reset_, &QToolButton::clicked, this, [this] {
        view_.setCanvasZoomScale(1.0);
        view_.setCanvasPanOffset(QSizeF(0, 0));
    });
    connect(&view_, &CompositorViewState::canvasZoomScaleChanged, this,
            &CanvasZoomControlsView::refresh);
    if (settings_)
        connect(settings_, &app::SettingsManager::appThemeChanged, this, &CanvasZoomControlsView::refresh);
    refresh();
}

QString CanvasZoomControlsView::zoomText() const { return zoom_->text(); }

void CanvasZoomControlsView::refresh()
{
    // Without settings the strip is coloured as dark mode at brightness 0.
    const model::AppTheme theme = settings_ ? settings_->appTheme() : model::AppTheme::darkMode;
    const double brightness = settings_ ? settings_->themeBrightness() : 0.0;
    const QColor grey = toQColor(model::secondaryTextColor(theme, brightness));
    const double zoom = view_.canvasZoomScale();
    // A button turns off only once the zoom has reached its bound: at 0.5 zoom out is disabled, at
    // 4.0 zoom in is.
    zoomOut_->setEnabled(!(zoom <= canvas::kMinZoom));
    zoomIn_->setEnabled(!(zoom >= canvas::kMaxZoom));
    zoom_->setText(canvas::zoomLabel(zoom));
    QPalette palette = zoom_->palette();
    palette.setColor(QPalette::WindowText, grey);
    palette.setColor(QPalette::ButtonText, grey);
    zoom_->setPalette(palette);
    zoomOut_->setPalette(palette);
    zoomIn_->setPalette(palette);
    zoomOut_->setIcon(SymbolIcon(Symbol::magnifier).icon(grey, 9));
    zoomIn_->setIcon(SymbolIcon(Symbol::magnifier).icon(grey, 9));
    reset_->setIcon(SymbolIcon(Symbol::restore).icon(system_color::cyan(), 9));
}

// Only a translucent rounded backing is painted here; the buttons and the label draw themselves
// above it.
void CanvasZoomControlsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(Qt::black, 0.2));
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
}

}  // namespace tv::ui
