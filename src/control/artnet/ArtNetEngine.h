#pragma once
// The DMX mapping engine: turns the levels of the watched universe into
// show actions. A channel pushed to 140 or more fires its trigger mappings
// once and re-arms when it falls to 100 or less; a channel mapped to the
// master volume follows every change of its level. Learn mode finds the
// channel the operator moves. The mappings are the owner's (it stores
// them); the universe is stored here under "artNetUniverse".
// Main thread only.

#include "model/ArtNetDMXMapping.h"
#include "model/MIDIActionType.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <bitset>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace tv::platform {
class UserDefaults;
}

namespace tv::control {

class ArtNetEngine {
public:
    static constexpr const char* kUniverseKey = "artNetUniverse";
    static constexpr int kChannelCount = 512;
    static constexpr int kFireLevel = 140;       // at or above: the latch fires
    static constexpr int kRearmLevel = 100;      // at or below: the latch re-arms
    static constexpr int kLearnMinimumChange = 10;  // a larger jump is learnt
    static constexpr int kLearnLevel = 128;      // so is any level this high

    // What the engine asks of its owner.
    struct Actions {
        // A trigger mapping fired (gated by the owner's visual mapping mode).
        std::function<void(model::MIDIActionType action, const QString& targetIdentifier)> trigger;
        // A master-volume channel moved: level ÷ 255 (not gated).
        std::function<void(float level)> masterVolume;
        // A published field changed (isEnabled, targetUniverse, isLearning,
        // learnedChannel, lastReceivedDMXString).
        std::function<void()> changed;
    };

    // `defaults` outlives the engine; none: the standard defaults.
    explicit ArtNetEngine(platform::UserDefaults* defaults = nullptr);

    void setActions(Actions actions) { actions_ = std::move(actions); }

    [[nodiscard]] bool isEnabled() const { return isEnabled_; }
    void setEnabled(bool enabled);
    [[nodiscard]] qint64 targetUniverse() const { return targetUniverse_; }
    // Stored on every assignment, also of the same value.
    void setTargetUniverse(qint64 universe);
    [[nodiscard]] const std::vector<model::ArtNetDMXMapping>& mappings() const { return mappings_; }
    void setMappings(std::vector<model::ArtNetDMXMapping> mappings) { mappings_ = std::move(mappings); }

    [[nodiscard]] bool isLearning() const { return isLearning_; }
    [[nodiscard]] std::optional<int> learnedChannel() const { return learnedChannel_; }
    // The settings tab's learn button, and its cancel.
    void startLearning();
    void cancelLearning();
    [[nodiscard]] const QString& lastReceivedDMXString() const { return lastReceivedDMXString_; }

    // A frame from the node: processed only while enabled and only for the
    // target universe; other frames change nothing.
    void receiveDMX(int universe, const QByteArray& levels);
    // One frame of the watched universe (levels beyond 512 are ignored).
    void processDMX(const quint8* levels, std::size_t count);

private:
    void notify() const;

    platform::UserDefaults* defaults_;
    Actions actions_;
    bool isEnabled_ = false;
    qint64 targetUniverse_ = 0;
    std::vector<model::ArtNetDMXMapping> mappings_;
    bool isLearning_ = false;
    std::optional<int> learnedChannel_;
    QString lastReceivedDMXString_ = QStringLiteral("None");
    std::array<quint8, kChannelCount> lastDMXValues_{};
    std::bitset<kChannelCount> channelTriggerState_;
};

}  // namespace tv::control
