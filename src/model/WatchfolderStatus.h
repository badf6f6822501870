#pragma once
// WatchfolderStatus: the live state of one watch folder and the status line
// that shows it. Never stored. Plain value, any thread.

#include <QString>

namespace tv::model {

struct WatchfolderStatus {
    enum class Kind { idle, monitoring, scanning, fileStabilizing, ingesting, offline, error };

    Kind kind = Kind::idle;
    // The file name (fileStabilizing, ingesting), the reason (offline) or the
    // message (error); empty for the other kinds.
    QString text;
    double progressSecs = 0.0;  // fileStabilizing only

    [[nodiscard]] static WatchfolderStatus idle() { return {Kind::idle, {}, 0.0}; }
    [[nodiscard]] static WatchfolderStatus monitoring() { return {Kind::monitoring, {}, 0.0}; }
    [[nodiscard]] static WatchfolderStatus scanning() { return {Kind::scanning, {}, 0.0}; }
    [[nodiscard]] static WatchfolderStatus fileStabilizing(QString fileName, double progressSecs)
    {
        return {Kind::fileStabilizing, std::move(fileName), progressSecs};
    }
    [[nodiscard]] static WatchfolderStatus ingesting(QString fileName) { return {Kind::ingesting, std::move(fileName), 0.0}; }
    [[nodiscard]] static WatchfolderStatus offline(QString reason) { return {Kind::offline, std::move(reason), 0.0}; }
    [[nodiscard]] static WatchfolderStatus error(QString message) { return {Kind::error, std::move(message), 0.0}; }

    // The reason a folder that is not there is shown with.
    [[nodiscard]] static QString unreachableReason() { return QStringLiteral("Directory not found or unreachable"); }

    // The status line; progressSecs never appears in it.
    [[nodiscard]] QString displayText() const;

    friend bool operator==(const WatchfolderStatus&, const WatchfolderStatus&) = default;
};

}  // namespace tv::model
