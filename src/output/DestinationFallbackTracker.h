#pragma once
// DestinationFallbackTracker: per output destination, the last value that
// rendered well and the run of failures since. A failed frame gets the last
// good value back (re-sent for as long as failures last); the run reaching
// the threshold is reported once, and again only after a success has ended
// the run. Keyed by the output's id; entries live as long as the tracker.
//
// Any thread; the lock is held only to read or write one entry, never while
// copying out anything but the stored value. Reports are posted to the
// error manager's thread.

#include "model/CanvasDisplayConfig.h"

#include <QHash>
#include <QString>
#include <QUuid>
#include <QtGlobal>

#include <mutex>
#include <optional>
#include <utility>

namespace tv::diagnostics {
class ErrorManager;
}

namespace tv::output {

inline constexpr qint64 kFallbackFailureThreshold = 30;  // consecutive failed frames

namespace detail {
// Posts the "<sink> Render Pipeline Failure" warning for `destinationName`
// to `manager`'s thread (the shared manager when null).
void postRenderPipelineFailure(diagnostics::ErrorManager* manager, const QString& sinkName,
                               const QString& destinationName, qint64 failures);
}  // namespace detail

template <typename Value>
class DestinationFallbackTracker {
public:
    // `sinkName` opens the report's title ("Display", "DeckLink", ...).
    // `errorManager` is non-owning and must outlive the tracker's reports;
    // null means the shared manager.
    explicit DestinationFallbackTracker(QString sinkName, qint64 threshold = kFallbackFailureThreshold,
                                        diagnostics::ErrorManager* errorManager = nullptr)
        : sinkName_(std::move(sinkName)), threshold_(threshold), errorManager_(errorManager)
    {
    }

    [[nodiscard]] const QString& sinkName() const { return sinkName_; }
    [[nodiscard]] qint64 threshold() const { return threshold_; }

    // Keeps `value` as the destination's last good one and ends its run of
    // failures.
    void recordSuccess(const model::CanvasDisplayConfig& destination, Value value)
    {
        std::lock_guard lock(lock_);
        lastGood_.insert(destination.id, std::move(value));
        consecutiveFailures_.insert(destination.id, 0);
    }

    // Ends the destination's run of failures and forgets its last good
    // value: what it shows now is newer than any value kept.
    void recordSuccessWithoutValue(const model::CanvasDisplayConfig& destination)
    {
        std::lock_guard lock(lock_);
        lastGood_.remove(destination.id);
        consecutiveFailures_.insert(destination.id, 0);
    }

    // Counts one failure and hands back the last good value, if any.
    [[nodiscard]] std::optional<Value> fallbackValue(const model::CanvasDisplayConfig& destination)
    {
        qint64 failures = 0;
        std::optional<Value> good;
        {
            std::lock_guard lock(lock_);
            failures = ++consecutiveFailures_[destination.id];
            const auto found = lastGood_.constFind(destination.id);
            if (found != lastGood_.constEnd())
                good = *found;
        }
        if (failures == threshold_)
            detail::postRenderPipelineFailure(errorManager_, sinkName_, destination.name, failures);
        return good;
    }

private:
    const QString sinkName_;
    const qint64 threshold_;
    diagnostics::ErrorManager* const errorManager_;
    std::mutex lock_;
    QHash<QUuid, Value> lastGood_;
    QHash<QUuid, qint64> consecutiveFailures_;
};

}  // namespace tv::output
