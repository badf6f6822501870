/*
 * Finds, opens and initialises the NDI runtime and binds its sender entry points. shared builds
 * one instance from defaultCandidatePaths. The constructor's load opens the first usable candidate
 * through openFirstCandidate and looks up each symbol. It then either reports an incompatibility
 * and closes the library, or stores the pointers, keeps the library and calls initialize. Reports
 * reach the error manager through a queued call; locateRuntime uses the same opening rule but
 * keeps nothing.
 */
#include "devices/ndi/NDILibrary.h"

#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

namespace tv::devices {

namespace {

// Beside the executable first (a relocatable install ships the runtime in
// its own lib folder), then the dynamic loader's search with the runtime's
// versioned names, then the usual install folders.
constexpr const char* kBesideExecutable[] = {"../lib/libndi.so", "libndi.so"};
// Bare names are resolved by the dynamic loader's own search; the higher versioned name is tried
// first.
constexpr const char* kSearched[] = {"libndi.so.6", "libndi.so.5", "libndi.so"};
constexpr const char* kInstallFolders[] = {"/usr/local/lib/libndi.so", "/usr/lib/libndi.so"};

// The queued call runs log on the error manager's thread, and the QPointer skips it if that object
// is gone by then. title and message are stored as raw pointers, so they must outlive the call;
// the callers here pass static constants.
void postReport(diagnostics::ErrorManager* errors, diagnostics::ErrorSeverity severity, const char* title,
                const char* message)
{
    QPointer<diagnostics::ErrorManager> target(errors);
    QMetaObject::invokeMethod(
        errors,
        [target, severity, title, message] {
            if (target)
                target->log(severity, diagnostics::KnownErrorCategory::ndiConnectionLost, QString::fromUtf8(title),
                            QString::fromUtf8(message));
        },
        Qt::QueuedConnection);
}

}  // namespace

const NDILibrary& NDILibrary::shared()
{
    // A function-local static, so construction happens once even when the first calls come from
    // several threads.
    static const NDILibrary instance(defaultCandidatePaths());
    return instance;
}

NDILibrary::NDILibrary(const QStringList& candidates, diagnostics::ErrorManager* errors)
{
    load(candidates, errors ? errors : &diagnostics::ErrorManager::shared());
}

// The runtime stays open for the rest of the process whatever happens to
// this table: its own threads may still run, and unloading it under them
// would crash at exit.
NDILibrary::~NDILibrary() { library_.leakForProcessLifetime(); }

QStringList NDILibrary::candidatePaths(const QString& executableFolder)
{
    QStringList paths;
    // Skips empty and repeated paths, keeping the first position each one appeared in.
    const auto add = [&paths](const QString& path) {
        if (!path.isEmpty() && !paths.contains(path))
            paths.append(path);
    };
    // An empty or relative folder would resolve against the working folder, so those entries are
    // left out. Example: /opt/app/bin gives /opt/app/lib/libndi.so, then /opt/app/bin/libndi.so.
    if (!executableFolder.isEmpty() && QDir::isAbsolutePath(executableFolder)) {
        const QDir folder(executableFolder);
        for (const char* entry : kBesideExecutable)
            add(QDir::cleanPath(folder.absoluteFilePath(QString::fromLatin1(entry))));
    }
    for (const char* entry : kSearched)
        add(QString::fromLatin1(entry));
    for (const char* entry : kInstallFolders)
        add(QString::fromLatin1(entry));
    return paths;
}

QStringList NDILibrary::defaultCandidatePaths()
{
    return candidatePaths(QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString());
}

std::optional<NDILibrary::Opened> NDILibrary::openFirstCandidate(const QStringList& candidates)
{
    for (const QString& path : candidates) {
        // A relative path with a folder in it would be looked up from the
        // working folder: never tried.
        if (!QDir::isAbsolutePath(path) && path.contains(QLatin1Char('/')))
            continue;
        if (std::optional<platform::DynamicLibrary> library = platform::DynamicLibrary::open(path))
            return Opened{std::move(*library), path};
    }
    return std::nullopt;
}

std::optional<QString> NDILibrary::locateRuntime(const QStringList& candidates)
{
    const std::optional<Opened> opened = openFirstCandidate(candidates);
    if (!opened)
        return std::nullopt;
    const QString loaded = opened->library.loadedPath();
    const QString path = loaded.isEmpty() ? opened->path : loaded;
    // canonicalFilePath resolves links and is empty for a file it cannot find, such as a bare
    // name, in which case the uncanonical path is returned.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

void NDILibrary::load(const QStringList& candidates, diagnostics::ErrorManager* errors)
{
    std::optional<Opened> opened = openFirstCandidate(candidates);
    if (!opened) {
        postReport(errors, diagnostics::ErrorSeverity::warning, kNotFoundTitle, kNotFoundMessage);
        return;
    }
    qCInfo(diagnostics::AppLogger::ndi(), "Found NDI SDK at %s", qUtf8Printable(opened->path));
    const platform::DynamicLibrary& library = opened->library;
    // Only initialize, send_create, send_video_v2 and send_destroy are required. The others may be
    // null and are stored as null.
    const auto init = library.function<NDIInitializeFn>(kNDIInitializeSymbol);
    const auto create = library.function<NDISendCreateFn>(kNDISendCreateSymbol);
    const auto video = library.function<NDISendVideoFn>(kNDISendVideoSymbol);
    const auto videoAsync = library.function<NDISendVideoFn>(kNDISendVideoAsyncSymbol);
    const auto audio = library.function<NDISendAudioInterleaved32fFn>(kNDISendAudioSymbol);
    const auto destroySender = library.function<NDISendDestroyFn>(kNDISendDestroySymbol);
    const auto destroyRuntime = library.function<NDIDestroyFn>(kNDIDestroySymbol);
    if (const auto version = library.function<NDIVersionFn>(kNDIVersionSymbol)) {
        const char* text = version();
        qCInfo(diagnostics::AppLogger::ndi(), "Loaded NDI SDK Version: %s", text ? text : "");
    } else {
        qCCritical(diagnostics::AppLogger::ndi(),
                   "Warning: NDI SDK version function not found. Function pointers may be incompatible.");
    }
    if (!init || !create || !video || !destroySender) {
        postReport(errors, diagnostics::ErrorSeverity::error, kIncompatibleTitle, kIncompatibleMessage);
        // Nothing has been stored yet, so every field stays null and path() stays empty.
        opened->library.close();
        return;
    }
    initialize = init;
    send_create = create;
    send_video_v2 = video;
    send_video_async_v2 = videoAsync;
    util_send_send_audio_interleaved_32f = audio;
    send_destroy = destroySender;
    destroy = destroyRuntime;
    library_ = std::move(opened->library);
    path_ = opened->path;
    // A failed initialize is not reported: the fields and the open library are kept, but
    // isLoaded() stays false.
    if (!initialize())
        return;
    isLoaded_ = true;
    qCInfo(diagnostics::AppLogger::ndi(), "NDI SDK loaded and initialized successfully.");
}

}  // namespace tv::devices
