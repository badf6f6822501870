#pragma once
// PlaybackTimeTracker: the two playheads the interface shows while cues play,
// the preview cue's and the on-air cue's, in seconds. The playback engine
// writes them as playback advances and after every seek; views observe the
// change signals, which fire on every assignment, also of an unchanged value.
// Main thread only: created, written, read and destroyed there. A shared
// owner made with makeShared hands a release on another thread back to the
// object's thread.

#include <QObject>

#include <memory>

namespace tv::model {

class PlaybackTimeTracker : public QObject {
    Q_OBJECT
    Q_PROPERTY(double previewTime READ previewTime WRITE setPreviewTime NOTIFY previewTimeChanged)
    Q_PROPERTY(double programTime READ programTime WRITE setProgramTime NOTIFY programTimeChanged)

public:
    explicit PlaybackTimeTracker(QObject* parent = nullptr);

    // Shared ownership whose last release may happen on any thread; the
    // object itself is always destroyed on its own thread.
    [[nodiscard]] static std::shared_ptr<PlaybackTimeTracker> makeShared();

    [[nodiscard]] double previewTime() const { return previewTime_; }
    [[nodiscard]] double programTime() const { return programTime_; }
    void setPreviewTime(double seconds);
    void setProgramTime(double seconds);

signals:
    // Before any published value changes.
    void objectWillChange();
    void previewTimeChanged(double seconds);
    void programTimeChanged(double seconds);

private:
    double previewTime_ = 0.0;
    double programTime_ = 0.0;
};

}  // namespace tv::model
