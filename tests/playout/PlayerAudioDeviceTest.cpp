// The audio output device of the preview's player: the cue's own device,
// else the one the tone generator plays through when the player is made.
// Program buffers and single outputs name none.

#include "PlayoutFixture.h"

#include "audio/ToneGeneratorControl.h"
#include "media/MediaEnginePlayer.h"
#include "playout/PlaybackEngine.h"

namespace tv::playout::test {
namespace {

using model::MediaType;

// Answers the device it is told; everything else does nothing.
class DeviceToneGenerator final : public audio::ToneGeneratorControl {
public:
    void configure(const QString&, float, const QString&) override {}
    void syncToPreferredDevice(quint32) override {}
    void setActive(bool) override {}
    [[nodiscard]] bool isActive() const override { return false; }
    void updateToneState() override {}
    void shutdown() override {}
    [[nodiscard]] std::optional<QString> currentOutputDeviceUID() const override { return uid; }

    std::optional<QString> uid;
};

class PlayerAudioDevice : public PlayoutFixture {};

TEST_F(PlayerAudioDevice, IsTheCuesOwnElseTheToneGeneratorsForThePreviewOnly)
{
    const std::optional<QString> none;
    const QString usb = QStringLiteral("jack:USB Interface");
    const QString desk = QStringLiteral("jack:Desk Speakers");
    struct Case {
        const char* name;
        std::optional<QString> cueDevice;
        bool hasToneGenerator;
        std::optional<QString> toneDevice;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"the cue's own device wins", usb, true, desk, usb},
        {"an empty cue device counts as none", QString(), true, desk, desk},
        {"no cue device: the tone generator's", none, true, desk, desk},
        {"neither names one", none, true, none, none},
        {"no tone generator", none, false, none, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceToneGenerator tone;
        tone.uid = c.toneDevice;
        audioServices.toneGenerator = c.hasToneGenerator ? &tone : nullptr;
        auto program = cue("program", MediaType::video, 1.0);
        program.url = playerFixture("video_only_10fps.mp4");
        program.audioDeviceUID = c.cueDevice;
        auto single = program;
        single.id = QUuid::createUuid();
        single.targetOutputIndex = 1;
        show({program, single});

        ASSERT_TRUE(engine().previewMediaPlayer());
        EXPECT_EQ(engine().previewMediaPlayer()->audioOutputDeviceUniqueID, c.expected) << "preview";
        engine().take();
        const auto& onAir = engine().programMediaPlayer(engine().activeBufferSide());
        ASSERT_TRUE(onAir);
        EXPECT_EQ(onAir->audioOutputDeviceUniqueID, std::nullopt) << "program buffer";
        selection.selectItem(single);
        engine().take();
        ASSERT_EQ(engine().playersByOutput().count(1), 1U);
        EXPECT_EQ(engine().playersByOutput().at(1)->audioOutputDeviceUniqueID, std::nullopt) << "single output";

        engine().stopAll();
        destroyHub();
        audioServices.toneGenerator = nullptr;
    }
}

TEST_F(PlayerAudioDevice, FollowsTheToneGeneratorsDeviceAsItIsWhenThePlayerIsMade)
{
    DeviceToneGenerator tone;
    tone.uid = QStringLiteral("jack:Desk Speakers");
    audioServices.toneGenerator = &tone;
    auto v = cue("v", MediaType::video, 1.0);
    v.url = playerFixture("video_only_10fps.mp4");
    auto w = v;
    w.id = QUuid::createUuid();
    show({v, w});
    const auto first = engine().previewMediaPlayer();
    tone.uid = QStringLiteral("jack:USB Interface");
    selection.selectItem(w);
    const auto second = engine().previewMediaPlayer();
    ASSERT_TRUE(second);
    ASSERT_NE(first, second);
    EXPECT_EQ(first->audioOutputDeviceUniqueID, std::optional(QStringLiteral("jack:Desk Speakers")));
    EXPECT_EQ(second->audioOutputDeviceUniqueID, std::optional(QStringLiteral("jack:USB Interface")));
    engine().stopAll();
}

}  // namespace
}  // namespace tv::playout::test
