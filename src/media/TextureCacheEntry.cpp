/*
 * Keeps a slot's texture in step with its pixel buffer, with all GL work under the slot's mutex.
 * Each GPU-job operation first waits on the fence of the texture's last write, then uploads, binds
 * or reads back, and each write leaves a new fence in the slot. prepareForSampling uploads only
 * when the slot's uploaded generation differs from the buffer's. readBack moves the buffer's
 * generation on and records it, so sampling after a read-back does no upload.
 */
#include "media/TextureCacheEntry.h"

#include "media/PixelBuffer.h"
#include "platform/GpuContext.h"
#include "platform/GpuFence.h"

namespace tv::media {

TextureCacheEntry::TextureCacheEntry(std::shared_ptr<PixelBuffer> buffer, std::shared_ptr<Slot> slot)
    : buffer_(std::move(buffer)), slot_(std::move(slot))
{
}

platform::GpuTexture::Attachment TextureCacheEntry::waitForOtherWriter(platform::GpuContext& context) const
{
    // wait() returning true means it waited for another context's write, so an earlier binding in
    // this context cannot be trusted.
    if (slot_->writeFence && slot_->writeFence->wait(context))
        return platform::GpuTexture::Attachment::fresh;
    return platform::GpuTexture::Attachment::keep;
}

model::Result<void> TextureCacheEntry::fenceWrite(platform::GpuContext& context)
{
    model::Result<std::shared_ptr<platform::GpuFence>> fence = platform::GpuFence::insert(context);
    if (!fence)
        return fence.failure();
    // The fence it replaces is deleted on its own device's GPU thread.
    slot_->writeFence = std::move(*fence);
    return {};
}

model::Result<void> TextureCacheEntry::prepareForSampling(platform::GpuContext& context)
{
    std::lock_guard lock(slot_->lock);
    // The wait comes before the bind in allocate()/upload(): a binding made
    // before the other context's write may show the old contents.
    (void)waitForOtherWriter(context);
    const std::uint64_t generation = buffer_->generation();
    // Same generation: the texture is only made sure to have a GL name and bound; no pixels are
    // copied.
    if (slot_->uploadedGeneration == generation) {
        model::Result<unsigned> name = slot_->texture->allocate(context);
        if (!name)
            return name.failure();
        return {};
    }
    model::Result<void> uploaded = slot_->texture->upload(context, buffer_->data(), buffer_->bytesPerRow());
    if (!uploaded)
        return uploaded;
    if (model::Result<void> fenced = fenceWrite(context); !fenced)
        return fenced;
    // Recorded only after both the upload and its fence succeed, so any failure leaves the upload
    // to be retried.
    slot_->uploadedGeneration = generation;
    return {};
}

bool TextureCacheEntry::holdsCurrentPixels() const
{
    std::lock_guard lock(slot_->lock);
    // A name of 0 means the texture has no GL storage yet.
    return slot_->uploadedGeneration == buffer_->generation() && slot_->texture->name() != 0;
}

bool TextureCacheEntry::bindInSharingContext(QOpenGLExtraFunctions& gl) const
{
    std::lock_guard lock(slot_->lock);
    if (slot_->uploadedGeneration != buffer_->generation() || slot_->texture->name() == 0)
        return false;
    // Every write leaves a fence, made in a device's context: never this one.
    if (slot_->writeFence)
        slot_->writeFence->waitInSharingContext(gl);
    gl.glBindTexture(GL_TEXTURE_2D, slot_->texture->name());
    return true;
}

model::Result<void> TextureCacheEntry::bindAsRenderTarget(platform::GpuContext& context)
{
    std::lock_guard lock(slot_->lock);
    // A render after another context's write must not overtake it.
    return slot_->texture->bindAsRenderTarget(context, waitForOtherWriter(context));
}

model::Result<void> TextureCacheEntry::readBack(platform::GpuContext& context)
{
    std::lock_guard lock(slot_->lock);
    const platform::GpuTexture::Attachment attachment = waitForOtherWriter(context);
    model::Result<void> read =
        slot_->texture->readBack(context, buffer_->data(), buffer_->bytesPerRow(), attachment);
    if (!read)
        return read;
    // On a fence failure the generation is not recorded, so the next sampling uploads the buffer
    // again.
    if (model::Result<void> fenced = fenceWrite(context); !fenced)
        return fenced;
    // markModified moves the buffer's generation on; recording the new value marks the texture as
    // already holding it.
    buffer_->markModified();
    slot_->uploadedGeneration = buffer_->generation();
    return {};
}

}  // namespace tv::media
