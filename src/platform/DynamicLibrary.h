#pragma once
// A shared library opened at run time (dlopen with every symbol bound at
// once): the one owner of a dlopen handle. Closing it (destruction or
// close()) calls dlclose once. Move-only. Any thread; one owner at a time.

#include <QString>

#include <optional>

namespace tv::platform {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Opens `path` with RTLD_NOW | RTLD_LOCAL: an absolute path, or a bare
    // file name that the dynamic loader's own search resolves. None when it
    // does not open.
    [[nodiscard]] static std::optional<DynamicLibrary> open(const QString& path);

    [[nodiscard]] bool isOpen() const { return handle_ != nullptr; }
    // The address of `symbol`, null when the library has none.
    [[nodiscard]] void* symbol(const char* symbol) const;
    // The symbol as a function pointer of type F, null when missing.
    template <typename F>
    [[nodiscard]] F function(const char* name) const
    {
        return reinterpret_cast<F>(symbol(name));
    }
    // The file the loader mapped (a bare name resolved); empty when closed.
    [[nodiscard]] QString loadedPath() const;
    // Keeps the library open for the rest of the process: forgets the handle.
    void leakForProcessLifetime() { handle_ = nullptr; }
    void close();

private:
    explicit DynamicLibrary(void* handle) : handle_(handle) {}
    void* handle_ = nullptr;
};

}  // namespace tv::platform
