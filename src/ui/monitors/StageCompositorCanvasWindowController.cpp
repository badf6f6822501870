/*
 * Owns a single top-level CanvasWindow, built on the first show and kept for reuse. show binds the
 * controller to a view model, moving its text-refresh connections when the model differs, marks
 * the canvas detached, refreshes the texts, centres the window on its screen and brings it
 * forward. redock hides the window and clears the detached flag. A close from the window frame
 * clears the same flag on the next event-loop turn through a zero-delay timer. The model is held
 * by a QPointer, so every deferred use checks it for null first.
 */
#include "ui/monitors/StageCompositorCanvasWindowController.h"

#include "compositor/StageCompositorViewModel.h"
#include "model/TimecodeString.h"
#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/monitors/MonitorPictureSurface.h"
#include "ui/monitors/MonitorStyle.h"
#include "ui/monitors/PanelButton.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace tv::ui {

namespace {

constexpr int kMinimumWidth = 480;
constexpr int kMinimumHeight = 320;
// Example: a 960x600 window gives a canvas of 944x584, starting at (8,8).
constexpr int kCanvasInset = 8;
// The strip spans the full width and overlays the top 44 px of the window, above the canvas.
constexpr int kStripHeight = 44;

// Builds a rich-text label on a rounded, translucent black background; the strip's timecode uses
// it.
QLabel* chip(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setContentsMargins(8, 4, 8, 4);
    label->setTextFormat(Qt::RichText);
    label->setStyleSheet(QStringLiteral("background: rgba(0,0,0,179); border-radius: 5px;"));
    return label;
}

}  // namespace

// The window: the live canvas inset on black, the control strip on top
// while the pointer is over it; its close re-docks on the next turn.
class StageCompositorCanvasWindowController::CanvasWindow final : public QWidget {
public:
    CanvasWindow(StageCompositorCanvasWindowController& owner, compositor::StageCompositorViewModel& model)
        : owner_(owner)
    {
        setWindowTitle(QString::fromUtf8(kWindowTitle));
        setMinimumSize(kMinimumWidth, kMinimumHeight);
        resize(kWidth, kHeight);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
        // The compositor's canvas view where one is made, else the live master canvas.
        if (owner.services_.compositorCanvas)
            canvas = owner.services_.compositorCanvas(&model, this);
        // The window falls back to a picture surface on the frame bus when no factory is provided
        // or the factory returns null.
        if (!canvas) {
            MonitorPictureSurface::Options options;
            options.frameBus = owner.services_.frameBus;
            if (owner.services_.makeTickSource)
                options.tickSource = owner.services_.makeTickSource();
            canvas = new MonitorPictureSurface(options, this);
        }

        // The strip is created after the canvas, so it starts out stacked above it.
        strip = new QWidget(this);
        auto* row = new QHBoxLayout(strip);
        row->setContentsMargins(16, 10, 16, 10);
        row->setSpacing(12);
        // The title chip: the symbol beside the rich text, on one background.
        auto* titleChip = new QWidget(strip);
        // A plain QWidget paints no style-sheet background without WA_StyledBackground, and the
        // chip would stay invisible.
        titleChip->setAttribute(Qt::WA_StyledBackground);
        titleChip->setStyleSheet(QStringLiteral("background: rgba(0,0,0,179); border-radius: 5px;"));
        auto* titleRow = new QHBoxLayout(titleChip);
        titleRow->setContentsMargins(8, 4, 8, 4);
        titleRow->setSpacing(6);
        auto* titleSymbol = new QLabel(titleChip);
        // The symbol and title draw transparent backgrounds so the chip's rounded background shows
        // as one piece behind both.
        titleSymbol->setStyleSheet(QStringLiteral("background: transparent;"));
        monitor_style::setSymbol(titleSymbol, Symbol::layers, 12, system_color::cyan());
        titleRow->addWidget(titleSymbol);
        title = new QLabel(titleChip);
        title->setTextFormat(Qt::RichText);
        title->setStyleSheet(QStringLiteral("background: transparent;"));
        titleRow->addWidget(title);
        row->addWidget(titleChip);
        // The stretch pushes the zoom controls, timecode and buttons to the right end of the
        // strip.
        row->addStretch(1);
        if (owner.services_.canvasZoomControls) {
            // The zoom factory may return null, in which case nothing is added.
            if (QWidget* zoom = owner.services_.canvasZoomControls(&model, strip))
                row->addWidget(zoom);
        }
        timecode = chip(strip);
        timecode->setFont(monitor_style::font(12, QFont::Bold, true));
        row->addWidget(timecode);
        fullScreen =
            new PanelButton(QStringLiteral("Fullscreen"), QStringLiteral("Toggle Fullscreen (Ctrl+Shift+F)"), strip);
        fullScreen->setSymbol(Symbol::fullScreen);
        PanelButton::Look white;
        white.text = Qt::white;
        white.fill = QColor(255, 255, 255, 38);
        white.radius = 5;
        white.fontSize = 10;
        fullScreen->setLook(white);
        fullScreen->setAccessibleName(QStringLiteral("Fullscreen"));
        row->addWidget(fullScreen);
        redock =
            new PanelButton(QStringLiteral("Re-dock"), QStringLiteral("Re-dock Stage Canvas into Main Window"), strip);
        redock->setSymbol(Symbol::redock);
        PanelButton::Look cyan;
        cyan.text = Qt::black;
        cyan.fill = system_color::cyan();
        cyan.radius = 5;
        cyan.fontSize = 10;
        redock->setLook(cyan);
        redock->setAccessibleName(QStringLiteral("Re-dock"));
        row->addWidget(redock);
        // The lambdas use the controller as their context, so they are dropped if the controller
        // is destroyed before the window.
        QObject::connect(fullScreen, &QAbstractButton::clicked, &owner_, [this] { owner_.toggleFullScreen(); });
        QObject::connect(redock, &QAbstractButton::clicked, &owner_, [this] { owner_.redock(); });
    }

    void showStrip(bool shown)
    {
        strip->setVisible(shown);
        // The strip is raised each time it is shown so it stays above the canvas, whatever widget
        // the factory supplied.
        if (shown)
            strip->raise();
    }

    void refreshTexts(const compositor::StageCompositorViewModel& model)
    {
        // The canvas width and height are shown as whole numbers after the title.
        title->setText(QStringLiteral("<span style='color:white; font-family:DejaVu Sans Mono; font-weight:900'>STAGE "
                                      "CANVAS</span>&nbsp;<span style='color:rgba(255,255,255,179); font-family:DejaVu Sans "
                                      "Mono'>\u2022 %1 \u00d7 %2</span>")
                           .arg(static_cast<long long>(model.canvasWidth()))
                           .arg(static_cast<long long>(model.canvasHeight())));
        timecode->setText(QStringLiteral("<span style='color:#32ade6'>%1</span>").arg(model::timecodeString(model.scrubTime())));
    }

    QWidget* canvas = nullptr;  // the canvas view, or the live master canvas
    QWidget* strip = nullptr;
    QLabel* title = nullptr;
    QLabel* timecode = nullptr;
    PanelButton* fullScreen = nullptr;
    PanelButton* redock = nullptr;

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // The canvas is inset by kCanvasInset on every side, and the black fill from paintEvent
        // shows in that margin.
        canvas->setGeometry(rect().adjusted(kCanvasInset, kCanvasInset, -kCanvasInset, -kCanvasInset));
        strip->setGeometry(0, 0, width(), kStripHeight);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // WA_OpaquePaintEvent promises Qt that the whole rectangle is painted, so the fill must
        // cover it all.
        painter.fillRect(rect(), Qt::black);
    }
    void enterEvent(QEnterEvent*) override { showStrip(true); }
    void leaveEvent(QEvent*) override { showStrip(false); }
    void closeEvent(QCloseEvent* event) override
    {
        // Accepting the event hides the window without deleting it; the unique_ptr keeps it for
        // the next detach.
        event->accept();
        // Re-docked on the next turn, as the window's own close asks.
        QTimer::singleShot(0, &owner_, [owner = &owner_] {
            if (owner->model_)
                owner->model_->setIsCanvasDetached(false);
        });
    }

private:
    StageCompositorCanvasWindowController& owner_;
};

StageCompositorCanvasWindowController::StageCompositorCanvasWindowController(const PanelServices& services,
                                                                             QObject* parent)
    : QObject(parent), services_(services)
{
}

// The destructor is defaulted here, where CanvasWindow is a complete type, so the unique_ptr can
// delete it.
StageCompositorCanvasWindowController::~StageCompositorCanvasWindowController() = default;

QWidget* StageCompositorCanvasWindowController::window() const { return window_.get(); }

void StageCompositorCanvasWindowController::show(compositor::StageCompositorViewModel& model)
{
    // Rebinding happens only for a different model. Every connection from the old model to this
    // controller is cut first, so texts never follow two models.
    if (model_ != &model) {
        if (model_)
            disconnect(model_, nullptr, this, nullptr);
        model_ = &model;
        const auto refresh = [this] {
            if (window_ && model_)
                window_->refreshTexts(*model_);
        };
        // Queued, so the texts are read after the change has been applied, while scrub time
        // updates arrive directly.
        connect(&model, &compositor::StageCompositorViewModel::objectWillChange, this, refresh, Qt::QueuedConnection);
        connect(&model, &compositor::StageCompositorViewModel::scrubTimeChanged, this, refresh);
    }
    model.setIsCanvasDetached(true);
    // The window, and with it the canvas view, is built from the first model shown; later shows
    // reuse it.
    if (!window_)
        window_ = std::make_unique<CanvasWindow>(*this, model);
    window_->refreshTexts(model);
    window_->showStrip(true);  // a fresh view starts with its strip shown
    // The window falls back to the primary screen when it has none yet. With a 1920x1080 area at
    // the origin, QRect's centre is (959,539), so a 960x600 window moves to (479,239).
    if (const QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window_->move(area.center() - QPoint(window_->width() / 2, window_->height() / 2));
    }
    window_->show();
    window_->raise();
    window_->activateWindow();  // a window manager may refuse the focus
}

void StageCompositorCanvasWindowController::hide()
{
    // Before the first show there is no window to hide.
    if (window_)
        window_->hide();
}

void StageCompositorCanvasWindowController::redock()
{
    // The window is hidden before the flag is cleared, so the canvas leaves this window before it
    // returns to the main one.
    hide();
    if (model_)
        model_->setIsCanvasDetached(false);
}

void StageCompositorCanvasWindowController::toggleFullScreen()
{
    if (!window_ || !window_->isVisible())
        return;
    // Full screen switches back to a normal window and a normal window goes full screen; nothing
    // happens while the window is hidden.
    if (window_->isFullScreen())
        window_->showNormal();
    else
        window_->showFullScreen();
}

}  // namespace tv::ui
