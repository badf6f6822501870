/*
 * Builds the stage canvas card. The header holds the title, the canvas size, optional zoom
 * controls and a pop-out button; below it sits the canvas, a placeholder shown instead while the
 * canvas is detached, and a footer with the track count and duration. The compositor view model is
 * looked up through the services on each use rather than stored. When there is none, the card
 * shows the live master picture surface and leaves the size empty. refresh() brings every label,
 * the button's look and the canvas/placeholder choice into line with the model's detached state;
 * it runs on the model's detach, timeline and change signals and on theme changes.
 */
#include "ui/monitors/CompositorCanvasCardView.h"

#include "app/SettingsManager.h"
#include "compositor/StageCompositorViewModel.h"
#include "model/AppTheme.h"
#include "model/CompositionTimeline.h"
#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/CompositorViewState.h"
#include "ui/monitors/MonitorPictureSurface.h"
#include "ui/monitors/MonitorStyle.h"
#include "ui/monitors/PanelButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tv::ui {

namespace {

// stageCompositor is a callable in the services; when it is unset the result is null and nothing
// is called.
compositor::StageCompositorViewModel* compositorModel(const PanelServices& services)
{
    return services.stageCompositor ? services.stageCompositor() : nullptr;
}

// The view state may be null; callers then fall back to the theme's own colours.
const CompositorViewState* compositorView(const PanelServices& services)
{
    return compositorViewStateOf(services, compositorModel(services));
}

QLabel* cardLabel(const QString& text, QFont font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

CompositorCanvasCardView::CompositorCanvasCardView(const PanelServices& services, QWidget* parent)
    : QWidget(parent), services_(services)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(4, 0, 4, 0);
    auto* symbol = new QLabel(this);
    monitor_style::setSymbol(symbol, Symbol::layers, 11, system_color::cyan());
    header->addWidget(symbol);
    header->addWidget(cardLabel(QStringLiteral("STAGE CANVAS"), monitor_style::font(10, QFont::Bold), this));
    size_ = cardLabel(QString(), monitor_style::font(10, QFont::Normal, true), this);
    header->addWidget(size_);
    header->addStretch(1);
    // Zoom controls are added only when both a model and a factory exist and the factory actually
    // returns a widget.
    compositor::StageCompositorViewModel* editing = compositorModel(services_);
    if (editing && services_.canvasZoomControls) {
        if (QWidget* zoom = services_.canvasZoomControls(editing, this))
            header->addWidget(zoom);
    }
    // The button's caption, symbol and look are left for refresh, because they depend on the
    // detached state.
    popOut_ = new PanelButton(QString(), QString(), this);
    header->addWidget(popOut_);
    column->addLayout(header);

    // The compositor's canvas view where one is made, else the live master canvas.
    if (editing && services_.compositorCanvas)
        canvas_ = services_.compositorCanvas(editing, this);
    // The live picture surface is used when there is no model, no canvas factory, or the factory
    // returns null; a tick source is attached only if the services can make one.
    if (!canvas_) {
        MonitorPictureSurface::Options options;
        options.frameBus = services_.frameBus;
        if (services_.makeTickSource)
            options.tickSource = services_.makeTickSource();
        canvas_ = new MonitorPictureSurface(options, this);
    }
    canvas_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(canvas_, 1);

    placeholder_ = new QWidget(this);
    placeholder_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* stack = new QVBoxLayout(placeholder_);
    stack->setSpacing(12);
    stack->addStretch(1);
    auto* icon = new QLabel(placeholder_);
    icon->setAlignment(Qt::AlignCenter);
    monitor_style::setSymbol(icon, Symbol::windowOnRectangle, 36, withAlpha(system_color::cyan(), 0.8));
    stack->addWidget(icon);
    auto* title = cardLabel(QString::fromLatin1(kPoppedOut), monitor_style::font(13, QFont::Bold), placeholder_);
    title->setAlignment(Qt::AlignCenter);
    stack->addWidget(title);
    auto* line = cardLabel(QStringLiteral("Rendering live on detached floating/fullscreen window."), monitor_style::font(11),
                           placeholder_);
    line->setAlignment(Qt::AlignCenter);
    stack->addWidget(line);
    redock_ = new PanelButton(QStringLiteral("Re-dock Stage Canvas"), QString(), placeholder_);
    redock_->setSymbol(Symbol::redock);
    redock_->setAccessibleName(QStringLiteral("Re-dock Stage Canvas"));
    PanelButton::Look cyan;
    cyan.text = Qt::black;
    cyan.fill = system_color::cyan();
    cyan.radius = 5;
    cyan.fontSize = 11;
    redock_->setLook(cyan);
    stack->addWidget(redock_, 0, Qt::AlignHCenter);
    stack->addStretch(1);
    // The canvas and the placeholder share the column with equal stretch, and refresh shows
    // exactly one of them.
    column->addWidget(placeholder_, 1);

    auto* footerRow = new QHBoxLayout;
    footerRow->setContentsMargins(4, 4, 4, 0);
    footer_ = cardLabel(QString(), monitor_style::font(10, QFont::Bold), this);
    footerRow->addWidget(footer_);
    footerRow->addStretch(1);
    column->addLayout(footerRow);

    // The model is fetched again at click time, so a click while no model exists does nothing.
    // Both buttons share this toggle.
    const auto toggle = [this] {
        if (compositor::StageCompositorViewModel* model = compositorModel(services_))
            model->toggleCanvasDetached();
    };
    connect(popOut_, &QAbstractButton::clicked, this, toggle);
    connect(redock_, &QAbstractButton::clicked, this, toggle);
    // Only the model present at construction is connected to.
    if (compositor::StageCompositorViewModel* model = compositorModel(services_)) {
        connect(model, &compositor::StageCompositorViewModel::isCanvasDetachedChanged, this,
                &CompositorCanvasCardView::refresh);
        connect(model, &compositor::StageCompositorViewModel::timelineChanged, this, &CompositorCanvasCardView::refresh);
        // Queued, so refresh reads the model only after the call that emitted objectWillChange has
        // returned.
        connect(model, &compositor::StageCompositorViewModel::objectWillChange, this, &CompositorCanvasCardView::refresh,
                Qt::QueuedConnection);
    }
    connect(services_.settings, &app::SettingsManager::appThemeChanged, this, &CompositorCanvasCardView::refresh);
    refresh();
}

QString CompositorCanvasCardView::footerText() const { return footer_->text(); }
QString CompositorCanvasCardView::sizeText() const { return size_->text(); }
// isVisibleTo(this) checks visibility relative to the card, so it reports true while detached even
// if the card itself is hidden.
bool CompositorCanvasCardView::showsPlaceholder() const { return placeholder_->isVisibleTo(this); }

void CompositorCanvasCardView::refresh()
{
    const compositor::StageCompositorViewModel* model = compositorModel(services_);
    const bool detached = model && model->isCanvasDetached();
    const model::AppTheme theme = services_.settings->appTheme();
    const QColor secondary = toQColor(model::secondaryTextColor(theme, model::AppThemeBrightness::currentBrightness()));
    // The size reads as an em dash, then width x height; e.g. 1920 and 1080 give "—  1920 × 1080".
    // The long long casts select QString::arg's integer overload.
    size_->setText(model ? QStringLiteral("\u2014  %1 \u00d7 %2")
                               .arg(static_cast<long long>(model->canvasWidth()))
                               .arg(static_cast<long long>(model->canvasHeight()))
                         : QString());
    monitor_style::setTextColor(size_, withAlpha(secondary, 0.6));
    popOut_->setText(detached ? QStringLiteral("Re-dock") : QStringLiteral("Pop Out"));
    popOut_->setSymbol(detached ? Symbol::redock : Symbol::popOut);
    popOut_->setAccessibleName(detached ? QStringLiteral("Re-dock") : QStringLiteral("Pop Out"));
    popOut_->setToolTip(detached ? QStringLiteral("Re-dock Canvas into Main Window")
                                 : QStringLiteral("Pop out Canvas to Floating Window"));
    PanelButton::Look look;
    look.radius = 3;
    look.fontSize = 9.5;
    look.text = detached ? system_color::cyan() : secondary;
    // When not detached, the fill is black at alpha 51 of 255, roughly 20 %.
    look.fill = detached ? withAlpha(system_color::cyan(), 0.25) : QColor(0, 0, 0, 51);
    popOut_->setLook(look);
    // The caption switches between "Pop Out" and "Re-dock", so the layout is asked to recheck the
    // button's size.
    popOut_->updateGeometry();
    canvas_->setVisible(!detached);
    placeholder_->setVisible(detached);
    if (model) {
        const model::CompositionTimeline& timeline = model->timeline();
        // For example, 3 tracks and a duration of 12.34 give "3 tracks  •  12.3s".
        footer_->setText(QStringLiteral("%1 tracks  \u2022  %2")
                             .arg(static_cast<long long>(timeline.tracks.size()))
                             .arg(QString::asprintf("%.1fs", timeline.duration())));
        // The footer's colour changes only when a view state exists; otherwise it keeps its
        // current colour.
        if (const CompositorViewState* view = compositorView(services_))
            monitor_style::setTextColor(footer_, toQColor(view->primaryTextColor()));
    }
    update();
}

void CompositorCanvasCardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const model::AppTheme theme = services_.settings->appTheme();
    const CompositorViewState* view = compositorView(services_);
    // Without a view state the border uses the theme's divider at brightness 0, while the fill
    // always uses the current brightness.
    const QColor border = view ? toQColor(view->dividerColor()) : dividerColor(theme, 0);
    monitor_style::roundedPanel(painter, rect(), 10,
                                toQColor(model::surfaceColor(theme, model::AppThemeBrightness::currentBrightness())),
                                border);
}

}  // namespace tv::ui
