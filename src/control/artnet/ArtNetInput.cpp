/*
 * Builds the node and its mapping engine and joins them. The server hands each delivered frame to
 * engine_.receiveDMX, and the engine's trigger, master-volume and changed actions are forwarded to
 * whichever handlers are set when they fire, so setEvents and setMasterVolumeHandler may come
 * after construction.
 */
#include "control/artnet/ArtNetInput.h"

namespace tv::control {

ArtNetInput::ArtNetInput(Options options)
    : server_(std::make_unique<ArtNetServer>(std::move(options.server))), engine_(options.defaults)
{
    // The server starts out merging the universe the engine loaded from the defaults, so the two
    // agree from the start.
    server_->setTargetUniverse(int(engine_.targetUniverse()));
    server_->setFrameHandler([this](int universe, const QByteArray& levels) { engine_.receiveDMX(universe, levels); });
    // The server is the context object, so this connection ends when the server is destroyed.
    QObject::connect(server_.get(), &ArtNetServer::stateChanged, server_.get(), [this] {
        if (events_.changed)
            events_.changed();
    });
    wire();
}

ArtNetInput::~ArtNetInput() = default;

void ArtNetInput::wire()
{
    ArtNetEngine::Actions actions;
    actions.trigger = [this](model::MIDIActionType action, const QString& target) {
        if (events_.performAction)
            events_.performAction(action, target);
    };
    actions.masterVolume = [this](float level) {
        if (masterVolume_)
            masterVolume_(level);
    };
    actions.changed = [this] {
        if (events_.changed)
            events_.changed();
    };
    engine_.setActions(std::move(actions));
}

void ArtNetInput::setEvents(ControlEngineEvents events) { events_ = std::move(events); }

void ArtNetInput::setMasterVolumeHandler(std::function<void(float level)> handler) { masterVolume_ = std::move(handler); }

void ArtNetInput::setTargetUniverse(qint64 universe)
{
    // Both are updated: the engine filters and stores the universe, while the server chooses which
    // universe is merged and queued.
    engine_.setTargetUniverse(universe);
    server_->setTargetUniverse(int(universe));
}

}  // namespace tv::control
