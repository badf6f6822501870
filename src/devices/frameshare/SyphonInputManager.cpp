/*
 * Receives frames from a frame-sharing server and keeps a BGRA copy of the newest one. connect
 * finds a server in the backend's directory, and connectClient creates a client whose new-frame
 * callback copies into a pooled buffer; a directory observer watches for that server retiring and
 * then disconnects. The client, the newest frame, the pool and the server identity are shared
 * under lock_; pixel copies run outside it, and each stored result is kept only if the client it
 * came from is still the current one. Callbacks hold a weak reference, so the manager must be made
 * through create.
 */
#include "devices/frameshare/SyphonInputManager.h"

#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "media/PixelBuffer.h"
#include "media/PixelBufferPool.h"

#include <QObject>

#include <cstring>

namespace tv::devices {

namespace {

// The first description `matches` accepts, in directory order.
template <typename Match>
const platform::FrameShareDescription* firstMatch(const std::vector<platform::FrameShareDescription>& descriptions,
                                                  Match matches)
{
    // Returns a pointer into descriptions, valid only while that vector lives.
    for (const auto& description : descriptions)
        if (matches(description))
            return &description;
    return nullptr;
}

}  // namespace

std::shared_ptr<SyphonInputManager> SyphonInputManager::create()
{
    return create(Options{});
}

std::shared_ptr<SyphonInputManager> SyphonInputManager::create(Options options)
{
    // Private keeps construction to create, so every manager is owned by a shared_ptr and
    // weak_from_this works.
    return std::make_shared<SyphonInputManager>(Private{}, std::move(options));
}

SyphonInputManager::SyphonInputManager(Private, Options options)
    : backend_(options.backend ? std::move(options.backend) : platform::FrameShare::system()),
      errorManager_(options.errorManager ? options.errorManager : &diagnostics::ErrorManager::shared()),
      context_(new QObject)
{
}

void SyphonInputManager::LaterDeleter::operator()(QObject* object) const
{
    // Deletion is deferred to the event loop of the object's thread rather than done in place.
    object->deleteLater();
}

SyphonInputManager::~SyphonInputManager()
{
    // Stops the client and drops the observer before the members are destroyed.
    disconnect();
}

bool SyphonInputManager::connect(const QString& serverName, const std::optional<QString>& applicationName)
{
    disconnect();
    // Whitespace-only names fail; a non-blank key is used untrimmed.
    const QString key = serverName.trimmed().isEmpty() ? QString() : serverName;
    if (key.isEmpty())
        return false;
    std::vector<platform::FrameShareDescription> descriptions = backend_->directory().servers();
    // An application name narrows the search to that application's servers; an empty one filters
    // nothing.
    if (applicationName && !applicationName->isEmpty())
        std::erase_if(descriptions, [&](const auto& d) { return d.appName != *applicationName; });
    if (descriptions.empty())
        return false;
    // An exact uuid or name match wins over a substring match: key "cam" picks a server named
    // "cam" even when one named "Main Camera" comes first.
    const platform::FrameShareDescription* found =
        firstMatch(descriptions, [&](const auto& d) { return d.uuid == key || d.name == key; });
    if (!found)
        found = firstMatch(descriptions, [&](const auto& d) {
            return d.name.contains(key, Qt::CaseInsensitive) || d.appName.contains(key, Qt::CaseInsensitive);
        });
    if (!found)
        return false;
    return connectClient(*found);
}

bool SyphonInputManager::connectClient(const platform::FrameShareDescription& description)
{
    disconnect();
    // The stored name, used later to recognise this server's retirement, falls back to
    // kDefaultServerName when the server has none.
    const QString name = description.name.isEmpty() ? QString::fromLatin1(kDefaultServerName) : description.name;
    std::weak_ptr<SyphonInputManager> weak = weak_from_this();
    std::shared_ptr<platform::FrameShare::Client> client = backend_->createClient(description, [weak] {
        if (auto self = weak.lock())
            self->handleNewFrame();
    });
    // A client that exists but is not valid is stopped before failing.
    if (!client || !client->isValid()) {
        if (client)
            client->stop();
        return false;
    }
    {
        std::lock_guard guard(lock_);
        client_ = std::move(client);
        isConnected_ = true;
        currentServerName_ = name;
        currentServerUuid_ = description.uuid;
    }
    // Started only after the state is set, since a retire event is matched against that state.
    observeRetire();
    // Hold a frame now rather than at the server's next one.
    handleNewFrame();
    return true;
}

void SyphonInputManager::observeRetire()
{
    std::weak_ptr<SyphonInputManager> weak = weak_from_this();
    retireObserver_ = backend_->directory().observe(
        context_.get(), [weak](platform::FrameShare::DirectoryEvent event, const platform::FrameShareDescription& d) {
            // Only retire events matter; the observer lives until retireObserver_ is reset.
            if (event != platform::FrameShare::DirectoryEvent::retire)
                return;
            if (auto self = weak.lock())
                self->handleRetire(d);
        });
}

void SyphonInputManager::handleRetire(const platform::FrameShareDescription& retired)
{
    std::optional<QString> name;
    QString uuid;
    {
        std::lock_guard guard(lock_);
        name = currentServerName_;
        uuid = currentServerUuid_;
    }
    // No name means no server is connected.
    if (!name)
        return;
    bool ours = false;
    if (!uuid.isEmpty() && !retired.uuid.isEmpty()) {
        // Both carry a uuid: it alone tells servers of the same name apart.
        ours = uuid == retired.uuid;
    } else {
        // Without two uuids, the stored name is compared with the retired uuid, its name, or "app
        // - name".
        ours = *name == retired.uuid || *name == retired.name
               || *name == retired.appName + QStringLiteral(" - ") + retired.name;
    }
    if (!ours)
        return;
    qCCritical(diagnostics::AppLogger::syphon(), "[Frame-sharing input] Active frame-sharing server retired: %s",
               qUtf8Printable(*name));
    errorManager_->report(QStringLiteral("Frame-sharing server '%1' was retired/disconnected.").arg(*name),
                          diagnostics::ErrorSeverity::warning, diagnostics::KnownErrorCategory::syphonError);
    disconnect();
}

void SyphonInputManager::disconnect()
{
    // Dropped first, so no retire event arrives for a server being let go.
    retireObserver_.reset();
    std::shared_ptr<platform::FrameShare::Client> client;
    std::shared_ptr<media::PixelBuffer> frame;
    {
        std::lock_guard guard(lock_);
        client = std::move(client_);
        frame = std::move(latestFrame_);
        client_.reset();
        latestFrame_.reset();
        isConnected_ = false;
        currentServerName_.reset();
        currentServerUuid_.clear();
    }
    // The client is stopped, and the old frame released, after the lock is let go.
    if (client)
        client->stop();
}

bool SyphonInputManager::isConnected() const
{
    std::lock_guard guard(lock_);
    return isConnected_;
}

std::optional<QString> SyphonInputManager::currentServerName() const
{
    std::lock_guard guard(lock_);
    return currentServerName_;
}

void SyphonInputManager::handleNewFrame()
{
    std::shared_ptr<platform::FrameShare::Client> client;
    {
        std::lock_guard guard(lock_);
        client = client_;
    }
    if (!client)
        return;
    std::shared_ptr<media::PixelBuffer> buffer = bufferFromClient(*client);
    if (!buffer)
        return;
    std::lock_guard guard(lock_);
    // A disconnection while the frame was copied keeps nothing.
    if (client_ == client)
        latestFrame_ = std::move(buffer);
}

std::shared_ptr<media::PixelBuffer> SyphonInputManager::copyLatestFrame()
{
    std::shared_ptr<platform::FrameShare::Client> client;
    {
        std::lock_guard guard(lock_);
        // A held frame is returned as is; only when there is none does this copy straight from the
        // client.
        if (latestFrame_)
            return latestFrame_;
        client = client_;
    }
    if (!client)
        return nullptr;
    std::shared_ptr<media::PixelBuffer> buffer = bufferFromClient(*client);
    if (!buffer)
        return nullptr;
    std::lock_guard guard(lock_);
    // The copy is returned even when a disconnection intervened, but it is then not kept.
    if (client_ == client)
        latestFrame_ = buffer;
    return buffer;
}

std::shared_ptr<media::PixelBuffer> SyphonInputManager::bufferFromClient(const platform::FrameShare::Client& client)
{
    const std::shared_ptr<const platform::FrameShareImage> image = client.newestFrame();
    // Frames with no area, or with fewer bytes than bytesPerRow times height, are refused.
    if (!image || image->width < 1 || image->height < 1
        || image->pixels.size() < image->bytesPerRow * std::size_t(image->height))
        return nullptr;
    std::shared_ptr<media::PixelBufferPool> pool;
    {
        std::lock_guard guard(lock_);
        // The pool is reused only for the same size; otherwise a new one replaces it.
        if (pool_ && pool_->width() == image->width && pool_->height() == image->height)
            pool = pool_;
    }
    if (!pool) {
        pool = media::PixelBufferPool::create(image->width, image->height, media::PixelFormat::bgra8);
        if (!pool)
            return nullptr;  // the old pool, if any, stays
        std::lock_guard guard(lock_);
        pool_ = pool;
    }
    std::shared_ptr<media::PixelBuffer> buffer = pool->acquire();
    if (!buffer)
        return nullptr;
    // Source rows are bytesPerRow apart, and only width*4 bytes of each are copied: a frame 1920
    // wide with 7936-byte rows copies 7680 bytes per row.
    const std::size_t rowBytes = std::size_t(image->width) * 4;
    for (int y = 0; y < image->height; ++y)
        std::memcpy(buffer->row(y), image->pixels.data() + image->bytesPerRow * std::size_t(y), rowBytes);
    return buffer;
}

}  // namespace tv::devices
