#include "platform/InProcessFrameShare.h"

#include "platform/DirectoryObserverEntry.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <cstring>

namespace tv::platform {

namespace {

// The error number of a publish on a lost server (EPIPE, as PipeWire's).
constexpr int kServiceLostCode = -32;

QString keyOf(const FrameShareDescription& description)
{
    return description.uuid.isEmpty() ? description.name : description.uuid;
}

}  // namespace

class InProcessFrameShare::ClientImpl final : public FrameShare::Client {
public:
    ClientImpl(QString key, bool valid, NewFrameHandler handler)
        : key_(std::move(key)), valid_(valid), handler_(std::move(handler))
    {
    }

    bool isValid() const override
    {
        std::lock_guard guard(lock_);
        return valid_;
    }

    std::shared_ptr<const FrameShareImage> newestFrame() const override
    {
        std::lock_guard guard(lock_);
        return newest_;
    }

    void stop() override
    {
        std::lock_guard guard(lock_);
        valid_ = false;
        newest_.reset();
    }

    // Publishing thread.
    void receive(const std::shared_ptr<const FrameShareImage>& frame)
    {
        {
            std::lock_guard guard(lock_);
            if (!valid_)
                return;
            newest_ = frame;
        }
        if (handler_)
            handler_();
    }

    void serverGone()
    {
        std::lock_guard guard(lock_);
        valid_ = false;
    }

    [[nodiscard]] const QString& key() const { return key_; }

private:
    const QString key_;
    mutable std::mutex lock_;
    bool valid_;                                     // guarded by lock_
    std::shared_ptr<const FrameShareImage> newest_;  // guarded by lock_
    const NewFrameHandler handler_;
};

struct InProcessFrameShare::State {
    mutable std::mutex lock;
    bool serviceReachable = true;
    int serviceLosses = 0;  // servers made before a loss are lost
    int serverFailuresLeft = 0;
    int serverFailureCode = 0;
    std::optional<int> publishFailure;
    bool clientsConnected = false;
    int clientFailuresLeft = 0;
    std::vector<FrameShareDescription> servers;
    std::vector<DirectoryObserverEntry> observers;
    std::vector<std::weak_ptr<ClientImpl>> clients;
    std::vector<std::pair<QString, std::shared_ptr<const FrameShareImage>>> lastFrames;  // per server key
    int serversCreated = 0;
    int serversAlive = 0;
    int publishedFrames = 0;
    int clientsCreated = 0;
};

class InProcessFrameShare::DirectoryImpl final : public FrameShare::Directory {
public:
    explicit DirectoryImpl(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::vector<FrameShareDescription> servers() const override
    {
        std::lock_guard guard(state_->lock);
        return state_->servers;
    }

    std::shared_ptr<void> observe(QObject* context, DirectoryObserver observer) override
    {
        auto callback = std::make_shared<DirectoryObserver>(std::move(observer));
        std::lock_guard guard(state_->lock);
        state_->observers.push_back({context, callback});
        return callback;
    }

private:
    std::shared_ptr<State> state_;
};

class InProcessFrameShare::ServerImpl final : public FrameShare::Server {
public:
    ServerImpl(std::shared_ptr<InProcessFrameShare> owner, FrameShareDescription description, int serviceLosses)
        : owner_(std::move(owner)), description_(std::move(description)), serviceLosses_(serviceLosses)
    {
    }

    ~ServerImpl() override
    {
        {
            std::lock_guard guard(owner_->state_->lock);
            --owner_->state_->serversAlive;
        }
        owner_->retire(description_);
    }

    bool hasClients() const override
    {
        std::lock_guard guard(owner_->state_->lock);
        return owner_->state_->clientsConnected && !lostLocked();
    }

    bool isLost() const override
    {
        std::lock_guard guard(owner_->state_->lock);
        return lostLocked();
    }

    model::Result<void> publish(const std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow) override
    {
        {
            std::lock_guard guard(owner_->state_->lock);
            if (lostLocked()) {
                lastError_ = {kServiceLostCode, QStringLiteral("frame-sharing service lost"), false};
                return model::fail(lastError_.message);
            }
            if (owner_->state_->publishFailure) {
                lastError_ = {*owner_->state_->publishFailure, QStringLiteral("injected publish failure"), false};
                return model::fail(lastError_.message);
            }
        }
        if (pixels == nullptr || width <= 0 || height <= 0 || bytesPerRow < std::size_t(width) * 4) {
            lastError_ = {-22, QStringLiteral("invalid frame"), false};
            return model::fail(lastError_.message);
        }
        auto image = std::make_shared<FrameShareImage>();
        image->width = width;
        image->height = height;
        image->bytesPerRow = std::size_t(width) * 4;
        image->pixels.resize(image->bytesPerRow * std::size_t(height));
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = image->pixels.data() + image->bytesPerRow * std::size_t(y);
            std::memcpy(row, pixels + bytesPerRow * std::size_t(y), image->bytesPerRow);
            for (int x = 0; x < width; ++x)
                row[x * 4 + 3] = 0xFF;  // sent opaque
        }
        {
            std::lock_guard guard(owner_->state_->lock);
            ++owner_->state_->publishedFrames;
        }
        lastError_ = {};
        owner_->deliver(description_, image);
        return {};
    }

    FrameShareError lastError() const override { return lastError_; }

private:
    // Under the state's lock.
    [[nodiscard]] bool lostLocked() const { return owner_->state_->serviceLosses != serviceLosses_; }

    std::shared_ptr<InProcessFrameShare> owner_;
    const FrameShareDescription description_;
    const int serviceLosses_;  // the state's count when made
    FrameShareError lastError_;
};

std::shared_ptr<InProcessFrameShare> InProcessFrameShare::create()
{
    return std::make_shared<InProcessFrameShare>(Private{});
}

InProcessFrameShare::InProcessFrameShare(Private)
    : state_(std::make_shared<State>()), directory_(std::make_unique<DirectoryImpl>(state_))
{
}

InProcessFrameShare::~InProcessFrameShare() = default;

bool InProcessFrameShare::isServiceReachable() const
{
    std::lock_guard guard(state_->lock);
    return state_->serviceReachable;
}

FrameShare::Directory& InProcessFrameShare::directory()
{
    return *directory_;
}

std::unique_ptr<FrameShare::Server> InProcessFrameShare::createServer(const QString& name, const QString& appName,
                                                                      const QString& uuid, FrameShareError* error)
{
    int serviceLosses = 0;
    {
        std::lock_guard guard(state_->lock);
        FrameShareError failure;
        if (!state_->serviceReachable)
            failure = {-111, QStringLiteral("frame-sharing service unreachable"), true};
        else if (state_->serverFailuresLeft > 0) {
            --state_->serverFailuresLeft;
            failure = {state_->serverFailureCode, QStringLiteral("injected server failure"), false};
        }
        if (!failure.message.isEmpty()) {
            if (error)
                *error = failure;
            return nullptr;
        }
        ++state_->serversCreated;
        ++state_->serversAlive;
        serviceLosses = state_->serviceLosses;
    }
    FrameShareDescription description{name, appName, uuid, {}};
    announce(description);
    return std::make_unique<ServerImpl>(shared_from_this(), description, serviceLosses);
}

std::unique_ptr<FrameShare::Client> InProcessFrameShare::createClient(const FrameShareDescription& description,
                                                                      NewFrameHandler onNewFrame)
{
    std::shared_ptr<const FrameShareImage> last;
    std::shared_ptr<ClientImpl> client;
    {
        std::lock_guard guard(state_->lock);
        ++state_->clientsCreated;
        const QString key = keyOf(description);
        const bool listed = std::any_of(state_->servers.begin(), state_->servers.end(),
                                        [&](const FrameShareDescription& d) { return keyOf(d) == key; });
        bool valid = state_->serviceReachable && listed;
        if (state_->clientFailuresLeft > 0) {
            --state_->clientFailuresLeft;
            valid = false;
        }
        client = std::make_shared<ClientImpl>(key, valid, std::move(onNewFrame));
        if (valid) {
            state_->clients.push_back(client);
            for (const auto& [server, frame] : state_->lastFrames)
                if (server == key)
                    last = frame;
        }
    }
    // A connecting client gets the server's current frame, as a real
    // backend's first buffer would bring it.
    if (last)
        client->receive(last);

    // The caller owns the client; the backend keeps a weak reference.
    struct Owned final : FrameShare::Client {
        std::shared_ptr<ClientImpl> impl;
        bool isValid() const override { return impl->isValid(); }
        std::shared_ptr<const FrameShareImage> newestFrame() const override { return impl->newestFrame(); }
        void stop() override { impl->stop(); }
        ~Owned() override { impl->stop(); }
    };
    auto owned = std::make_unique<Owned>();
    owned->impl = std::move(client);
    return owned;
}

void InProcessFrameShare::setServiceReachable(bool reachable)
{
    std::lock_guard guard(state_->lock);
    state_->serviceReachable = reachable;
}

void InProcessFrameShare::loseService()
{
    std::lock_guard guard(state_->lock);
    ++state_->serviceLosses;
}

void InProcessFrameShare::failServerCreations(int count, int code)
{
    std::lock_guard guard(state_->lock);
    state_->serverFailuresLeft = count;
    state_->serverFailureCode = code;
}

void InProcessFrameShare::setPublishFailure(std::optional<int> code)
{
    std::lock_guard guard(state_->lock);
    state_->publishFailure = code;
}

void InProcessFrameShare::setClientsConnected(bool connected)
{
    std::lock_guard guard(state_->lock);
    state_->clientsConnected = connected;
}

void InProcessFrameShare::failClientCreations(int count)
{
    std::lock_guard guard(state_->lock);
    state_->clientFailuresLeft = count;
}

void InProcessFrameShare::announce(const FrameShareDescription& description)
{
    {
        std::lock_guard guard(state_->lock);
        state_->servers.push_back(description);
    }
    notify(DirectoryEvent::announce, description);
}

void InProcessFrameShare::update(const FrameShareDescription& description)
{
    {
        std::lock_guard guard(state_->lock);
        for (auto& server : state_->servers)
            if (keyOf(server) == keyOf(description))
                server = description;
    }
    notify(DirectoryEvent::update, description);
}

void InProcessFrameShare::retire(const FrameShareDescription& description)
{
    std::vector<std::shared_ptr<ClientImpl>> orphans;
    {
        std::lock_guard guard(state_->lock);
        const QString key = keyOf(description);
        std::erase_if(state_->servers, [&](const FrameShareDescription& d) { return keyOf(d) == key; });
        std::erase_if(state_->lastFrames, [&](const auto& entry) { return entry.first == key; });
        for (const auto& weak : state_->clients)
            if (auto client = weak.lock(); client && client->key() == key)
                orphans.push_back(client);
    }
    for (const auto& client : orphans)
        client->serverGone();
    notify(DirectoryEvent::retire, description);
}

void InProcessFrameShare::pushFrame(const FrameShareDescription& description,
                                    std::shared_ptr<const FrameShareImage> frame)
{
    deliver(description, frame);
}

void InProcessFrameShare::deliver(const FrameShareDescription& to, const std::shared_ptr<const FrameShareImage>& frame)
{
    std::vector<std::shared_ptr<ClientImpl>> receivers;
    {
        std::lock_guard guard(state_->lock);
        const QString key = keyOf(to);
        auto last = std::find_if(state_->lastFrames.begin(), state_->lastFrames.end(),
                                 [&](const auto& entry) { return entry.first == key; });
        if (last != state_->lastFrames.end())
            last->second = frame;
        else
            state_->lastFrames.emplace_back(key, frame);
        std::erase_if(state_->clients, [](const auto& weak) { return weak.expired(); });
        for (const auto& weak : state_->clients)
            if (auto client = weak.lock(); client && client->key() == key)
                receivers.push_back(client);
    }
    for (const auto& client : receivers)
        client->receive(frame);
}

void InProcessFrameShare::notify(DirectoryEvent event, const FrameShareDescription& description)
{
    std::vector<DirectoryObserverEntry> observers;
    {
        std::lock_guard guard(state_->lock);
        std::erase_if(state_->observers, [](const DirectoryObserverEntry& o) { return !o.context || o.callback.expired(); });
        observers = state_->observers;
    }
    for (const auto& observer : observers) {
        std::weak_ptr<DirectoryObserver> weak = observer.callback;
        QMetaObject::invokeMethod(
            observer.context.data(),
            [weak, event, description] {
                // A released handle hears no more.
                if (auto callback = weak.lock())
                    (*callback)(event, description);
            },
            Qt::AutoConnection);
    }
}

int InProcessFrameShare::serversCreated() const
{
    std::lock_guard guard(state_->lock);
    return state_->serversCreated;
}

int InProcessFrameShare::serversAlive() const
{
    std::lock_guard guard(state_->lock);
    return state_->serversAlive;
}

int InProcessFrameShare::publishedFrames() const
{
    std::lock_guard guard(state_->lock);
    return state_->publishedFrames;
}

int InProcessFrameShare::clientsCreated() const
{
    std::lock_guard guard(state_->lock);
    return state_->clientsCreated;
}

}  // namespace tv::platform
