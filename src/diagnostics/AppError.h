#pragma once
// The application's error cases for project files, bookmarks, file I/O,
// serialisation, audio configuration, data formats and media decoding. Each
// knows its user-facing title and message. A plain immutable value; any
// thread.

#include <QString>
#include <QUrl>

#include <optional>

namespace tv::diagnostics {

class AppError {
public:
    enum class Kind {
        projectSaveFailed,
        projectLoadFailed,
        projectFileCorrupted,
        bookmarkCreationFailed,
        fileIOFailed,
        jsonSerializationFailed,
        audioDeviceConfigurationFailed,
        invalidDataFormat,
        mediaDecodeFailed,
        bookmarkResolutionFailed,
    };

    // `underlying` is the localised description of the error beneath.
    [[nodiscard]] static AppError projectSaveFailed(QString underlying);
    [[nodiscard]] static AppError projectLoadFailed(QString underlying);
    [[nodiscard]] static AppError projectFileCorrupted(QString underlying);
    [[nodiscard]] static AppError bookmarkCreationFailed(QUrl url);
    [[nodiscard]] static AppError fileIOFailed(QString message, std::optional<QString> underlying = std::nullopt);
    [[nodiscard]] static AppError jsonSerializationFailed(QString message);
    [[nodiscard]] static AppError audioDeviceConfigurationFailed(QString message);
    [[nodiscard]] static AppError invalidDataFormat(QString message);
    [[nodiscard]] static AppError mediaDecodeFailed(QUrl url, std::optional<QString> underlying = std::nullopt);
    [[nodiscard]] static AppError bookmarkResolutionFailed();

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString detailMessage() const;

    friend bool operator==(const AppError&, const AppError&) = default;

private:
    AppError(Kind kind, QString message, std::optional<QString> underlying, QUrl url)
        : kind_(kind), message_(std::move(message)), underlying_(std::move(underlying)), url_(std::move(url))
    {
    }

    Kind kind_;
    QString message_;
    std::optional<QString> underlying_;
    QUrl url_;
};

// Hands `error` to the shared error manager on the main thread, as a
// critical error. Any thread; returns at once.
void reportOnMainThread(const AppError& error);

}  // namespace tv::diagnostics
