/*
 * Filters incoming DMX frames down to the enabled target universe and turns each changed channel
 * into a learnt channel, a trigger firing or a master-volume level. receiveDMX gates by state and
 * universe, then processDMX walks the levels once, comparing each with lastDMXValues_ and updating
 * the per-channel latch in channelTriggerState_. Results reach the owner only through the Actions
 * callbacks; notify runs changed after each setter and after a frame that learnt a channel or
 * produced labels.
 */
#include "control/artnet/ArtNetEngine.h"

#include "platform/UserDefaults.h"

#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace tv::control {

ArtNetEngine::ArtNetEngine(platform::UserDefaults* defaults)
    : defaults_(defaults ? defaults : &platform::UserDefaults::standard())
{
    // With nothing stored under the key, the universe starts at 0.
    targetUniverse_ = defaults_->integerValue(QString::fromLatin1(kUniverseKey)).value_or(0);
}

void ArtNetEngine::notify() const
{
    if (actions_.changed)
        actions_.changed();
}

void ArtNetEngine::setEnabled(bool enabled)
{
    isEnabled_ = enabled;
    notify();
}

void ArtNetEngine::setTargetUniverse(qint64 universe)
{
    targetUniverse_ = universe;
    (void)defaults_->setInteger(QString::fromLatin1(kUniverseKey), universe);
    notify();
}

void ArtNetEngine::startLearning()
{
    learnedChannel_.reset();
    isLearning_ = true;
    notify();
}

void ArtNetEngine::cancelLearning()
{
    isLearning_ = false;
    notify();
}

void ArtNetEngine::receiveDMX(int universe, const QByteArray& levels)
{
    if (!isEnabled_ || universe != targetUniverse_)
        return;
    // The byte array is read as unsigned levels, so a level of 200 stays 200 rather than turning
    // negative.
    processDMX(reinterpret_cast<const quint8*>(levels.constData()), std::size_t(levels.size()));
}

void ArtNetEngine::processDMX(const quint8* levels, std::size_t count)
{
    // Channels past 512 are dropped, and a short frame leaves the remaining channels' last values
    // untouched.
    const std::size_t n = std::min<std::size_t>(count, kChannelCount);
    QStringList labels;
    bool learnt = false;
    for (std::size_t i = 0; i < n; ++i) {
        const int v = levels[i];
        const int old = lastDMXValues_[i];
        // An unchanged level does nothing, so the master volume is only called when a level moves
        // and a held level never fires twice.
        if (v == old)
            continue;
        const int channel = int(i) + 1;
        // The first qualifying channel in a frame wins, because learning ends here. For example,
        // 0→20 (a jump of 20) is learnt, and so is 120→130 (a level of 128 or more), but 100→105
        // is not.
        if (isLearning_ && (std::abs(v - old) > kLearnMinimumChange || v >= kLearnLevel)) {
            learnedChannel_ = channel;
            isLearning_ = false;
            learnt = true;
        }
        bool fires = false;
        // Hysteresis: 0→150 fires, 150→120 keeps the latch set, 120→160 does not fire, 160→90
        // re-arms it, and 90→145 fires again.
        if (v >= kFireLevel) {
            if (!channelTriggerState_[i]) {
                channelTriggerState_[i] = true;
                fires = true;
            }
        } else if (v <= kRearmLevel) {
            channelTriggerState_[i] = false;
        }
        // By index: an action may change the mappings.
        for (std::size_t m = 0; m < mappings_.size(); ++m) {
            if (mappings_[m].channel != channel)
                continue;
            const model::ArtNetDMXMapping mapping = mappings_[m];
            if (mapping.actionType == model::MIDIActionType::masterVolume) {
                if (actions_.masterVolume)
                    actions_.masterVolume(float(v) / 255.0f);
                labels.append(QStringLiteral("Ch%1: Vol").arg(channel));
            } else if (fires) {
                if (actions_.trigger)
                    actions_.trigger(mapping.actionType, mapping.targetIdentifier);
                labels.append(QStringLiteral("Ch%1: Trigger").arg(channel));
            }
        }
        lastDMXValues_[i] = quint8(v);
    }
    // Frames that produce no labels keep the previous text, which starts as "None".
    if (!labels.isEmpty())
        lastReceivedDMXString_ = labels.join(QStringLiteral(", "));
    if (learnt || !labels.isEmpty())
        notify();
}

}  // namespace tv::control
