/*
 * Builds the monitor strip as one horizontal row and switches which panels show whenever the hub's
 * compositor mode changes. The constructor adds the preview placeholder, transition column,
 * program monitor, canvas card and meter in that order. followMode then makes or discards the
 * media browser at the row's front and sets each panel's visibility; it runs again after a preview
 * panel replaces the placeholder.
 */
#include "ui/monitors/MonitorsView.h"

#include "playout/PlaylistManager.h"
#include "ui/monitors/AudioMeterBarView.h"
#include "ui/monitors/CompositorCanvasCardView.h"
#include "ui/monitors/MonitorsViewModel.h"
#include "ui/monitors/ProjectOutputVideoView.h"
#include "ui/monitors/TransitionCenterColumnView.h"

#include <QHBoxLayout>

namespace tv::ui {

MonitorsView::MonitorsView(const PanelServices& services, QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    viewModel_ = new MonitorsViewModel(services, this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(kSpacing);
    // The preview monitor's place until its panel comes.
    preview_ = new QWidget(this);
    preview_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    row->addWidget(preview_, 1);
    column_ = new TransitionCenterColumnView(*viewModel_, this);
    row->addWidget(column_);
    program_ = new ProjectOutputVideoView(*viewModel_, this);
    // The preview place and the program monitor stretch by 1 and the canvas card by 2; the column
    // and meter get no stretch.
    row->addWidget(program_, 1);
    card_ = new CompositorCanvasCardView(services, this);
    row->addWidget(card_, 2);
    meter_ = new AudioMeterBarView(*viewModel_, MonitorsViewModel::kAudioEnvelopeSamplesPerSecond, this);
    row->addWidget(meter_);
    connect(services.hub, &playout::PlaylistManager::isCompositorModeChanged, this, &MonitorsView::followMode);
    // Run once directly so the first layout matches the current mode before any change signal
    // arrives.
    followMode();
}

MonitorsView::~MonitorsView() = default;

void MonitorsView::setPreviewPanel(QWidget* panel)
{
    if (!panel)
        return;
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // replaceWidget hands back the layout item that held the placeholder, and that item is deleted
    // along with the placeholder; if the placeholder is not found, it returns null and nothing is
    // replaced.
    delete layout()->replaceWidget(preview_, panel);
    delete preview_;
    preview_ = panel;
    followMode();
}

void MonitorsView::followMode()
{
    const PanelServices& services = viewModel_->services();
    const bool compositor = services.hub->isCompositorMode();
    if (!compositor && browser_) {
        // Each entry into the compositor gets a new browser, on its Files
        // tab: the one left goes with its tab's state.
        browser_->hide();
        layout()->removeWidget(browser_);
        browser_->deleteLater();
        browser_ = nullptr;
    }
    // A browser is made only when both factories are set and the compositor factory yields a
    // model; a null browser leaves none until followMode runs again.
    if (compositor && !browser_ && services.mediaBrowser && services.stageCompositor) {
        if (compositor::StageCompositorViewModel* model = services.stageCompositor()) {
            browser_ = services.mediaBrowser(model, this);
            if (browser_)
                static_cast<QHBoxLayout*>(layout())->insertWidget(0, browser_);
        }
    }
    if (browser_)
        browser_->setVisible(compositor);
    preview_->setVisible(!compositor);
    column_->setVisible(!compositor);
    program_->setVisible(!compositor);
    card_->setVisible(compositor);
}

}  // namespace tv::ui
