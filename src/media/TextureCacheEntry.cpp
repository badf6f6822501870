#include "media/TextureCacheEntry.h"

#include "media/PixelBuffer.h"
#include "platform/GpuContext.h"

namespace tv::media {

TextureCacheEntry::TextureCacheEntry(std::shared_ptr<PixelBuffer> buffer, std::shared_ptr<Slot> slot)
    : buffer_(std::move(buffer)), slot_(std::move(slot))
{
}

model::Result<void> TextureCacheEntry::prepareForSampling(platform::GpuContext& context)
{
    std::lock_guard lock(slot_->lock);
    const std::uint64_t generation = buffer_->generation();
    if (slot_->uploadedGeneration == generation) {
        model::Result<unsigned> name = slot_->texture->allocate(context);
        if (!name)
            return name.failure();
        return {};
    }
    model::Result<void> uploaded = slot_->texture->upload(context, buffer_->data(), buffer_->bytesPerRow());
    if (!uploaded)
        return uploaded;
    slot_->uploadedGeneration = generation;
    return {};
}

model::Result<void> TextureCacheEntry::bindAsRenderTarget(platform::GpuContext& context)
{
    std::lock_guard lock(slot_->lock);
    return slot_->texture->bindAsRenderTarget(context);
}

model::Result<void> TextureCacheEntry::readBack(platform::GpuContext& context)
{
    std::lock_guard lock(slot_->lock);
    model::Result<void> read = slot_->texture->readBack(context, buffer_->data(), buffer_->bytesPerRow());
    if (!read)
        return read;
    buffer_->markModified();
    slot_->uploadedGeneration = buffer_->generation();
    return {};
}

}  // namespace tv::media
