// libFuzzer target: one datagram as the Art-Net node reads it. The checks
// never point past the datagram; an accepted frame goes through the merge
// (the first byte naming the sending desk), which holds one universe and
// hands on at most 512 levels, and the mapping engine watching its
// universe; the poll reply is always 239 bytes.

#include "control/artnet/ArtNetEngine.h"
#include "control/artnet/ArtNetMerge.h"
#include "control/artnet/ArtNetPackets.h"
#include "platform/UserDefaults.h"
#include "support/FuzzSupport.h"

#include <QByteArray>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void finding(const char* what)
{
    std::fprintf(stderr, "artnet: %s\n", what);
    std::abort();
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
    static tv::platform::UserDefaults defaults{QString()};
    static ArtNetEngine engine = [] {
        ArtNetEngine made(&defaults);
        made.setEnabled(true);
        std::vector<tv::model::ArtNetDMXMapping> mappings;
        for (int channel : {0, 1, 2, 255, 512, 513})
            mappings.push_back({QUuid(), channel, tv::model::MIDIActionType::take, {}});
        mappings.push_back({QUuid(), 3, tv::model::MIDIActionType::masterVolume, {}});
        made.setMappings(mappings);
        ArtNetEngine::Actions actions;
        actions.masterVolume = [](float level) {
            if (!(level >= 0.0f && level <= 1.0f))
                finding("a master volume outside 0...1");
        };
        made.setActions(actions);
        return made;
    }();
    static ArtNetMerge merge;

    const auto* bytes = reinterpret_cast<const char*>(data);
    const ArtNetPacket packet = parseArtNetPacket(bytes, size);
    if (packet.kind == ArtNetPacketKind::dmx) {
        if (packet.levelsOffset + packet.levelCount > size)
            finding("levels past the end of the datagram");
        QByteArray levels;
        const quint32 desk = size > 18 ? data[18] % 4 : 0;  // a third and fourth desk are ignored
        merge.keepOnly(packet.universe);  // as the node does for the universe it watches
        if (merge.take(packet.universe, desk, bytes + packet.levelsOffset, packet.levelCount, double(size), levels)) {
            if (levels.size() > ArtNetMerge::kMaxLevels)
                finding("a merged frame longer than a universe");
            if (merge.universeCount() != 1)
                finding("merge state kept for another universe");
            engine.setTargetUniverse(packet.universe);
            engine.receiveDMX(packet.universe, levels);
        }
    }
    const QByteArray reply = makeArtPollReply({quint8(size ? data[0] : 0), 0, 0, 1}, packet.universe - 1, packet.universe);
    if (reply.size() != kArtPollReplySize)
        finding("a poll reply that is not 239 bytes");
    return 0;
}
