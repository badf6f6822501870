#pragma once
// NDILibrary: the NDI runtime's sender entry points, looked up at run time.
// The runtime is never linked: it is searched for in an ordered list of
// places (candidatePaths), the first that opens is used, and its functions
// are found by name. shared() loads once per process, on first use, and
// keeps the library open for the rest of the process; a runtime installed
// later takes effect after a restart. A constructor with an explicit list
// serves tests.
//
// What callers may rely on: only isLoaded(). The function fields are set
// even when initialisation fails (the library then stays open, unused).
// Reports ("NDI SDK Not Found", "NDI SDK Incompatible") are posted to the
// error manager on the main thread; developer log lines go to the NDI
// category.
//
// Threads: shared() from any thread (one-time initialisation); after
// construction the fields are only read.

#include "devices/ndi/NDIRuntimeTypes.h"
#include "platform/DynamicLibrary.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tv::diagnostics {
class ErrorManager;
}

namespace tv::devices {

class NDILibrary final {
public:
    static constexpr char kNotFoundTitle[] = "NDI SDK Not Found";
    static constexpr char kNotFoundMessage[] =
        "No NDI runtime was found in the standard installation paths. NDI output will be disabled until the NDI "
        "SDK is installed.";
    static constexpr char kIncompatibleTitle[] = "NDI SDK Incompatible";
    static constexpr char kIncompatibleMessage[] =
        "The installed NDI runtime is missing required symbols and could not be loaded. NDI output will be "
        "disabled. Try reinstalling the NDI SDK.";

    // The process's instance, searched for in candidatePaths() of the
    // executable's folder on first use.
    [[nodiscard]] static const NDILibrary& shared();

    // Loads from `candidates` in order. `errors` (non-owning) receives the
    // reports; null: ErrorManager::shared().
    explicit NDILibrary(const QStringList& candidates, diagnostics::ErrorManager* errors = nullptr);
    ~NDILibrary();
    NDILibrary(const NDILibrary&) = delete;
    NDILibrary& operator=(const NDILibrary&) = delete;

    // The ordered, duplicate-free list of places to look, for a program
    // whose executable lies in `executableFolder` (empty: unknown, and
    // those entries are left out). Absolute paths or bare names only: never
    // a path relative to the working folder.
    [[nodiscard]] static QStringList candidatePaths(const QString& executableFolder);
    // candidatePaths of the running program's folder.
    [[nodiscard]] static QStringList defaultCandidatePaths();

    struct Opened {
        platform::DynamicLibrary library;
        QString path;
    };
    // The first candidate that opens, with its path; candidates that fail
    // are skipped silently.
    [[nodiscard]] static std::optional<Opened> openFirstCandidate(const QStringList& candidates);

    // The file of the first candidate that opens, resolved by the loader,
    // for the acknowledgements: nothing is initialised and nothing reported.
    [[nodiscard]] static std::optional<QString> locateRuntime(const QStringList& candidates);

    [[nodiscard]] bool isLoaded() const { return isLoaded_; }
    // The path the runtime was opened from; empty when none opened (or it
    // was closed again).
    [[nodiscard]] const QString& path() const { return path_; }

    // ---- the function table; null when missing ----
    NDIInitializeFn initialize = nullptr;
    NDISendCreateFn send_create = nullptr;
    NDISendVideoFn send_video_v2 = nullptr;
    NDISendVideoFn send_video_async_v2 = nullptr;
    NDISendAudioInterleaved32fFn util_send_send_audio_interleaved_32f = nullptr;
    NDISendDestroyFn send_destroy = nullptr;
    NDIDestroyFn destroy = nullptr;

private:
    void load(const QStringList& candidates, diagnostics::ErrorManager* errors);

    bool isLoaded_ = false;
    QString path_;
    platform::DynamicLibrary library_;
};

}  // namespace tv::devices
