#pragma once
// A scripted capture backend for tests: devices are plugged and unplugged by
// the test, sessions record their starts and stops and let the test deliver
// frames and raise interruptions, disconnections and runtime errors.
// Main thread, except the session's start and stop (session queue).

#include "devices/capture/CaptureBackend.h"
#include "devices/capture/CaptureSession.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tv::devices::test {

class FakeCaptureSession final : public CaptureSession {
public:
    explicit FakeCaptureSession(CaptureSessionEvents events) : events_(std::move(events)) {}

    void startRunning() override
    {
        ++starts;
        running_ = true;
    }
    void stopRunning() override
    {
        ++stops;
        running_ = false;
    }
    [[nodiscard]] bool isRunning() const override { return running_; }

    // What the capture device does to a running session.
    void deliver(std::shared_ptr<media::PixelBuffer> frame) const { events_.frame(std::move(frame)); }
    void interrupt() { events_.interrupted(); }
    // The platform resumes an interrupted session by itself or leaves it
    // stopped (`stillRunning` false) for the input to restart.
    void endInterruption(bool stillRunning)
    {
        running_ = stillRunning;
        events_.interruptionEnded();
    }
    void fail(std::optional<QString> error) { events_.runtimeError(std::move(error)); }
    void vanish() { events_.disconnected(); }

    std::atomic<int> starts{0};
    std::atomic<int> stops{0};

private:
    CaptureSessionEvents events_;
    std::atomic<bool> running_{false};
};

inline CaptureDevice cameraNamed(const QString& id, const QString& name, std::vector<CaptureFormat> formats = {})
{
    return CaptureDevice{VideoCaptureDeviceInfo{id, name, QStringLiteral("uvcvideo"), true, false}, std::move(formats)};
}

class FakeCaptureBackend final : public CaptureBackend {
public:
    struct OpenRequest {
        QString deviceID;
        CaptureSessionSettings settings;
    };

    std::vector<CaptureDevice> devices() override { return connected; }
    std::optional<CaptureDevice> defaultDevice() override
    {
        if (connected.empty())
            return std::nullopt;
        return connected.front();
    }
    CaptureAuthorization authorizationStatus() override { return authorization; }
    void requestAccess(std::function<void(bool granted)> answer) override
    {
        ++accessRequests;
        pendingAnswer = std::move(answer);
    }
    // The user's answer to the pending prompt.
    void answerAccess(bool granted)
    {
        authorization = granted ? CaptureAuthorization::authorized : CaptureAuthorization::denied;
        auto answer = std::exchange(pendingAnswer, nullptr);
        answer(granted);
    }

    model::Result<std::shared_ptr<CaptureSession>> openSession(const QString& deviceID,
                                                               const CaptureSessionSettings& settings,
                                                               platform::SerialQueue& /*videoDataQueue*/,
                                                               CaptureSessionEvents events) override
    {
        opens.push_back({deviceID, settings});
        if (refuseSessions)
            return model::fail(QStringLiteral("the device input cannot be added"));
        auto session = std::make_shared<FakeCaptureSession>(std::move(events));
        sessions.push_back(session);
        return std::shared_ptr<CaptureSession>(session);
    }

    void plug(const CaptureDevice& device)
    {
        connected.push_back(device);
        Q_EMIT deviceConnected(device.info);
    }
    void unplug(const QString& id)
    {
        const auto it = std::find_if(connected.begin(), connected.end(),
                                     [&](const CaptureDevice& device) { return device.info.id == id; });
        if (it == connected.end())
            return;
        const VideoCaptureDeviceInfo gone = it->info;
        connected.erase(it);
        Q_EMIT deviceDisconnected(gone);
    }
    [[nodiscard]] std::shared_ptr<FakeCaptureSession> lastSession() const
    {
        return sessions.empty() ? nullptr : sessions.back().lock();
    }

    std::vector<CaptureDevice> connected;
    CaptureAuthorization authorization = CaptureAuthorization::authorized;
    std::function<void(bool)> pendingAnswer;
    int accessRequests = 0;
    bool refuseSessions = false;
    std::vector<OpenRequest> opens;
    std::vector<std::weak_ptr<FakeCaptureSession>> sessions;
};

}  // namespace tv::devices::test
