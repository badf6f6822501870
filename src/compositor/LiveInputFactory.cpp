#include "compositor/LiveInputFactory.h"

#include "compositor/CaptureInput.h"
#include "compositor/NDIInput.h"
#include "compositor/SyphonInput.h"
#include "media/PixelBuffer.h"


namespace tv::compositor {

namespace {

class AbsentNDIInput final : public NDIInput {
public:
    bool connect(const QString& /*sourceName*/, const QString& /*receiverName*/) override { return false; }
    void disconnect(bool /*keepDesiredSource*/) override {}
    [[nodiscard]] std::shared_ptr<media::PixelBuffer> latestFrame() const override { return nullptr; }
};

class AbsentCaptureInput final : public CaptureInput {
public:
    bool startCapture(const std::optional<QString>& /*deviceID*/) override { return false; }
    void stopCapture(bool /*keepDesiredDevice*/) override {}
    [[nodiscard]] std::shared_ptr<media::PixelBuffer> latestFrame() const override { return nullptr; }
    [[nodiscard]] float volume() const override { return volume_; }
    void setVolume(float volume) override { volume_ = volume; }
    [[nodiscard]] bool isMuted() const override { return isMuted_; }
    void setMuted(bool muted) override { isMuted_ = muted; }

private:
    float volume_ = 1.0F;
    bool isMuted_ = false;
};

class AbsentSyphonInput final : public SyphonInput {
public:
    bool connect(const QString& /*serverName*/, const std::optional<QString>& /*applicationName*/) override
    {
        return false;
    }
    void disconnect() override {}
    [[nodiscard]] std::shared_ptr<media::PixelBuffer> copyLatestFrame() override { return nullptr; }
};

class UnavailableLiveInputs final : public LiveInputFactory {
public:
    // Each call makes a separate object, so two capture layers keep separate volume and mute
    // values.
    std::shared_ptr<NDIInput> makeNDIInput() override { return std::make_shared<AbsentNDIInput>(); }
    std::shared_ptr<CaptureInput> makeCaptureInput() override { return std::make_shared<AbsentCaptureInput>(); }
    std::shared_ptr<SyphonInput> makeSyphonInput() override { return std::make_shared<AbsentSyphonInput>(); }
};

}  // namespace

// Each call returns a new factory; the factory itself holds no state.
std::shared_ptr<LiveInputFactory> LiveInputFactory::unavailable()
{
    return std::make_shared<UnavailableLiveInputs>();
}

}  // namespace tv::compositor
