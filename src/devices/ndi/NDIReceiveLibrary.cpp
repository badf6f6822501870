/*
 * Binds the NDI finder and receiver entry points. shared constructs one instance from NDILibrary's
 * default candidates. The constructor opens the first candidate by NDILibrary's rule and looks up
 * all eight symbols. It stores them and keeps the library only when every one is present;
 * otherwise every field stays null and isLoaded() stays false.
 */
#include "devices/ndi/NDIReceiveLibrary.h"

#include "devices/ndi/NDILibrary.h"

namespace tv::devices {

const NDIReceiveLibrary& NDIReceiveLibrary::shared()
{
    static const NDIReceiveLibrary instance(NDILibrary::defaultCandidatePaths());
    return instance;
}

NDIReceiveLibrary::NDIReceiveLibrary(const QStringList& candidates)
{
    std::optional<NDILibrary::Opened> opened = NDILibrary::openFirstCandidate(candidates);
    if (!opened)
        return;
    const platform::DynamicLibrary& library = opened->library;
    const auto findCreate = library.function<NDIFindCreateFn>(kNDIFindCreateSymbol);
    const auto findDestroy = library.function<NDIFindDestroyFn>(kNDIFindDestroySymbol);
    const auto currentSources = library.function<NDIFindGetCurrentSourcesFn>(kNDIFindGetCurrentSourcesSymbol);
    const auto waitForSources = library.function<NDIFindWaitForSourcesFn>(kNDIFindWaitForSourcesSymbol);
    const auto recvCreate = library.function<NDIRecvCreateFn>(kNDIRecvCreateSymbol);
    const auto recvDestroy = library.function<NDIRecvDestroyFn>(kNDIRecvDestroySymbol);
    const auto capture = library.function<NDIRecvCaptureFn>(kNDIRecvCaptureSymbol);
    const auto freeVideo = library.function<NDIRecvFreeVideoFn>(kNDIRecvFreeVideoSymbol);
    // Checking all eight before storing any keeps the table all-set or all-null, so callers need
    // check only isLoaded().
    if (!findCreate || !findDestroy || !currentSources || !waitForSources || !recvCreate || !recvDestroy ||
        !capture || !freeVideo)
        return;  // `opened` closes the library
    find_create_v2 = findCreate;
    find_destroy = findDestroy;
    find_get_current_sources = currentSources;
    find_wait_for_sources = waitForSources;
    recv_create_v3 = recvCreate;
    recv_destroy = recvDestroy;
    recv_capture_v2 = capture;
    recv_free_video_v2 = freeVideo;
    // The library is kept only together with a complete table; the destructor then leaves it open
    // for the process's lifetime.
    library_ = std::move(opened->library);
    isLoaded_ = true;
}

// Receivers' threads may outlive this table: the runtime stays open.
NDIReceiveLibrary::~NDIReceiveLibrary() { library_.leakForProcessLifetime(); }

}  // namespace tv::devices
