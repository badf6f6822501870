// libFuzzer target: a stream of MIDI packets (each a length byte and that
// many bytes) through the MIDI engine's interpretation: notes, controllers,
// program changes, SysEx full frames and quarter frames. Every timecode it
// publishes lies within the ranges of its rate, every master volume within
// 0...1, every program within 0...127.

#include "control/midi/MIDIEngine.h"
#include "diagnostics/ErrorManager.h"
#include "platform/StepScheduler.h"
#include "platform/UserDefaults.h"
#include "support/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void finding(const char* what)
{
    std::fprintf(stderr, "midi: %s\n", what);
    std::abort();
}

// Steps never run: the fuzzer reads packets, not time.
class IdleScheduler final : public tv::platform::StepScheduler {
public:
    void schedule(std::chrono::nanoseconds, QObject*, std::function<void()>) override {}
};

void checkTimecode(const tv::model::SMPTETimecode& t)
{
    if (t.hours < 0 || t.hours > 23 || t.minutes < 0 || t.minutes > 59 || t.seconds < 0 || t.seconds > 59 || t.frames < 0
        || t.frames > tv::model::largestFrameNumber(t.frameRate))
        finding("a timecode outside the ranges of its rate");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tv::fuzz::initialiseApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tv::control;
    static IdleScheduler scheduler;
    static tv::platform::UserDefaults defaults{QString()};
    static tv::diagnostics::ErrorManager errors{tv::diagnostics::ErrorManager::Options{}};
    static MIDIEngine engine = [] {
        MIDIEngine::Options options;
        options.scheduler = &scheduler;
        options.errors = &errors;
        options.defaults = &defaults;
        return MIDIEngine(std::move(options));
    }();
    static const bool wired = [] {
        MIDIEngine::Events events;
        events.timecode = checkTimecode;
        events.masterVolume = [](float level) {
            if (!(level >= 0.0f && level <= 1.0f))
                finding("a master volume outside 0...1");
        };
        events.programChange = [](qint64 program) {
            if (program < 0 || program > 127)
                finding("a program outside 0...127");
        };
        engine.setEvents(std::move(events));
        engine.setNoteMappings({{QUuid(), 60, -1, tv::model::MIDIActionType::take, {}}});
        engine.setCCMappings({{QUuid(), 7, -1, tv::model::MIDIActionType::masterVolume, {}},
                              {QUuid(), 8, 3, tv::model::MIDIActionType::stop, {}}});
        return true;
    }();
    (void)wired;
    tv::fuzz::InputReader input(data, size);
    while (input.remaining() > 0) {
        const std::size_t length = input.byte() % 24;
        const auto packet = input.take(length);
        engine.handleMessage(QByteArray(reinterpret_cast<const char*>(packet.data()), qsizetype(packet.size())));
    }
    if (const auto last = engine.lastMTCTimecodeValue())
        checkTimecode(*last);
    tv::fuzz::drainMainThread();
    return 0;
}
