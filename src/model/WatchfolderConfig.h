#pragma once
// WatchfolderConfig: the configuration of one watched folder. Stored as a
// JSON array in the user defaults and in a project's `watchfolders` list.
// Every key is required except `bookmarkData` and `lastScanned`, which are
// left out when absent; no key takes a default. Plain value, any thread.

#include "model/CueColor.h"
#include "model/ReferenceDate.h"
#include "model/Result.h"
#include "model/WatchfolderTargetAction.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <cstddef>
#include <optional>

namespace tv::model {

struct WatchfolderConfig {
    QUuid id;
    QString name;
    QUrl url;  // the watched folder, a file URL
    std::optional<QByteArray> bookmarkData;
    bool isEnabled = true;
    bool recursive = false;
    WatchfolderTargetAction targetAction;
    bool autoRelinkMissingCues = true;
    CueColor colorTag = CueColor::none;
    double stabilizationDelaySeconds = 0.0;
    std::optional<ReferenceDate> lastScanned;  // time of the last ingest from this folder
    qint64 detectedFileCount = 0;
    qint64 importedFileCount = 0;

    friend bool operator==(const WatchfolderConfig&, const WatchfolderConfig&) = default;

    [[nodiscard]] static Result<WatchfolderConfig> fromJson(const QJsonValue& value);
    [[nodiscard]] Result<QJsonValue> toJson() const;
};

// Over all thirteen fields; equal configurations hash alike.
[[nodiscard]] size_t qHash(const WatchfolderConfig& config, size_t seed = 0) noexcept;

}  // namespace tv::model
