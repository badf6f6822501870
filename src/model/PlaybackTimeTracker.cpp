/*
 * Stores the two playheads and announces each write: objectWillChange first, then the matching
 * change signal carrying the new value.
 */
#include "model/PlaybackTimeTracker.h"

#include <QThread>

namespace tv::model {

PlaybackTimeTracker::PlaybackTimeTracker(QObject* parent) : QObject(parent) {}

std::shared_ptr<PlaybackTimeTracker> PlaybackTimeTracker::makeShared()
{
    // The deleter checks the thread at release time, so a last owner on another thread queues
    // deletion rather than deleting directly.
    return std::shared_ptr<PlaybackTimeTracker>(new PlaybackTimeTracker, [](PlaybackTimeTracker* tracker) {
        if (tracker->thread() == QThread::currentThread())
            delete tracker;
        else
            tracker->deleteLater();  // runs on the tracker's thread at its next event-loop turn
    });
}

void PlaybackTimeTracker::setPreviewTime(double seconds)
{
    emit objectWillChange();
    previewTime_ = seconds;
    emit previewTimeChanged(previewTime_);
}

void PlaybackTimeTracker::setProgramTime(double seconds)
{
    emit objectWillChange();
    programTime_ = seconds;
    emit programTimeChanged(programTime_);
}

}  // namespace tv::model
