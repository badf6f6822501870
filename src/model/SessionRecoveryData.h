#pragma once
// SessionRecoveryData: one crash-recovery snapshot, the whole show as a
// project document plus where it came from. Plain value, any thread; its
// file coding lives with the session recovery manager.

#include "model/ProjectData.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

namespace tv::model {

struct SessionRecoveryData {
    static constexpr qint64 kCurrentVersion = 1;
    // Two timestamps closer than this count as the same capture.
    static constexpr double kTimestampTolerance = 0.001;  // seconds

    qint64 version = kCurrentVersion;
    QDateTime timestamp;  // the capture, UTC
    std::optional<QUrl> originalProjectURL;
    std::optional<QByteArray> originalProjectBookmark;
    std::optional<QString> projectName;  // file name without its extension
    ProjectData projectData;

    // Same version, timestamps within the tolerance, same origin and the same
    // number of cues; the cues themselves are not compared.
    friend bool operator==(const SessionRecoveryData& a, const SessionRecoveryData& b);
};

}  // namespace tv::model
