#include "platform/PipeWireFrameShare.h"

#include "platform/PipeWireClient.h"
#include "platform/PipeWireFrameShareCore.h"
#include "platform/PipeWireServer.h"

#include <QString>

namespace tv::platform {

std::shared_ptr<PipeWireFrameShare> PipeWireFrameShare::create()
{
    return create(Options{});
}

std::shared_ptr<PipeWireFrameShare> PipeWireFrameShare::create(Options options)
{
    // The daemon named now, also for every later reconnection.
    if (options.remote.isEmpty())
        options.remote = qEnvironmentVariable("PIPEWIRE_REMOTE");
    return std::make_shared<PipeWireFrameShare>(Private{}, std::move(options));
}

PipeWireFrameShare::PipeWireFrameShare(Private, Options options) : core_(std::make_shared<Core>(std::move(options)))
{
    core_->start();
}

PipeWireFrameShare::~PipeWireFrameShare() = default;

bool PipeWireFrameShare::isServiceReachable() const
{
    return core_->reachable.load();
}

FrameShare::Directory& PipeWireFrameShare::directory()
{
    return core_->directory;
}

std::unique_ptr<FrameShare::Server> PipeWireFrameShare::createServer(const QString& name, const QString& appName,
                                                                     const QString& uuid, FrameShareError* error)
{
    if (!core_->reachable) {
        if (error)
            *error = {core_->failure.load(), QStringLiteral("the PipeWire daemon cannot be reached"), true};
        return nullptr;
    }
    auto server = std::make_unique<PipeWireServer>(core_);
    int res = 0;
    {
        PipeWireLoopLock guard(core_->loop);
        res = server->connect(name, appName, uuid);
    }
    if (res < 0) {
        if (error)
            *error = {res, QStringLiteral("the video source stream could not be made"), false};
        return nullptr;
    }
    return server;
}

std::unique_ptr<FrameShare::Client> PipeWireFrameShare::createClient(const FrameShareDescription& description,
                                                                     NewFrameHandler onNewFrame)
{
    auto client = std::make_unique<PipeWireClient>(core_, std::move(onNewFrame));
    const QString serial = description.raw.value(QStringLiteral(PW_KEY_OBJECT_SERIAL)).toString();
    if (core_->reachable && !serial.isEmpty()) {
        PipeWireLoopLock guard(core_->loop);
        client->connect(serial);
    }
    return client;
}

std::shared_ptr<FrameShare> FrameShare::system()
{
    static const std::shared_ptr<FrameShare> backend = PipeWireFrameShare::create();
    return backend;
}

}  // namespace tv::platform
