#pragma once
// MockDeckLinkOutput: an SDI card output for tests and the test harness,
// with the display modes of real cards and a stream clock that moves only
// when a test advances it. Until then every scheduled frame counts as
// buffered. Start refuses fewer than three prerolled frames, as cards do.
//
// One thread at a time, like the card driver that calls it (under the SDI
// output manager's card lock).

#include "output/SdiDevice.h"

#include <QList>

namespace tv::output {

class MockDeckLinkOutput final : public SdiDevice {
public:
    explicit MockDeckLinkOutput(bool failStartOutput) : failStartOutput_(failStartOutput) {}

    [[nodiscard]] static SdiDisplayModeInfo modeInfo(quint32 mode);

    SdiStatus displayMode(quint32 mode, SdiDisplayModeInfo& info) override;
    SdiStatus enableVideoOutput(quint32 mode, quint32 flags) override;
    SdiStatus disableVideoOutput() override;
    SdiStatus setScheduledFrameCompletionCallback(std::shared_ptr<SdiFrameCompletionCallback> callback) override;
    SdiStatus createVideoFrame(qint32 width, qint32 height, qint32 rowBytes, quint32 pixelFormat, quint32 flags,
                               std::unique_ptr<SdiVideoFrame>& frame) override;
    SdiStatus scheduleVideoFrame(std::unique_ptr<SdiVideoFrame> frame, qint64 displayTime, qint64 displayDuration,
                                 qint64 timeScale) override;
    // Forgets the frames whose display time the stream has passed.
    SdiStatus bufferedVideoFrameCount(quint32& count) override;
    SdiStatus scheduledStreamTime(qint64 timeScale, qint64& streamTime) override;
    SdiStatus startScheduledPlayback(qint64 startTime, qint64 timeScale, double speed) override;
    SdiStatus stopScheduledPlayback(qint64 stopTime, qint64 timeScale) override;

    // ---- test hooks ----
    void advanceStreamTime(qint64 units) { streamTime_ += units; }
    [[nodiscard]] qint64 streamTime() const { return streamTime_; }
    [[nodiscard]] bool isRunning() const { return running_; }
    [[nodiscard]] bool isOutputEnabled() const { return outputEnabled_; }
    [[nodiscard]] quint32 enabledDisplayMode() const { return enabledDisplayMode_; }
    [[nodiscard]] bool hadPreroll() const { return hadPreroll_; }
    [[nodiscard]] qint64 lastScheduledDisplayTime() const { return lastDisplayTime_; }
    [[nodiscard]] qint64 lastScheduledDuration() const { return lastDuration_; }
    [[nodiscard]] qint64 lastScheduledTimeScale() const { return lastTimeScale_; }
    [[nodiscard]] const QList<qint64>& scheduledDisplayTimes() const { return scheduledDisplayTimes_; }
    [[nodiscard]] const std::shared_ptr<SdiFrameCompletionCallback>& completionCallback() const { return callback_; }
    // The pixels of the last scheduled frame, row by row.
    [[nodiscard]] const QByteArray& lastScheduledBytes() const { return lastBytes_; }
    // Every frame scheduled since the mock was made, in order.
    struct ScheduledFrame {
        qint32 width = 0;
        qint32 height = 0;
        quint32 pixelFormat = 0;
        quint32 centrePixel = 0;  // the four bytes at the middle of the frame, as in memory
    };
    [[nodiscard]] const QList<ScheduledFrame>& scheduledFrames() const { return scheduledFrames_; }

private:
    const bool failStartOutput_;
    bool running_ = false;
    bool outputEnabled_ = false;
    quint32 enabledDisplayMode_ = fourCharCode("Hp59");
    std::shared_ptr<SdiFrameCompletionCallback> callback_;
    qint32 scheduledFrameCount_ = 0;
    bool hadPreroll_ = false;
    qint64 lastDisplayTime_ = -1;
    qint64 lastDuration_ = -1;
    qint64 lastTimeScale_ = -1;
    qint64 streamTime_ = 0;
    QList<qint64> scheduledDisplayTimes_;
    QByteArray lastBytes_;
    QList<ScheduledFrame> scheduledFrames_;
};

}  // namespace tv::output
