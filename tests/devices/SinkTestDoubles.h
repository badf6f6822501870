#pragma once
// Test doubles for the output sinks: a region renderer that answers from a
// script (or holds its completions), a routing source with a settable
// snapshot, and a receiver that records what it is handed.

#include "compositor/RegionOutput.h"
#include "compositor/RegionRenderer.h"
#include "devices/OutputSinkReceiver.h"
#include "devices/RoutingSnapshotSource.h"
#include "media/MasterVideoFrame.h"
#include "media/PixelBuffer.h"
#include "media/TextureCacheEntry.h"
#include "model/CanvasDisplayConfig.h"
#include "output/OutputRoutingSnapshot.h"

#include <QList>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tv::test {

// Answers each renderRegion at once with the next scripted slice (none when
// the script holds none or has run out), or, when holding, keeps the
// completions for the test to answer.
class ScriptedRegionRenderer final : public compositor::RegionRenderer {
public:
    void renderRegion(const model::CanvasDisplayConfig& display, std::shared_ptr<media::TextureCacheEntry>,
                      Completion completion, float, float, float, double timestamp) override
    {
        calls.fetch_add(1);
        std::shared_ptr<media::PixelBuffer> slice;
        {
            std::lock_guard guard(lock);
            if (holding) {
                held.push_back(std::move(completion));
                return;
            }
            if (!script.empty()) {
                slice = script.front();
                script.pop_front();
            }
        }
        if (!slice)
            return completion(std::nullopt);
        completion(compositor::RegionOutput{display.id, slice, nullptr, timestamp, slice->width(), slice->height()});
    }

    void push(std::shared_ptr<media::PixelBuffer> slice)
    {
        std::lock_guard guard(lock);
        script.push_back(std::move(slice));
    }

    // Answers the oldest held completion with `slice` (none for nullptr).
    void answerHeld(const std::shared_ptr<media::PixelBuffer>& slice)
    {
        Completion completion;
        {
            std::lock_guard guard(lock);
            completion = std::move(held.front());
            held.pop_front();
        }
        if (slice)
            completion(compositor::RegionOutput{QUuid(), slice, nullptr, 0.0, slice->width(), slice->height()});
        else
            completion(std::nullopt);
    }

    std::atomic<int> calls{0};
    std::mutex lock;
    bool holding = false;                                // guarded by lock
    std::deque<std::shared_ptr<media::PixelBuffer>> script;  // guarded by lock
    std::deque<Completion> held;                          // guarded by lock
};

class FakeRouting final : public devices::RoutingSnapshotSource {
public:
    [[nodiscard]] std::shared_ptr<const output::OutputRoutingSnapshot> routingSnapshot() const override
    {
        std::lock_guard guard(lock_);
        return snapshot_;
    }

    void set(output::OutputRoutingSnapshot snapshot)
    {
        std::lock_guard guard(lock_);
        snapshot_ = std::make_shared<const output::OutputRoutingSnapshot>(std::move(snapshot));
    }

private:
    mutable std::mutex lock_;
    std::shared_ptr<const output::OutputRoutingSnapshot> snapshot_;
};

// Main thread.
// Called on the sink's queue: read it after the queue has run out (a sync).
class RecordingReceiver final : public devices::OutputSinkReceiver {
public:
    [[nodiscard]] bool isAvailable() const override { return available; }
    void takeFrame(std::shared_ptr<media::PixelBuffer> frame) override
    {
        frames.push_back(std::move(frame));
        threads.push_back(std::this_thread::get_id());
    }

    bool available = true;
    std::vector<std::shared_ptr<media::PixelBuffer>> frames;
    std::vector<std::thread::id> threads;  // of each takeFrame
};

inline model::CanvasDisplayConfig output(const QString& name, std::optional<QString> signalType = std::nullopt)
{
    model::CanvasDisplayConfig d;
    d.id = QUuid::createUuid();
    d.name = name;
    d.signalType = std::move(signalType);
    return d;
}

// A master-canvas frame whose texture entry stands for its buffer without
// a GPU (the scripted renderer never samples it).
inline media::MasterVideoFrame canvasFrame()
{
    auto buffer = media::PixelBuffer::create(64, 36, media::PixelFormat::bgra8);
    auto entry = std::make_shared<media::TextureCacheEntry>(buffer, std::make_shared<media::TextureCacheEntry::Slot>());
    return media::MasterVideoFrame(buffer, entry, 0.0, 64, 36);
}

}  // namespace tv::test
