#pragma once
// NDIReceiveLibrary: the NDI runtime's find and receive entry points, looked
// up at run time from the same candidate list and by the same opening rule
// as NDILibrary. Loaded only when all eight functions exist; otherwise the
// library is closed again and nothing is stored. Nothing is reported: a
// missing runtime simply finds no sources.
//
// Threads: shared() from any thread (one-time initialisation); after
// construction the fields are only read.

#include "devices/ndi/NDIRuntimeTypes.h"
#include "platform/DynamicLibrary.h"

#include <QStringList>

namespace tv::devices {

class NDIReceiveLibrary final {
public:
    [[nodiscard]] static const NDIReceiveLibrary& shared();

    explicit NDIReceiveLibrary(const QStringList& candidates);
    ~NDIReceiveLibrary();
    NDIReceiveLibrary(const NDIReceiveLibrary&) = delete;
    NDIReceiveLibrary& operator=(const NDIReceiveLibrary&) = delete;

    [[nodiscard]] bool isLoaded() const { return isLoaded_; }

    // ---- the function table; all set or all null ----
    NDIFindCreateFn find_create_v2 = nullptr;
    NDIFindDestroyFn find_destroy = nullptr;
    NDIFindGetCurrentSourcesFn find_get_current_sources = nullptr;
    NDIFindWaitForSourcesFn find_wait_for_sources = nullptr;
    NDIRecvCreateFn recv_create_v3 = nullptr;
    NDIRecvDestroyFn recv_destroy = nullptr;
    NDIRecvCaptureFn recv_capture_v2 = nullptr;
    NDIRecvFreeVideoFn recv_free_video_v2 = nullptr;

private:
    bool isLoaded_ = false;
    platform::DynamicLibrary library_;
};

}  // namespace tv::devices
