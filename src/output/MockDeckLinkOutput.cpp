/*
 * Implements the mock SDI card. Each created frame owns a zero-filled byte buffer. Scheduling a
 * frame records its display time, its timing values and, for these mock frames, a copy of the
 * bytes plus a ScheduledFrame summary. The buffered count is worked out against a stream time that
 * only the tests move. Start fails when failStartOutput_ is set or when three frames have not been
 * scheduled, and stop clears the count, the pending display times and the stream time.
 */
#include "output/MockDeckLinkOutput.h"

#include "diagnostics/AppLogger.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace tv::output {

namespace {

// Owns a buffer of height × rowBytes bytes, counting a negative side as 0, so bytes() can be
// written at once and contents() can be copied when the frame is scheduled.
class MockVideoFrame final : public SdiVideoFrame {
public:
    MockVideoFrame(qint32 width, qint32 height, qint32 rowBytes, quint32 pixelFormat)
        : width_(width),
          height_(height),
          rowBytes_(rowBytes),
          pixelFormat_(pixelFormat),
          bytes_(static_cast<qsizetype>(std::max(height, 0)) * std::max(rowBytes, 0), '\0')
    {
    }
    [[nodiscard]] qint32 width() const override { return width_; }
    [[nodiscard]] qint32 height() const override { return height_; }
    [[nodiscard]] qint32 rowBytes() const override { return rowBytes_; }
    [[nodiscard]] quint32 pixelFormat() const override { return pixelFormat_; }
    [[nodiscard]] std::uint8_t* bytes() override { return reinterpret_cast<std::uint8_t*>(bytes_.data()); }
    [[nodiscard]] const QByteArray& contents() const { return bytes_; }

private:
    qint32 width_;
    qint32 height_;
    qint32 rowBytes_;
    quint32 pixelFormat_;
    QByteArray bytes_;
};

}  // namespace

SdiDisplayModeInfo MockDeckLinkOutput::modeInfo(quint32 mode)
{
    struct Row {
        quint32 mode;
        qint32 width;
        qint32 height;
        qint64 duration;
        qint64 scale;
    };
    // Each listed mode gives its own size, with frame duration over time scale. For example, 1001
    // over 60000 is 60000/1001, about 59.94 frames per second.
    static constexpr Row kModes[] = {
        {fourCharCode("4k59"), 3840, 2160, 1001, 60000}, {fourCharCode("Hi59"), 1920, 1080, 1001, 30000},
        {fourCharCode("Hp25"), 1920, 1080, 1000, 25000}, {fourCharCode("Hp30"), 1920, 1080, 1000, 30000},
        {fourCharCode("hp59"), 1280, 720, 1001, 60000},  {fourCharCode("hp60"), 1280, 720, 1000, 60000},
    };
    for (const Row& row : kModes) {
        if (row.mode == mode)
            return SdiDisplayModeInfo{mode, row.duration, row.scale, row.width, row.height};
    }
    // Any mode missing from the table, unknown codes included, falls back to 1920 × 1080 at
    // 1001/60000.
    return SdiDisplayModeInfo{mode, 1001, 60000, 1920, 1080};
}

SdiStatus MockDeckLinkOutput::displayMode(quint32 mode, SdiDisplayModeInfo& info)
{
    info = modeInfo(mode);
    return kSdiOk;
}

SdiStatus MockDeckLinkOutput::enableVideoOutput(quint32 mode, quint32)
{
    enabledDisplayMode_ = mode;
    outputEnabled_ = true;
    return kSdiOk;
}

SdiStatus MockDeckLinkOutput::disableVideoOutput()
{
    outputEnabled_ = false;
    return kSdiOk;
}

SdiStatus MockDeckLinkOutput::setScheduledFrameCompletionCallback(std::shared_ptr<SdiFrameCompletionCallback> callback)
{
    callback_ = std::move(callback);
    return kSdiOk;
}

SdiStatus MockDeckLinkOutput::createVideoFrame(qint32 width, qint32 height, qint32 rowBytes, quint32 pixelFormat,
                                               quint32, std::unique_ptr<SdiVideoFrame>& frame)
{
    frame = std::make_unique<MockVideoFrame>(width, height, rowBytes, pixelFormat);
    return kSdiOk;
}

SdiStatus MockDeckLinkOutput::scheduleVideoFrame(std::unique_ptr<SdiVideoFrame> frame, qint64 displayTime,
                                                 qint64 displayDuration, qint64 timeScale)
{
    ++scheduledFrameCount_;
    scheduledDisplayTimes_.append(displayTime);
    lastDisplayTime_ = displayTime;
    lastDuration_ = displayDuration;
    lastTimeScale_ = timeScale;
    // Frames of any other type still count and keep their display time, but they leave no bytes
    // and no ScheduledFrame.
    if (const auto* mock = dynamic_cast<const MockVideoFrame*>(frame.get())) {
        lastBytes_ = mock->contents();
        ScheduledFrame scheduled{mock->width(), mock->height(), mock->pixelFormat(), 0};
        // The offset assumes 4 bytes per pixel. For a 1920 × 1080 frame with 7680 row bytes it is
        // 540 × 7680 + 960 × 4 = 4151040. When the buffer is too short, centrePixel stays 0.
        const qsizetype centre = qsizetype(mock->height() / 2) * mock->rowBytes() + qsizetype(mock->width() / 2) * 4;
        if (centre >= 0 && centre + 4 <= lastBytes_.size())
            std::memcpy(&scheduled.centrePixel, lastBytes_.constData() + centre, sizeof scheduled.centrePixel);
        scheduledFrames_.append(scheduled);
    }
    return kSdiOk;
}

SdiStatus MockDeckLinkOutput::bufferedVideoFrameCount(quint32& count)
{
    // Only times strictly before the stream time are dropped, so a frame due exactly now still
    // counts as buffered.
    scheduledDisplayTimes_.removeIf([this](qint64 time) { return time < streamTime_; });
    count = static_cast<quint32>(scheduledDisplayTimes_.size());
    return kSdiOk;
}

SdiStatus MockDeckLinkOutput::scheduledStreamTime(qint64, qint64& streamTime)
{
    streamTime = streamTime_;
    return kSdiOk;
}

SdiStatus MockDeckLinkOutput::startScheduledPlayback(qint64, qint64, double)
{
    if (failStartOutput_)
        return kSdiFailed;
    // More than two means at least three scheduled frames. hadPreroll_ is set even when this call
    // then fails, but it is left untouched when failStartOutput_ returns first.
    hadPreroll_ = scheduledFrameCount_ > 2;
    if (!hadPreroll_) {
        qCWarning(diagnostics::AppLogger::deckLink(),
                  "[MockDeckLinkOutput] ERROR: StartScheduledPlayback called with only %d frames queued (< 3)!",
                  scheduledFrameCount_);
        return kSdiFailed;
    }
    running_ = true;
    return kSdiOk;
}

SdiStatus MockDeckLinkOutput::stopScheduledPlayback(qint64, qint64)
{
    running_ = false;
    // After a stop, the next start needs three newly scheduled frames. lastBytes_ and
    // scheduledFrames_ are kept for the tests.
    scheduledFrameCount_ = 0;
    scheduledDisplayTimes_.clear();
    streamTime_ = 0;
    return kSdiOk;
}

}  // namespace tv::output
