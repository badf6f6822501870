#include "diagnostics/AppError.h"

#include "diagnostics/ErrorManager.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>

namespace tv::diagnostics {

namespace {

QString lastComponent(const QUrl& url)
{
    return url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName() : url.fileName();
}

}  // namespace

AppError AppError::projectSaveFailed(QString underlying)
{
    return {Kind::projectSaveFailed, {}, std::move(underlying), {}};
}
AppError AppError::projectLoadFailed(QString underlying)
{
    return {Kind::projectLoadFailed, {}, std::move(underlying), {}};
}
AppError AppError::projectFileCorrupted(QString underlying)
{
    return {Kind::projectFileCorrupted, {}, std::move(underlying), {}};
}
AppError AppError::bookmarkCreationFailed(QUrl url) { return {Kind::bookmarkCreationFailed, {}, {}, std::move(url)}; }
AppError AppError::fileIOFailed(QString message, std::optional<QString> underlying)
{
    return {Kind::fileIOFailed, std::move(message), std::move(underlying), {}};
}
AppError AppError::jsonSerializationFailed(QString message)
{
    return {Kind::jsonSerializationFailed, std::move(message), {}, {}};
}
AppError AppError::audioDeviceConfigurationFailed(QString message)
{
    return {Kind::audioDeviceConfigurationFailed, std::move(message), {}, {}};
}
AppError AppError::invalidDataFormat(QString message) { return {Kind::invalidDataFormat, std::move(message), {}, {}}; }
AppError AppError::mediaDecodeFailed(QUrl url, std::optional<QString> underlying)
{
    return {Kind::mediaDecodeFailed, {}, std::move(underlying), std::move(url)};
}
AppError AppError::bookmarkResolutionFailed() { return {Kind::bookmarkResolutionFailed, {}, {}, {}}; }

QString AppError::title() const
{
    switch (kind_) {
    case Kind::projectSaveFailed: return QStringLiteral("Failed to Save Project");
    case Kind::projectLoadFailed: return QStringLiteral("Failed to Load Project");
    case Kind::projectFileCorrupted: return QStringLiteral("Project File Corrupted");
    case Kind::bookmarkCreationFailed: return QStringLiteral("File Access Warning");
    case Kind::fileIOFailed: return QStringLiteral("File I/O Error");
    case Kind::jsonSerializationFailed: return QStringLiteral("Data Serialization Error");
    case Kind::audioDeviceConfigurationFailed: return QStringLiteral("Audio Configuration Error");
    case Kind::invalidDataFormat: return QStringLiteral("Invalid Data Format");
    case Kind::mediaDecodeFailed: return QStringLiteral("Media Decode Error");
    case Kind::bookmarkResolutionFailed: return QStringLiteral("Failed to Resolve File Location");
    }
    return {};
}

QString AppError::detailMessage() const
{
    const QString underlying = underlying_.value_or(QString());
    switch (kind_) {
    case Kind::projectSaveFailed:
        return QStringLiteral("The project could not be saved to disk. Underlying error: ") + underlying;
    case Kind::projectLoadFailed:
        return QStringLiteral("The project could not be loaded. It may be missing or inaccessible. Underlying error: ")
               + underlying;
    case Kind::projectFileCorrupted:
        return QStringLiteral("The project file could not be read. It may be corrupted or created by an "
                              "incompatible version. Underlying error: ")
               + underlying;
    case Kind::bookmarkCreationFailed:
        return QStringLiteral("Could not create a security bookmark for '") + lastComponent(url_)
               + QStringLiteral("'. The file may become inaccessible after you restart the app. Try moving it to a "
                                "different folder.");
    case Kind::fileIOFailed:
        return underlying_ ? message_ + QStringLiteral(": ") + *underlying_ : message_;
    case Kind::jsonSerializationFailed:
    case Kind::audioDeviceConfigurationFailed:
    case Kind::invalidDataFormat:
        return message_;
    case Kind::mediaDecodeFailed:
        if (underlying_)
            return QStringLiteral("Failed to decode media file '") + lastComponent(url_) + QStringLiteral("': ")
                   + *underlying_;
        return QStringLiteral("Failed to decode media file '") + lastComponent(url_)
               + QStringLiteral("'. The file may be corrupt or in an unsupported format.");
    case Kind::bookmarkResolutionFailed:
        return QStringLiteral("Could not locate the project file. It may have been moved, renamed, or deleted.");
    }
    return {};
}

void reportOnMainThread(const AppError& error)
{
    ErrorManager* manager = &ErrorManager::shared();
    QMetaObject::invokeMethod(manager, [manager, error] { manager->reportAppError(error, true); },
                              Qt::QueuedConnection);
}

}  // namespace tv::diagnostics
