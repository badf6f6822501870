#pragma once
// Scriptable live inputs for the composition playback tests: each records
// what it was asked, answers connect/start with a set outcome, runs an
// optional hook inside connect (to block it, or to look around while it
// blocks) and hands out whatever frame the test gives it. Frames are
// guarded as the real inputs' are; the rest is main thread.

#include "compositor/CaptureInput.h"
#include "compositor/LiveInputFactory.h"
#include "compositor/NDIInput.h"
#include "compositor/SyphonInput.h"
#include "media/PixelBuffer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tv::test {

class FakeFrameSource {
public:
    void setFrame(std::shared_ptr<media::PixelBuffer> frame)
    {
        const std::lock_guard hold(mutex_);
        frame_ = std::move(frame);
    }

protected:
    [[nodiscard]] std::shared_ptr<media::PixelBuffer> frame() const
    {
        const std::lock_guard hold(mutex_);
        return frame_;
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<media::PixelBuffer> frame_;
};

// Connected on the controller's worker thread: the test waits for the
// connects it expects. Everything else is main thread.
class FakeNDIInput final : public compositor::NDIInput, public FakeFrameSource {
public:
    struct Connect {
        QString source;
        QString receiver;
        std::thread::id thread;
    };

    bool connect(const QString& sourceName, const QString& receiverName) override
    {
        if (onConnect)
            onConnect();
        {
            const std::lock_guard hold(connectLock_);
            connects_.push_back({sourceName, receiverName, std::this_thread::get_id()});
        }
        connected_.notify_all();
        return outcome;
    }
    void disconnect(bool keepDesiredSource) override { disconnects.push_back(keepDesiredSource); }
    [[nodiscard]] std::shared_ptr<media::PixelBuffer> latestFrame() const override { return frame(); }

    // The connects that have returned, once at least `count` have (a test
    // failure when they do not come).
    std::vector<Connect> connectsOnceMade(std::size_t count)
    {
        std::unique_lock hold(connectLock_);
        EXPECT_TRUE(connected_.wait_for(hold, std::chrono::seconds(60), [&] { return connects_.size() >= count; }))
            << connects_.size() << " of " << count << " connects made";
        return connects_;
    }

    bool outcome = true;
    std::function<void()> onConnect;  // runs inside connect, on its thread
    std::vector<bool> disconnects;

private:
    std::mutex connectLock_;
    std::condition_variable connected_;
    std::vector<Connect> connects_;
};

class FakeCaptureInput final : public compositor::CaptureInput, public FakeFrameSource {
public:
    bool startCapture(const std::optional<QString>& deviceID) override
    {
        starts.push_back(deviceID);
        return outcome;
    }
    void stopCapture(bool keepDesiredDevice) override { stops.push_back(keepDesiredDevice); }
    [[nodiscard]] std::shared_ptr<media::PixelBuffer> latestFrame() const override { return frame(); }
    [[nodiscard]] float volume() const override { return volume_; }
    void setVolume(float volume) override { volume_ = volume; }
    [[nodiscard]] bool isMuted() const override { return isMuted_; }
    void setMuted(bool muted) override { isMuted_ = muted; }

    bool outcome = true;
    std::vector<std::optional<QString>> starts;
    std::vector<bool> stops;

private:
    float volume_ = 1.0F;
    bool isMuted_ = false;
};

class FakeSyphonInput final : public compositor::SyphonInput, public FakeFrameSource {
public:
    bool connect(const QString& serverName, const std::optional<QString>& applicationName) override
    {
        connects.push_back(serverName);
        applicationNames.push_back(applicationName);
        return outcome;
    }
    void disconnect() override { ++disconnects; }
    [[nodiscard]] std::shared_ptr<media::PixelBuffer> copyLatestFrame() override { return frame(); }

    bool outcome = true;
    std::vector<QString> connects;
    std::vector<std::optional<QString>> applicationNames;
    int disconnects = 0;
};

// Makes fakes with the outcomes and hook set here, and keeps every one.
class FakeLiveInputs final : public compositor::LiveInputFactory {
public:
    std::shared_ptr<compositor::NDIInput> makeNDIInput() override
    {
        auto input = std::make_shared<FakeNDIInput>();
        input->outcome = connectOutcome;
        input->onConnect = onNDIConnect;
        input->setFrame(initialFrame);
        ndi.push_back(input);
        return input;
    }
    std::shared_ptr<compositor::CaptureInput> makeCaptureInput() override
    {
        auto input = std::make_shared<FakeCaptureInput>();
        input->outcome = connectOutcome;
        capture.push_back(input);
        return input;
    }
    std::shared_ptr<compositor::SyphonInput> makeSyphonInput() override
    {
        auto input = std::make_shared<FakeSyphonInput>();
        input->outcome = connectOutcome;
        syphon.push_back(input);
        return input;
    }

    bool connectOutcome = true;
    std::function<void()> onNDIConnect;  // runs inside each NDI connect, on its thread
    std::shared_ptr<media::PixelBuffer> initialFrame;  // what new NDI inputs show
    std::vector<std::shared_ptr<FakeNDIInput>> ndi;
    std::vector<std::shared_ptr<FakeCaptureInput>> capture;
    std::vector<std::shared_ptr<FakeSyphonInput>> syphon;
};

}  // namespace tv::test
