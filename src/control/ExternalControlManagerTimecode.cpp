// Timecode following: trigger mode fires each enabled cue once when the
// timecode reaches its trigger time; chase mode keeps the cue whose span
// holds the timecode on air and in step, and pauses when timecode stops.

#include "control/ExternalControlManager.h"
#include "model/SMPTETimecode.h"
#include "platform/StepScheduler.h"

#include <cmath>

namespace tv::control {

model::LTCFrameRate ExternalControlManager::incomingRate()
{
    // A running LTC engine wins; otherwise the rate of the last MIDI timecode value is used, and
    // with neither, 30 fps.
    if (engines_.ltc && engines_.ltc->isRunning())
        return engines_.ltc->frameRate();
    if (engines_.midi) {
        if (const auto last = engines_.midi->lastMTCTimecodeValue())
            return last->frameRate;
    }
    return model::LTCFrameRate::fps30;
}

void ExternalControlManager::handleTimecode(const QString& text)
{
    ShowControl* s = show();
    if (!s)
        return;
    isTimecodeRolling_ = true;
    // Each message bumps the generation, so only the check scheduled by the newest message can
    // act. Earlier checks see an old number and return; the QPointer covers the manager being
    // destroyed.
    const quint64 rolling = ++rollingGeneration_;
    QPointer<ExternalControlManager> self(this);
    scheduler().schedule(std::chrono::nanoseconds(static_cast<std::int64_t>(kTimecodeRollingTimeout * 1e9)), this,
                         [self, rolling] {
                             if (!self || rolling != self->rollingGeneration_)
                                 return;
                             self->isTimecodeRolling_ = false;
                             // Timecode has stopped arriving for the timeout; in chase mode the
                             // program is paused to match.
                             if (self->isTimecodeChaseEnabled_) {
                                 if (ShowControl* show = self->show())
                                     show->pauseProgram();
                             }
                         });
    const model::LTCFrameRate rate = incomingRate();
    const auto timecode = model::SMPTETimecode::parse(text, rate);
    if (!timecode)
        return;
    const double now = timecode->totalSeconds();
    const auto& items = s->items();
    auto startOf = [rate](const model::PlaylistItem& cue) -> std::optional<double> {
        if (!cue.timecodeTriggerEnabled)
            return std::nullopt;
        const auto start = model::SMPTETimecode::parse(cue.timecodeTrigger, rate);
        return start ? std::optional<double>(start->totalSeconds()) : std::nullopt;
    };
    if (isTimecodeChaseEnabled_) {
        // The list is walked from the end, so the last cue whose span from start holds `now` wins.
        // A cue with no duration has a span with no end.
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            const auto start = startOf(*it);
            if (!start || *start > now || (it->duration && now >= *start + *it->duration))
                continue;
            followChase(*it, now, *start);
            return;
        }
        return;
    }
    for (const auto& cue : items) {
        // A fired cue becomes fireable again only once timecode is more than kTriggerRearm before
        // its start.
        if (const auto start = startOf(cue); start && now < *start - kTriggerRearm)
            firedTimecodeCues_.remove(cue.id);
    }
    // The firing window is kTriggerFrames frames long in seconds at the incoming rate; only a
    // timecode up to that much late still fires a cue.
    const double window = kTriggerFrames / model::framesPerSecond(rate);
    for (const auto& cue : items) {
        const auto start = startOf(cue);
        if (!start || firedTimecodeCues_.contains(cue.id))
            continue;
        const double late = now - *start;
        // The third frame's own position carries rounding of its own.
        if (late < 0.0 || late > window + 1e-9)
            continue;
        firedTimecodeCues_.insert(cue.id);
        const model::PlaylistItem target = cue;  // the list may change under the GO
        selectAndTake(target);
        // At most one cue fires per timecode message.
        return;
    }
}

void ExternalControlManager::followChase(const model::PlaylistItem& target, double now, double start)
{
    ShowControl* s = show();
    const auto onProgram = s->programCueIDs();
    if (std::find(onProgram.begin(), onProgram.end(), target.id) != onProgram.end()) {
        // At inPoint 5 with a start of 100 and a timecode of 103, the expected program time is 8;
        // the program is only seeked when the drift exceeds kChaseTolerance.
        const double expected = target.inPoint + (now - start);
        if (std::abs(s->programTime() - expected) > kChaseTolerance)
            s->seekProgram(expected);
        s->resumeProgram();
        return;
    }
    const model::PlaylistItem cue = target;
    // A cue that is not on program is selected and fired through a copy.
    selectAndTake(cue);
}

}  // namespace tv::control
