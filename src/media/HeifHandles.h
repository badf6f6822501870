#pragma once
// Move-only owners of the libheif objects that the still-image decoder uses.
// Any thread; one owner per object.

#include <libheif/heif.h>

#include <memory>

namespace tv::media {

struct HeifContextDeleter {
    void operator()(heif_context* context) const noexcept { heif_context_free(context); }
};
struct HeifImageHandleDeleter {
    void operator()(heif_image_handle* handle) const noexcept { heif_image_handle_release(handle); }
};
struct HeifImageDeleter {
    void operator()(heif_image* image) const noexcept { heif_image_release(image); }
};

using HeifContextHandle = std::unique_ptr<heif_context, HeifContextDeleter>;
using HeifImageHandleHandle = std::unique_ptr<heif_image_handle, HeifImageHandleDeleter>;
using HeifImageHandle = std::unique_ptr<heif_image, HeifImageDeleter>;

}  // namespace tv::media
