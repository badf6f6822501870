/*
 * Implements external control for playout tests. Hub calls are logged by name in `calls`, and LTC
 * and MTC timecode and signal state live in FakePublishers that the test drives through the
 * receive and lose methods. Each of those methods bumps the `changes` counter last, so change
 * observers find the value and flag already updated.
 */
#include "FakeExternalControl.h"

#include "playout/PlaylistManager.h"

namespace tv::playout::test {

FakeExternalControl::FakeExternalControl() = default;
FakeExternalControl::~FakeExternalControl() = default;

void FakeExternalControl::attachHub(PlaylistManager* manager)
{
    hub = manager;
    calls << QStringLiteral("attachHub");
}

void FakeExternalControl::observePlaylistState()
{
    calls << QStringLiteral("observePlaylistState");
}

void FakeExternalControl::stopAllEngines()
{
    calls << QStringLiteral("stopAllEngines");
}

std::optional<model::SMPTETimecode> FakeExternalControl::ltcTimecode()
{
    return ltc.value();
}

bool FakeExternalControl::isLTCSignalPresent()
{
    return ltcSignal.value();
}

std::optional<model::SMPTETimecode> FakeExternalControl::mtcTimecode()
{
    return mtc.value();
}

bool FakeExternalControl::isMTCSignalPresent()
{
    return mtcSignal.value();
}

Subscription FakeExternalControl::subscribeLTCTimecode(TimecodeHandler handler)
{
    return ltc.subscribe(std::move(handler));
}

Subscription FakeExternalControl::subscribeLTCSignal(SignalHandler handler)
{
    return ltcSignal.subscribe(std::move(handler));
}

Subscription FakeExternalControl::subscribeMTCTimecode(TimecodeHandler handler)
{
    return mtc.subscribe(std::move(handler));
}

Subscription FakeExternalControl::subscribeMTCSignal(SignalHandler handler)
{
    return mtcSignal.subscribe(std::move(handler));
}

Subscription FakeExternalControl::observeChanges(std::function<void()> handler)
{
    // FakePublisher delivers the current value on subscribe. The shared `first` flag swallows that
    // delivery, so the handler runs only on later changes.
    return changes.subscribe([handler = std::move(handler), first = std::make_shared<bool>(true)](const int&) {
        if (!std::exchange(*first, false))
            handler();
    });
}

void FakeExternalControl::receiveLTC(const model::SMPTETimecode& timecode)
{
    ltc.set(timecode);
    ltcSignal.set(true);
    // Only the counter's change matters; set delivers to every live handler whatever the value.
    changes.set(changes.value() + 1);
}

void FakeExternalControl::receiveMTC(const model::SMPTETimecode& timecode)
{
    mtc.set(timecode);
    mtcSignal.set(true);
    changes.set(changes.value() + 1);
}

void FakeExternalControl::loseLTC()
{
    // Losing the signal keeps the last timecode; only the flag drops.
    ltcSignal.set(false);
    changes.set(changes.value() + 1);
}

void FakeExternalControl::loseMTC()
{
    mtcSignal.set(false);
    changes.set(changes.value() + 1);
}

}  // namespace tv::playout::test
