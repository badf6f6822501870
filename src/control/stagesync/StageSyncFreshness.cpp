/*
 * Keeps, for each sender, the latest accepted timestamp and the payload digests seen at it, and
 * sorts each incoming state into fresh, duplicate or stale. admit keys the sender, forgets a
 * long-silent anonymous one, and makes room by evicting the sender heard longest ago. It then
 * compares timestamp and digest, and records only fresh states.
 */
#include "control/stagesync/StageSyncFreshness.h"

#include <algorithm>

namespace tv::control {

StageSyncFreshness::Verdict StageSyncFreshness::admit(const model::StageSyncState& state, const QByteArray& digest,
                                                      double now)
{
    const bool anonymous = state.senderInstanceID.isEmpty();
    const QString key = anonymous ? QLatin1String("machine:") + state.machineID
                                  : QLatin1String("instance:") + state.senderInstanceID;
    auto sender = std::find_if(senders_.begin(), senders_.end(), [&](const Sender& s) { return s.key == key; });
    // Forgetting a silent anonymous sender keeps a restarted peer's low timestamps from being
    // refused as stale.
    if (sender != senders_.end() && sender->anonymous && now - sender->lastHeard > kAnonymousSilenceReset) {
        senders_.erase(sender);
        sender = senders_.end();
    }
    if (sender == senders_.end()) {
        if (senders_.size() >= kMaxSenders) {
            senders_.erase(std::min_element(senders_.begin(), senders_.end(), [](const Sender& a, const Sender& b) {
                return a.lastHeard < b.lastHeard;
            }));
        }
        senders_.push_back(Sender{key, anonymous, state.timestamp, now, {digest}});
        return Verdict::fresh;
    }

    if (state.timestamp < sender->lastTimestamp)
        return Verdict::stale;
    if (state.timestamp == sender->lastTimestamp) {
        if (std::find(sender->digestsAtLast.begin(), sender->digestsAtLast.end(), digest) !=
            sender->digestsAtLast.end())
            return Verdict::duplicate;
        // Once 16 distinct digests share one timestamp, any further ones are refused as well.
        if (sender->digestsAtLast.size() >= kMaxDigestsPerTimestamp)
            return Verdict::duplicate;
        sender->digestsAtLast.push_back(digest);
    } else {
        sender->lastTimestamp = state.timestamp;
        // A newer timestamp replaces the remembered digests with this one alone.
        sender->digestsAtLast.assign(1, digest);
    }
    sender->lastHeard = now;
    return Verdict::fresh;
}

}  // namespace tv::control
