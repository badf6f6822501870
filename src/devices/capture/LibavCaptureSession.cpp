/*
 * Runs one LibavCaptureReader for each start. startRunning opens the reader on the calling thread
 * and queues readLoop on the video data queue. stopRunning asks the reader to stop and blocks
 * until readLoop reports that it has ended. lock_ guards reader_ and loopActive_, and loopEnded_
 * is signalled when the loop ends. The reader's end becomes the disconnected or runtimeError
 * event; a plain stop reports nothing.
 */
#include "devices/capture/LibavCaptureSession.h"

#include "platform/SerialQueue.h"

#include <QFileInfo>

#include <utility>

namespace tv::devices {

LibavCaptureSession::LibavCaptureSession(LibavCaptureReader::Source source, QString nodePath,
                                         platform::SerialQueue& videoDataQueue, CaptureSessionEvents events)
    : source_(std::move(source)),
      nodePath_(std::move(nodePath)),
      videoDataQueue_(videoDataQueue),
      events_(std::move(events))
{
}

LibavCaptureSession::~LibavCaptureSession()
{
    // With no loop queued, loopActive_ is false and stopRunning returns at once.
    stopRunning();
}

bool LibavCaptureSession::isRunning() const
{
    const std::lock_guard hold(lock_);
    return loopActive_;
}

void LibavCaptureSession::startRunning()
{
    {
        const std::lock_guard hold(lock_);
        // Only the check is made under the lock; the open below can block and runs without it.
        if (loopActive_)
            return;
    }
    auto opened = LibavCaptureReader::open(source_);
    if (!opened) {
        // With an empty nodePath the device never counts as gone, so every failed open is then a
        // runtime error.
        const bool gone = !nodePath_.isEmpty() && !QFileInfo::exists(nodePath_);
        if (gone && events_.disconnected)
            events_.disconnected();
        else if (!gone && events_.runtimeError)
            events_.runtimeError(opened.error());
        return;
    }
    // The queued task keeps its own reference to the reader, besides reader_.
    std::shared_ptr<LibavCaptureReader> reader = std::move(*opened);
    {
        const std::lock_guard hold(lock_);
        reader_ = reader;
        // loopActive_ is set before queuing, so a stopRunning called before the task starts still
        // waits for it; the task then finds the stop already requested and run() returns at once.
        loopActive_ = true;
    }
    videoDataQueue_.async([this, reader] { readLoop(reader); });
}

void LibavCaptureSession::stopRunning()
{
    std::unique_lock hold(lock_);
    if (reader_)
        reader_->requestStop();
    // The lock is released while waiting, which lets readLoop take it to clear loopActive_.
    loopEnded_.wait(hold, [this] { return !loopActive_; });
    reader_.reset();
}

void LibavCaptureSession::readLoop(const std::shared_ptr<LibavCaptureReader>& reader)
{
    const LibavCaptureReader::NodeCheck nodeExists =
        nodePath_.isEmpty() ? LibavCaptureReader::NodeCheck{} : [this] { return QFileInfo::exists(nodePath_); };
    // events_.frame goes straight to the reader, so frames arrive on the video data queue.
    reportEnd(reader->run(events_.frame, nodeExists));
    // Notified under the lock: the waiter may destroy this session as soon
    // as it sees the loop ended.
    const std::lock_guard hold(lock_);
    loopActive_ = false;
    loopEnded_.notify_all();
}

void LibavCaptureSession::reportEnd(const LibavCaptureReader::End& end)
{
    switch (end.reason) {
    case LibavCaptureReader::EndReason::stopped:
        return;
    case LibavCaptureReader::EndReason::disconnected:
        if (events_.disconnected)
            events_.disconnected();
        return;
    case LibavCaptureReader::EndReason::runtimeError:
        if (events_.runtimeError)
            events_.runtimeError(end.errorText);
        return;
    }
}

}  // namespace tv::devices
