#include "media/FrameBus.h"

#include "media/PixelBuffer.h"
#include "media/TextureCache.h"
#include "platform/GpuCommandQueue.h"
#include "platform/GpuDevice.h"
#include "platform/GuiThreadCall.h"

namespace tv::media {

FrameBus& FrameBus::shared()
{
    // Left to the end of the process (threads read it until then). Made
    // through a serving once: making the device may wait for the GUI thread.
    static platform::ServingOnce once;
    static FrameBus* bus = nullptr;
    once.call([] {
        model::Result<std::shared_ptr<platform::GpuDevice>> device = platform::GpuDevice::create();
        bus = new FrameBus(device ? *device : nullptr);
    });
    return *bus;
}

FrameBus::FrameBus(std::shared_ptr<platform::GpuDevice> device)
    : device_(std::move(device)),
      commandQueue_(device_ ? device_->makeCommandQueue() : nullptr),
      textureCache_(device_ ? std::make_shared<TextureCache>(device_) : nullptr)
{
}

FrameBus::~FrameBus() = default;

std::shared_ptr<TextureCacheEntry> FrameBus::makeTexture(const std::shared_ptr<PixelBuffer>& pixelBuffer) const
{
    if (!textureCache_)
        return nullptr;
    return textureCache_->makeTexture(pixelBuffer);
}

std::shared_ptr<platform::GpuTexture> FrameBus::texture(const std::shared_ptr<PixelBuffer>& pixelBuffer) const
{
    const std::shared_ptr<TextureCacheEntry> entry = makeTexture(pixelBuffer);
    return entry ? entry->texture() : nullptr;
}

void FrameBus::publish(const ProgramLayerID& key, std::shared_ptr<PixelBuffer> pixelBuffer, double timestamp)
{
    if (!pixelBuffer || pixelBuffer->width() < 1 || pixelBuffer->height() < 1)
        return;
    std::shared_ptr<TextureCacheEntry> entry = makeTexture(pixelBuffer);
    const std::int64_t width = pixelBuffer->width();
    const std::int64_t height = pixelBuffer->height();
    MasterVideoFrame frame(std::move(pixelBuffer), std::move(entry), timestamp, width, height);

    std::optional<MasterVideoFrame> replaced;  // released after the lock
    std::shared_ptr<const Handlers> handlers;
    bool flushNow = false;
    {
        std::lock_guard lock(lock_);
        if (auto stored = frames_.find(key); stored != frames_.end()) {
            replaced.emplace(std::move(stored->second));
            stored->second = frame;
        } else {
            frames_.emplace(key, frame);
        }
        if (auto found = listeners_.find(key); found != listeners_.end())
            handlers = found->second;
        ++flushCounter_;
        if (flushCounter_ >= kFlushInterval && textureCache_) {
            flushCounter_ = 0;
            flushNow = true;
        }
    }
    // The replaced frame goes first, so that this flush frees its texture;
    // the cache has a lock of its own, and the bus's stays short.
    replaced.reset();
    if (flushNow)
        textureCache_->flush();
    if (handlers) {
        for (const auto& [token, handler] : *handlers)
            handler(frame);
    }
}

std::optional<MasterVideoFrame> FrameBus::latestFrame(const ProgramLayerID& key) const
{
    std::lock_guard lock(lock_);
    if (auto found = frames_.find(key); found != frames_.end())
        return found->second;
    return std::nullopt;
}

void FrameBus::subscribe(const ProgramLayerID& key, const QUuid& token, Handler handler)
{
    std::shared_ptr<const Handlers> previous;  // may hold captures; released after the lock
    std::lock_guard lock(lock_);
    std::shared_ptr<const Handlers>& current = listeners_[key];
    auto updated = current ? std::make_shared<Handlers>(*current) : std::make_shared<Handlers>();
    (*updated)[token] = std::move(handler);
    previous = std::exchange(current, std::move(updated));
}

void FrameBus::unsubscribe(const ProgramLayerID& key, const QUuid& token)
{
    std::shared_ptr<const Handlers> previous;
    std::lock_guard lock(lock_);
    auto found = listeners_.find(key);
    if (found == listeners_.end() || !found->second || found->second->count(token) == 0)
        return;
    auto updated = std::make_shared<Handlers>(*found->second);
    updated->erase(token);
    previous = std::exchange(found->second, std::move(updated));
}

std::int64_t FrameBus::flushCounter() const
{
    std::lock_guard lock(lock_);
    return flushCounter_;
}

}  // namespace tv::media
