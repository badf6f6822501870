// The master audio settings: what they read back from the user defaults,
// what each assignment stores and re-applies, the limiter reaching the
// program processors, the preview mute and the gain-reduction reading.

#include "AudioEngineTestDoubles.h"

#include "diagnostics/AppLogger.h"

#include <QFile>
#include <QSignalSpy>

#include <cmath>
#include <functional>
#include <limits>

using namespace tv::audio;
using namespace tv::audio::test;
using tv::platform::UserDefaults;

namespace {

// This fixture adds nothing to AudioEngineFixture.
class AudioEngineSettings : public AudioEngineFixture {};

// One stored value and what the engine makes of it at construction.
struct StoredCase {
    const char* name;
    std::function<void(UserDefaults&)> store;
    std::function<void(const AudioEngine&)> expect;
};

const QString kMasterVolume = QStringLiteral("masterVolume");
const QString kToneActive = QStringLiteral("toneGeneratorActive");
const QString kToneType = QStringLiteral("selectedToneType");
const QString kToneLevel = QStringLiteral("selectedToneLevelDB");
const QString kToneChannel = QStringLiteral("selectedToneChannel");
const QString kLimiterEnabled = QStringLiteral("isMasterLimiterEnabled");
const QString kLimiterThreshold = QStringLiteral("masterLimiterThresholdDB");
const QString kDevice = QStringLiteral("preferredAudioOutputDeviceID");

std::vector<StoredCase> storedCases()
{
    return {
        {"VolumeAboveOneIsNotLimited", [](UserDefaults& d) { (void)d.setDouble(kMasterVolume, 1.7); },
         [](const AudioEngine& e) { EXPECT_FLOAT_EQ(e.masterVolume(), 1.7F); }},
        {"VolumeOfWrongKindIsOne", [](UserDefaults& d) { (void)d.setString(kMasterVolume, QStringLiteral("0.5")); },
         [](const AudioEngine& e) { EXPECT_FLOAT_EQ(e.masterVolume(), 1.0F); }},
        {"StoredToneActiveIsNeverRead", [](UserDefaults& d) { (void)d.setBool(kToneActive, true); },
         [](const AudioEngine& e) { EXPECT_FALSE(e.toneGeneratorActive()); }},
        {"KnownToneTypeIsKept", [](UserDefaults& d) { (void)d.setString(kToneType, QStringLiteral("BrownNoise")); },
         [](const AudioEngine& e) { EXPECT_EQ(e.selectedToneType(), QStringLiteral("BrownNoise")); }},
        {"UnknownToneTypeIs1kHz", [](UserDefaults& d) { (void)d.setString(kToneType, QStringLiteral("250Hz")); },
         [](const AudioEngine& e) { EXPECT_EQ(e.selectedToneType(), QStringLiteral("1kHz")); }},
        {"ToneLevelIsTakenAsItIs", [](UserDefaults& d) { (void)d.setDouble(kToneLevel, 7.5); },
         [](const AudioEngine& e) { EXPECT_EQ(e.selectedToneLevelDB(), 7.5); }},
        {"ToneLevelOfWrongKindIsMinus18", [](UserDefaults& d) { (void)d.setBool(kToneLevel, true); },
         [](const AudioEngine& e) { EXPECT_EQ(e.selectedToneLevelDB(), -18.0); }},
        {"AnyChannelTextIsKept", [](UserDefaults& d) { (void)d.setString(kToneChannel, QStringLiteral("Centre 5.1")); },
         [](const AudioEngine& e) { EXPECT_EQ(e.selectedToneChannel(), QStringLiteral("Centre 5.1")); }},
        {"LimiterOffIsKept", [](UserDefaults& d) { (void)d.setBool(kLimiterEnabled, false); },
         [](const AudioEngine& e) { EXPECT_FALSE(e.isMasterLimiterEnabled()); }},
        {"LimiterFlagOfWrongKindIsOn", [](UserDefaults& d) { (void)d.setInteger(kLimiterEnabled, 0); },
         [](const AudioEngine& e) { EXPECT_TRUE(e.isMasterLimiterEnabled()); }},
        {"ThresholdIsNotLimited", [](UserDefaults& d) { (void)d.setDouble(kLimiterThreshold, 12.0); },
         [](const AudioEngine& e) { EXPECT_EQ(e.masterLimiterThresholdDB(), 12.0); }},
        {"DeviceIdIsKept", [](UserDefaults& d) { (void)d.setInteger(kDevice, 4294967295LL); },
         [](const AudioEngine& e) { EXPECT_EQ(e.preferredAudioOutputDeviceID(), 4294967295U); }},
        {"NegativeDeviceIdIsZero", [](UserDefaults& d) { (void)d.setInteger(kDevice, -1); },
         [](const AudioEngine& e) { EXPECT_EQ(e.preferredAudioOutputDeviceID(), 0U); }},
        {"DeviceIdPast32BitsIsZero", [](UserDefaults& d) { (void)d.setInteger(kDevice, 4294967296LL); },
         [](const AudioEngine& e) { EXPECT_EQ(e.preferredAudioOutputDeviceID(), 0U); }},
        {"WholeDoubleDeviceIdIsKept", [](UserDefaults& d) { (void)d.setDouble(kDevice, 42.0); },
         [](const AudioEngine& e) { EXPECT_EQ(e.preferredAudioOutputDeviceID(), 42U); }},
        {"FractionalDeviceIdIsZero", [](UserDefaults& d) { (void)d.setDouble(kDevice, 42.5); },
         [](const AudioEngine& e) { EXPECT_EQ(e.preferredAudioOutputDeviceID(), 0U); }},
    };
}

}  // namespace

TEST_F(AudioEngineSettings, StartsFromTheDefaultsWhenNothingIsStored)
{
    AudioEngine& e = makeEngine();
    EXPECT_FLOAT_EQ(e.masterVolume(), 1.0F);
    EXPECT_FALSE(e.toneGeneratorActive());
    EXPECT_EQ(e.selectedToneType(), QStringLiteral("1kHz"));
    EXPECT_EQ(e.selectedToneLevelDB(), -18.0);
    EXPECT_EQ(e.selectedToneChannel(), QStringLiteral("Stereo"));
    EXPECT_TRUE(e.isMasterLimiterEnabled());
    EXPECT_EQ(e.masterLimiterThresholdDB(), -0.3);
    EXPECT_EQ(e.preferredAudioOutputDeviceID(), 0U);
    EXPECT_FALSE(e.isAudioFailoverActive());
    EXPECT_EQ(e.audioFailoverStatusMessage(), QStringLiteral("AUDIO SYSTEM NORMAL"));
}

TEST_F(AudioEngineSettings, ReadsStoredValuesByTheirRules)
{
    // Each case gets its own temporary store, so values written by one case cannot leak into the
    // next.
    for (const StoredCase& c : storedCases()) {
        SCOPED_TRACE(c.name);
        auto store = UserDefaults::temporary();
        c.store(*store);
        AudioEngine::Services s = services();
        s.defaults = store.get();
        const AudioEngine e(host, s);
        c.expect(e);
    }
}

// The stored limiter setting is off, yet processorA's limiter stays enabled, so construction did
// not push the setting. The tone generator receives no calls either.
TEST_F(AudioEngineSettings, ConstructionPushesNothingIntoToneGeneratorOrProcessors)
{
    AudioEQProcessor processorA;
    host->processorA = &processorA;
    (void)defaults->setBool(kLimiterEnabled, false);
    makeEngine();
    EXPECT_TRUE(tone.calls.isEmpty());
    EXPECT_TRUE(processorA.limiter().isEnabled);
}

TEST_F(AudioEngineSettings, ToneAndDeviceAssignmentsPersistAndReapplyTheToneGenerator)
{
    AudioEngine& e = makeEngine();
    QSignalSpy typeChanged(&e, &AudioEngine::selectedToneTypeChanged);

    e.setSelectedToneType(QStringLiteral("PinkNoise"));
    e.setSelectedToneLevelDB(-12.0);
    e.setSelectedToneChannel(QStringLiteral("Left"));
    e.setPreferredAudioOutputDeviceID(77);
    tone.calls.clear();
    e.setToneGeneratorActive(true);
    // The apply order is configure (type, level, channel), then sync with the device id, then the
    // active flag, then update. A level of -12 is printed without decimals.
    EXPECT_EQ(tone.calls, (QStringList{QStringLiteral("configure PinkNoise -12 Left"), QStringLiteral("sync 77"),
                                       QStringLiteral("active on"), QStringLiteral("update")}));

    // The same value again still notifies, persists and re-applies.
    e.setSelectedToneType(QStringLiteral("PinkNoise"));
    // The count is two: the first assignment and the repeat.
    EXPECT_EQ(typeChanged.count(), 2);
    // The calls were cleared just before the switch, so these two applies are the switch and the
    // repeated type.
    EXPECT_EQ(tone.applies(), 2);

    EXPECT_EQ(defaults->stringValue(kToneType), QStringLiteral("PinkNoise"));
    EXPECT_EQ(defaults->doubleValue(kToneLevel), -12.0);
    EXPECT_EQ(defaults->stringValue(kToneChannel), QStringLiteral("Left"));
    EXPECT_EQ(defaults->integerValue(kDevice), 77);
    EXPECT_EQ(defaults->boolValue(kToneActive), true);

    // Read back by the next launch, except the tone switch.
    AudioEngine::Services s = services();
    // A second engine is built on the same defaults, standing for the next launch.
    const AudioEngine relaunched(host, s);
    EXPECT_EQ(relaunched.selectedToneType(), QStringLiteral("PinkNoise"));
    EXPECT_EQ(relaunched.selectedToneLevelDB(), -12.0);
    EXPECT_EQ(relaunched.selectedToneChannel(), QStringLiteral("Left"));
    EXPECT_EQ(relaunched.preferredAudioOutputDeviceID(), 77U);
    EXPECT_FALSE(relaunched.toneGeneratorActive());
}

TEST_F(AudioEngineSettings, LimiterSettingsReachOnlyTheProgramProcessors)
{
    AudioEQProcessor processorA;
    AudioEQProcessor processorB;
    AudioEQProcessor previewProcessor;  // the playout engine's preview processor; never handed to the engine
    previewProcessor.setLimiter({true, -6.0F});
    host->processorA = &processorA;
    host->processorB = &processorB;
    AudioEngine& e = makeEngine();

    e.setMasterLimiterThresholdDB(-3.5);
    e.setIsMasterLimiterEnabled(false);

    // Both program processors receive the disabled limiter with the -3.5 dB threshold.
    for (AudioEQProcessor* processor : {&processorA, &processorB})
        EXPECT_EQ(processor->limiter(), (MasterAudioLimiter{false, -3.5F}));
    EXPECT_EQ(previewProcessor.limiter(), (MasterAudioLimiter{true, -6.0F}));
    EXPECT_EQ(defaults->boolValue(kLimiterEnabled), false);
    EXPECT_EQ(defaults->doubleValue(kLimiterThreshold), -3.5);

    // The audio side picks the setting up: an overload passes unlimited.
    std::vector<float> samples{1.5F, -2.0F};
    AudioBufferRef ref{samples.data(), 1, 2};
    processorA.process({std::span(&ref, 1), 48000.0});
    EXPECT_EQ(samples, (std::vector<float>{1.5F, -2.0F}));
}

// Only processorB is set. The engine skips the null processorA, and B receives the new threshold
// with the limiter still enabled.
TEST_F(AudioEngineSettings, LimiterSkipsAMissingProcessor)
{
    AudioEQProcessor processorB;
    host->processorB = &processorB;
    AudioEngine& e = makeEngine();
    e.setMasterLimiterThresholdDB(-1.0);
    EXPECT_EQ(processorB.limiter(), (MasterAudioLimiter{true, -1.0F}));
}

TEST_F(AudioEngineSettings, GainReductionIsReadFromTheOnAirProcessor)
{
    AudioEQProcessor processorA;
    AudioEQProcessor processorB;
    processorB.setLimiter({true, -6.0F});
    std::vector<float> loud{-1.0F};
    AudioBufferRef ref{loud.data(), 1, 1};
    // One full-scale sample against a -6 dB threshold gives a gain reduction below -2 dB.
    processorB.process({std::span(&ref, 1), 48000.0});
    ASSERT_LT(processorB.latestGainReductionDB(), -2.0F);
    host->processorA = &processorA;
    host->processorB = &processorB;
    AudioEngine& e = makeEngine();

    // The reading follows host->active. processorA has processed nothing and reports 0, B reports
    // its latest reduction, and a null B gives 0.
    host->active = ProgramBuffer::a;
    EXPECT_EQ(e.activeLimiterGainReductionDB(), 0.0);
    host->active = ProgramBuffer::b;
    EXPECT_EQ(e.activeLimiterGainReductionDB(), double(processorB.latestGainReductionDB()));
    host->processorB = nullptr;
    EXPECT_EQ(e.activeLimiterGainReductionDB(), 0.0);
}

TEST_F(AudioEngineSettings, PreviewIsMutedBySwitchOrWhileProgramPlays)
{
    struct Case {
        bool previewMuted;
        bool programPlaying;
        bool expectMuted;
    };
    AudioEngine& e = makeEngine();
    // The preview is muted when either the switch is on or the program is playing. The last case
    // returns to both off, which shows that the mute is recomputed each time and does not stay on.
    for (const Case c : {Case{false, false, false}, Case{false, true, true}, Case{true, false, true},
                         Case{true, true, true}, Case{false, false, false}}) {
        host->previewMuted = c.previewMuted;
        host->programPlaying = c.programPlaying;
        e.applyPreviewMute();
        EXPECT_EQ(preview.isMuted(), c.expectMuted) << c.previewMuted << c.programPlaying;
    }
    // With no preview player, the call returns without effect, and the player stays unmuted from
    // the last case.
    host->preview = nullptr;
    host->programPlaying = true;
    e.applyPreviewMute();  // no preview player: nothing to do
    EXPECT_FALSE(preview.isMuted());
}

TEST_F(AudioEngineSettings, WithoutTheManagerNothingIsApplied)
{
    AudioEQProcessor processorA;
    host->processorA = &processorA;
    host->cueA = OnAirCueAudio{80.0, false};
    host->programPlaying = true;
    AudioEngine& e = makeEngine();
    // Once the host is dropped, the engine has no manager. Every call below must return without
    // touching players, processors or the tone generator.
    host.reset();

    e.setMasterVolume(0.5F);
    e.setIsMasterLimiterEnabled(false);
    e.setToneGeneratorActive(true);
    e.applyPreviewMute();
    e.crossfadeProgramVolumes(false, true, 0.0);
    e.fadeOutProgram(0.0);
    e.fadeOutProgram(1.0);
    // The clock is advanced 2 s so that any timed fade that had been scheduled would have run.
    clock.advance(std::chrono::seconds(2));

    EXPECT_FLOAT_EQ(e.masterVolume(), 0.5F);  // the setting itself still changes
    EXPECT_EQ(e.activeLimiterGainReductionDB(), 0.0);
    EXPECT_TRUE(tone.calls.isEmpty());
    EXPECT_TRUE(processorA.limiter().isEnabled);
    for (const FakePlayer* player : {&playerA, &playerB, &preview}) {
        EXPECT_EQ(player->volumeSets, 0);
        EXPECT_EQ(player->pauses, 0);
        EXPECT_FALSE(player->isMuted());
    }
}

// NaN and infinity are refused by every setter and by assignMasterVolume. The defaults stay,
// nothing is stored, and the tone generator receives no apply.
TEST_F(AudioEngineSettings, NonFiniteLevelsAreRefused)
{
    AudioEngine& e = makeEngine();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    e.setSelectedToneLevelDB(nan);
    e.setMasterLimiterThresholdDB(std::numeric_limits<double>::infinity());
    e.assignMasterVolume(std::numeric_limits<float>::quiet_NaN());
    e.assignMasterVolume(-std::numeric_limits<float>::infinity());
    e.setMasterVolume(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(e.selectedToneLevelDB(), -18.0);
    EXPECT_EQ(e.masterLimiterThresholdDB(), -0.3);
    EXPECT_FLOAT_EQ(e.masterVolume(), 1.0F);
    EXPECT_FALSE(defaults->contains(kMasterVolume));
    EXPECT_TRUE(tone.calls.isEmpty());
}

// A stored level beyond float's range was converted to float without a
// defined value; it reaches the tone generator as the infinity of its sign.
TEST_F(AudioEngineSettings, LevelsBeyondFloatRangeReachTheToneGeneratorAsInfinity)
{
    struct Case {
        double levelDB;
        const char* configured;
    };
    // The largest double, its negative, and 1e39 all lie beyond float's range and are printed as
    // inf or -inf. 1000 fits and is printed as 1000. In every case the engine keeps the double it
    // was given.
    const Case cases[] = {
        {std::numeric_limits<double>::max(), "configure 1kHz inf Stereo"},
        {-std::numeric_limits<double>::max(), "configure 1kHz -inf Stereo"},
        {1e39, "configure 1kHz inf Stereo"},
        {1000.0, "configure 1kHz 1000 Stereo"},
    };
    AudioEngine& e = makeEngine();
    for (const Case& c : cases) {
        tone.calls.clear();
        e.setSelectedToneLevelDB(c.levelDB);
        EXPECT_EQ(e.selectedToneLevelDB(), c.levelDB);
        ASSERT_FALSE(tone.calls.isEmpty());
        EXPECT_EQ(tone.calls.front(), QString::fromLatin1(c.configured)) << c.levelDB;
    }
}

TEST_F(AudioEngineSettings, UnsavableSettingKeepsItsValueAndIsLoggedOnce)
{
    // The store's folder is a plain file, so no write can succeed.
    QFile blocker(folder.filePath(QStringLiteral("blocker")));
    // An ordinary file named "blocker" is created, so the path "blocker/defaults.json" cannot be
    // written.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    UserDefaults store(folder.filePath(QStringLiteral("blocker/defaults.json")));
    AudioEngine::Services s = services();
    s.defaults = &store;
    AudioEngine e(host, s);

    std::vector<tv::diagnostics::AppLogger::Record> records;
    // The sink keeps only records in the "Audio" category. It is reset to nullptr before the
    // checks so the lambda never outlives the local records it captures.
    tv::diagnostics::AppLogger::setSink([&](const tv::diagnostics::AppLogger::Record& r) {
        if (r.category == QStringLiteral("Audio"))
            records.push_back(r);
    });
    e.setMasterVolume(0.5F);
    e.setIsMasterLimiterEnabled(false);
    tv::diagnostics::AppLogger::setSink(nullptr);

    EXPECT_FLOAT_EQ(e.masterVolume(), 0.5F);
    EXPECT_FALSE(e.isMasterLimiterEnabled());
    // Two saves fail, volume and limiter, yet only one record appears, and it names masterVolume.
    // The values still change in memory.
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].level, QtWarningMsg);
    const QString expectedStart = QStringLiteral("AudioEngine: the setting masterVolume could not be saved: ");
    EXPECT_TRUE(records[0].message.startsWith(expectedStart)) << records[0].message.toStdString();
}
