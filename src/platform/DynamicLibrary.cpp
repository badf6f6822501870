/*
 * Owns one dlopen handle and hands out its symbols; a move passes the handle on and leaves the
 * source empty, so dlclose runs only from the holder's close().
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <link.h>

#include <utility>

namespace tv::platform {

DynamicLibrary::~DynamicLibrary() { close(); }

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept
{
    // Without this check a self-move would close the very handle it then keeps.
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

std::optional<DynamicLibrary> DynamicLibrary::open(const QString& path)
{
    const QByteArray native = path.toUtf8();
    void* const handle = ::dlopen(native.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return std::nullopt;
    return DynamicLibrary(handle);
}

void* DynamicLibrary::symbol(const char* symbol) const
{
    return handle_ ? ::dlsym(handle_, symbol) : nullptr;
}

void DynamicLibrary::close()
{
    // Clearing the handle before dlclose makes a second close(), the destructor's included, do
    // nothing.
    if (void* const handle = std::exchange(handle_, nullptr))
        ::dlclose(handle);
}

QString DynamicLibrary::loadedPath() const
{
    if (!handle_)
        return {};
    struct link_map* map = nullptr;
    // The loader's link map holds the path it actually mapped, also for a bare name it searched.
    if (::dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
        return {};
    return QString::fromLocal8Bit(map->l_name);
}

}  // namespace tv::platform
