#include "playout/ProjectOutputWindows.h"

#include "output/DeckLinkSDIManager.h"
#include "output/DisplayOutputContext.h"
#include "output/OutputHost.h"
#include "output/OutputRoutingManager.h"
#include "output/OutputRoutingSnapshot.h"
#include "output/ProjectOutputController.h"
#include "output/ProjectOutputHost.h"
#include "playout/PlaylistManager.h"

#include <QMetaObject>
#include <QPointer>

#include <mutex>
#include <utility>

namespace tv::playout {

// What the display renderers read on their queues: the routing snapshot,
// and the blackout flag and single-output cues from the hub's output host,
// which copies them under its own short lock. The measured frame rates go
// back through the host to the interface state.
class ProjectOutputWindows::Context final : public output::DisplayOutputContext {
public:
    Context(std::function<output::OutputRoutingManager*()> routing, std::weak_ptr<output::OutputHost> host)
        : routing_(std::move(routing)), host_(std::move(host))
    {
    }

    // Main thread: picks up the routing manager the hub made meanwhile. The
    // queues read its snapshot cell, held weakly: a manager that goes while
    // a window still drains its queue leaves them no routing to read.
    void refreshRouting()
    {
        output::OutputRoutingManager* routing = routing_ ? routing_() : nullptr;
        std::weak_ptr<const output::OutputRoutingSnapshotCell> cell =
            routing ? routing->snapshotCell() : std::weak_ptr<const output::OutputRoutingSnapshotCell>();
        const std::lock_guard guard(lock_);
        routingCell_ = std::move(cell);
    }

    std::shared_ptr<const output::OutputRoutingSnapshot> routingSnapshot() const override
    {
        std::shared_ptr<const output::OutputRoutingSnapshot> snapshot = output::currentSnapshot(routingCell());
        return snapshot ? snapshot : std::make_shared<const output::OutputRoutingSnapshot>();
    }
    bool isBlackout() const override
    {
        const std::shared_ptr<output::OutputHost> host = host_.lock();
        return host && host->renderState().isBlackout;
    }
    bool hasRoutedCue(qint64 outputIndex) const override
    {
        const std::shared_ptr<output::OutputHost> host = host_.lock();
        return host && host->renderState().routedOutputIndices.contains(outputIndex);
    }
    void setMainOutputFPS(double framesPerSecond) override
    {
        if (const std::shared_ptr<output::OutputHost> host = host_.lock())
            host->setMainOutputFPS(framesPerSecond);
    }
    void setDisplayRefreshRateHz(int hertz) override
    {
        if (const std::shared_ptr<output::OutputHost> host = host_.lock())
            host->setDisplayRefreshRateHz(hertz);
    }

private:
    [[nodiscard]] std::weak_ptr<const output::OutputRoutingSnapshotCell> routingCell() const
    {
        const std::lock_guard guard(lock_);
        return routingCell_;
    }

    const std::function<output::OutputRoutingManager*()> routing_;  // main thread only
    const std::weak_ptr<output::OutputHost> host_;
    mutable std::mutex lock_;  // held only to copy
    std::weak_ptr<const output::OutputRoutingSnapshotCell> routingCell_;
};

class ProjectOutputWindows::Host final : public output::ProjectOutputHost {
public:
    Host(PlaylistManager& hub, const Options& options, std::weak_ptr<Context> context)
        : hub_(&hub), routing_(options.routing), sdi_(options.sdi), context_(std::move(context))
    {
    }

    QList<model::CanvasDisplayConfig> canvasDisplays() const override
    {
        output::OutputRoutingManager* routing = routingManager();
        return routing ? routing->canvasDisplays() : QList<model::CanvasDisplayConfig>{};
    }
    void setCanvasDisplays(QList<model::CanvasDisplayConfig> displays) override
    {
        if (output::OutputRoutingManager* routing = routingManager())
            routing->setCanvasDisplays(std::move(displays));
    }
    qint64 selectedScreenIndex() const override
    {
        output::OutputRoutingManager* routing = routingManager();
        return routing ? routing->selectedScreenIndex() : 0;
    }
    // The operator's settings, through the hub's output host; a normal
    // window level and 8-bit output once the hub has gone.
    bool isProjectOutputAlwaysOnTop() const override
    {
        const std::shared_ptr<output::OutputHost> host = hub_ ? hub_->outputHost().lock() : nullptr;
        return host && host->isProjectOutputAlwaysOnTop();
    }
    bool enable10BitRendering() const override
    {
        const std::shared_ptr<output::OutputHost> host = hub_ ? hub_->outputHost().lock() : nullptr;
        return host && host->enable10BitRendering();
    }

    void setProjectOutputActive(bool active) override
    {
        if (hub_)
            hub_->setIsProjectOutputActive(active);
    }
    QString projectOutputResolution() const override { return hub_ ? hub_->projectOutputResolution() : QString(); }
    void setProjectOutputResolution(const QString& resolution) override
    {
        if (hub_)
            hub_->setProjectOutputResolution(resolution);
    }

    void startSdiOutput(const QString& reason) override
    {
        if (!sdi_)
            return;
        sdi_->startOutput(reason);
        // An output patched to a card that is not there goes nowhere: the
        // operator is told, not only the log.
        if (output::OutputRoutingManager* routing = routingManager()) {
            const std::optional<qint64> bound = routing->deckLinkBoundOutputIndex();
            const QList<model::CanvasDisplayConfig>& outputs = routing->canvasDisplays();
            if (bound && *bound >= 0 && *bound < outputs.size())
                sdi_->warnWhenNoCardFor(outputs[*bound].name);
        }
    }
    void stopSdiOutput() override
    {
        if (sdi_)
            sdi_->stopOutput();
    }

    std::weak_ptr<output::DisplayOutputContext> displayContext() const override
    {
        if (const std::shared_ptr<Context> context = context_.lock(); context && hub_) {
            context->refreshRouting();
            return context;
        }
        return {};
    }

private:
    [[nodiscard]] output::OutputRoutingManager* routingManager() const { return routing_ ? routing_() : nullptr; }

    QPointer<PlaylistManager> hub_;
    std::function<output::OutputRoutingManager*()> routing_;
    output::DeckLinkSDIManager* sdi_;
    std::weak_ptr<Context> context_;
};

ProjectOutputWindows::ProjectOutputWindows(PlaylistManager& hub, Options options)
    : context_(std::make_shared<Context>(options.routing, hub.outputHost())), host_(std::make_unique<Host>(hub, options, context_))
{
    output::ProjectOutputController::Options controllerOptions;
    controllerOptions.host = host_.get();
    controllerOptions.screens = options.screens;
    controllerOptions.renderer = std::move(options.renderer);
    controllerOptions.makeTickSource = std::move(options.makeTickSource);
    controller_ = std::make_unique<output::ProjectOutputController>(std::move(controllerOptions));
}

ProjectOutputWindows::~ProjectOutputWindows()
{
    controller_.reset();
    host_.reset();
}

void ProjectOutputWindows::openOutputWindows() { controller_->openOutputWindows(); }

void ProjectOutputWindows::closeAllWindows() { controller_->closeAllWindows(); }

void ProjectOutputWindows::applyAlwaysOnTop(bool alwaysOnTop) { controller_->applyAlwaysOnTop(alwaysOnTop); }

void ProjectOutputWindows::applyColorSpace(bool isWideGamut) { controller_->applyColorSpace(isWideGamut); }

std::weak_ptr<output::DisplayOutputContext> ProjectOutputWindows::displayContext() const
{
    return host_->displayContext();
}

}  // namespace tv::playout
