/*
 * Runs the single patch-bay window. show() creates a view model, the patcher (only once) and the
 * window with its view, or brings back the open window. A Close event hands the window and view
 * model to deleteLater and records them in closing_, so the destructor can delete any that are
 * still pending. Retitles arrive through the sink registered with the interface state.
 */
#include "ui/patchbay/OutputPatchBayWindowController.h"

#include "app/UIStateController.h"
#include "output/OutputRoutingManager.h"
#include "ui/common/WindowPlacement.h"
#include "ui/patchbay/OutputPatchBayView.h"
#include "ui/patchbay/OutputPatchBayViewModel.h"
#include "ui/patchbay/OutputPatcher.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>


namespace tv::ui {

OutputPatchBayWindowController::OutputPatchBayWindowController(PanelServices services, QObject* parent)
    : OutputPatchBayWindowController(std::move(services), Options(), parent)
{
}

OutputPatchBayWindowController::OutputPatchBayWindowController(PanelServices services, Options options,
                                                               QObject* parent)
    : QObject(parent), services_(std::move(services)), options_(std::move(options))
{
}

OutputPatchBayWindowController::~OutputPatchBayWindowController()
{
    // Detaches the sink so the interface state stops forwarding retitles here.
    if (followed_)
        followed_->setPatchBayTitleSink({});
    // A closed window whose deletion is still pending goes now as well: its
    // views call the patcher, which goes with this controller, and a
    // refresh they had queued would run on it later.
    for (const QPointer<QObject>& closed : std::as_const(closing_))
        delete closed.data();
    // The window, and the view inside it, goes before the view model it holds a reference to.
    delete window_.data();
    delete viewModel_.data();
}

QString OutputPatchBayWindowController::windowTitle(qint64 width, qint64 height)
{
    return QStringLiteral("Tessaro Vanta \u2014 Output Patch Bay [%1 x %2]").arg(width).arg(height);
}

void OutputPatchBayWindowController::followTitleUpdates(app::UIStateController& interfaceState)
{
    followed_ = &interfaceState;
    interfaceState.setPatchBayTitleSink(
        [self = QPointer<OutputPatchBayWindowController>(this)](qint64 width, qint64 height) {
            // The sink can be called after this controller is gone, so it checks first.
            if (self)
                self->updateTitle(width, height);
        });
}

QWidget* OutputPatchBayWindowController::window() const
{
    return window_;
}

OutputPatchBayView* OutputPatchBayWindowController::view() const
{
    return view_;
}

OutputPatchBayViewModel* OutputPatchBayWindowController::viewModel() const
{
    return viewModel_;
}

QRect OutputPatchBayWindowController::initialGeometry(const QRect& area)
{
    return openingGeometry(area, kWindowSize, kMinimumWindowSize);
}

void OutputPatchBayWindowController::show()
{
    if (window_) {
        window_->showNormal();
        window_->raise();
        window_->activateWindow();
        return;
    }
    // Nothing opens when the services have no routing accessor or it returns null.
    output::OutputRoutingManager* routing = services_.routing ? services_.routing() : nullptr;
    if (!routing)
        return;
    // Clears a view model left by a window that was destroyed without a Close event.
    delete viewModel_.data();
    viewModel_ = new OutputPatchBayViewModel(*routing, services_.settings);
    if (!patcher_) {
        // Kept across windows: a reopen of the output windows still pending
        // when the patch bay closes must run all the same.
        OutputPatcher::Options patcherOptions;
        patcherOptions.screens = options_.screens;
        patcherOptions.scheduler = options_.scheduler;
        patcherOptions.modes = options_.modes ? options_.modes : services_.displayModes;
        patcherOptions.sdiAvailable = options_.sdiAvailable;
        // Parented to this controller, so the patcher lives until the controller is destroyed.
        patcher_ = new OutputPatcher(*routing, services_.hub, std::move(patcherOptions), this);
    }

    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("OutputPatchBayWindow"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new OutputPatchBayView(services_, *viewModel_, *patcher_, window);
    layout->addWidget(view_);
    window->setMinimumSize(kMinimumWindowSize);
    window->resize(kWindowSize);
    // Without a primary screen the window keeps kWindowSize at the default position.
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        window->setGeometry(initialGeometry(primary->availableGeometry()));
    window->installEventFilter(this);
    window_ = window;
    // The title is set from the current canvas size before the first retitle arrives.
    updateTitle(routing->effectiveCanvasWidth(), routing->effectiveCanvasHeight());
    window->show();
    window->raise();
    window->activateWindow();
}

void OutputPatchBayWindowController::updateTitle(qint64 width, qint64 height)
{
    if (window_)
        window_->setWindowTitle(windowTitle(width, height));
}

bool OutputPatchBayWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::Close)
        windowWillClose();
    // The event is passed on, not consumed, so the close still happens.
    return QObject::eventFilter(watched, event);
}

void OutputPatchBayWindowController::windowWillClose()
{
    if (window_) {
        // Removing the filter stops a later Close on this window from running this again.
        window_->removeEventFilter(this);
        window_->deleteLater();
        closing_.append(window_.data());
    }
    if (viewModel_) {
        viewModel_->deleteLater();
        closing_.append(viewModel_.data());
    }
    // Drops entries whose deferred deletion has already run, so the list does not grow with each
    // reopen.
    closing_.removeIf([](const QPointer<QObject>& gone) { return gone.isNull(); });
    // With these cleared, the next show() builds a new window and view model.
    window_.clear();
    viewModel_.clear();
    view_.clear();
}

}  // namespace tv::ui
