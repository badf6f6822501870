#include "platform/LeakCheckSupport.h"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <string>
#include <string_view>
#include <vector>
#endif

namespace tv::platform {

#if defined(__SANITIZE_ADDRESS__)
namespace {

// The modules of Mesa's drivers and the libraries only they load.
bool isGpuDriverModule(std::string_view path)
{
    for (const std::string_view part : {"_dri.so", "libgallium", "libLLVM", "libGLX_mesa", "libEGL_mesa"}) {
        if (path.find(part) != std::string_view::npos)
            return true;
    }
    return false;
}

int collectDriverModule(dl_phdr_info* info, size_t, void* data)
{
    if (info->dlpi_name && isGpuDriverModule(info->dlpi_name))
        static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
    return 0;
}

}  // namespace
#endif

int keepGpuDriversLoadedUntilExit()
{
#if defined(__SANITIZE_ADDRESS__)
    std::vector<std::string> modules;
    dl_iterate_phdr(collectDriverModule, &modules);
    int pinned = 0;
    for (const std::string& module : modules) {
        // RTLD_NOLOAD finds the module already loaded; RTLD_NODELETE keeps it
        // mapped through every later dlclose. The handle is never closed.
        if (dlopen(module.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE))
            ++pinned;
    }
    return pinned;
#else
    return 0;
#endif
}

}  // namespace tv::platform
