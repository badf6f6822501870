#include "playout/ProjectOutputWindows.h"

#include "output/DeckLinkSDIManager.h"
#include "output/DisplayOutputContext.h"
#include "output/OutputRoutingManager.h"
#include "output/OutputRoutingSnapshot.h"
#include "output/ProjectOutputController.h"
#include "output/ProjectOutputHost.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"

#include <QMetaObject>
#include <QPointer>

#include <atomic>
#include <mutex>
#include <set>
#include <utility>

namespace tv::playout {

// What the display renderers read on their queues: copies refreshed on the
// main thread whenever the engine's blackout or single-output cues change.
class ProjectOutputWindows::Context final : public output::DisplayOutputContext,
                                            public std::enable_shared_from_this<Context> {
public:
    explicit Context(std::function<output::OutputRoutingManager*()> routing) : routing_(std::move(routing)) {}

    // Main thread: starts following the hub's engine (once).
    void follow(PlaylistManager& hub)
    {
        if (following_)
            return;
        following_ = true;
        PlaybackEngine* engine = &hub.playbackEngine();
        auto refresh = [self = weak_from_this(), engine] {
            if (const auto context = self.lock())
                context->copyFrom(*engine);
        };
        QObject::connect(engine, &PlaybackEngine::isBlackoutChanged, engine, refresh);
        QObject::connect(engine, &PlaybackEngine::activeItemsByOutputChanged, engine, refresh);
        copyFrom(*engine);
    }

    std::shared_ptr<const output::OutputRoutingSnapshot> routingSnapshot() const override
    {
        output::OutputRoutingManager* routing = routingManager();
        std::shared_ptr<const output::OutputRoutingSnapshot> snapshot = routing ? routing->currentSnapshot() : nullptr;
        return snapshot ? snapshot : std::make_shared<const output::OutputRoutingSnapshot>();
    }
    bool isBlackout() const override { return isBlackout_.load(std::memory_order_acquire); }
    bool hasRoutedCue(qint64 outputIndex) const override
    {
        const std::lock_guard guard(lock_);
        return routedOutputs_.contains(outputIndex);
    }
    // The measured rates belong to the interface state, which is not wired here.
    void setMainOutputFPS(double) override {}
    void setDisplayRefreshRateHz(int) override {}

private:
    [[nodiscard]] output::OutputRoutingManager* routingManager() const
    {
        const std::lock_guard guard(lock_);
        return routingCache_;
    }
    void copyFrom(const PlaybackEngine& engine)
    {
        std::set<qint64> routed;
        for (const auto& entry : engine.activeItemsByOutput())
            routed.insert(entry.first);
        isBlackout_.store(engine.isBlackout(), std::memory_order_release);
        const std::lock_guard guard(lock_);
        routedOutputs_ = std::move(routed);
        routingCache_ = routing_ ? routing_() : nullptr;
    }

    std::function<output::OutputRoutingManager*()> routing_;  // main thread only
    bool following_ = false;
    std::atomic<bool> isBlackout_{false};
    mutable std::mutex lock_;  // held only to copy
    std::set<qint64> routedOutputs_;
    output::OutputRoutingManager* routingCache_ = nullptr;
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
    // The settings these follow are not wired to the hub yet: a normal
    // window level and 8-bit output.
    bool isProjectOutputAlwaysOnTop() const override { return false; }
    bool enable10BitRendering() const override { return false; }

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
        if (sdi_)
            sdi_->startOutput(reason);
    }
    void stopSdiOutput() override
    {
        if (sdi_)
            sdi_->stopOutput();
    }

    std::weak_ptr<output::DisplayOutputContext> displayContext() const override
    {
        if (const std::shared_ptr<Context> context = context_.lock(); context && hub_) {
            context->follow(*hub_);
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
    : context_(std::make_shared<Context>(options.routing)), host_(std::make_unique<Host>(hub, options, context_))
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

}  // namespace tv::playout
