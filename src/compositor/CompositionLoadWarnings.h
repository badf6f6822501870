#pragma once
// The two warnings a composition gets when its sources are prepared: more
// simultaneous decoders than have been load-tested, and audio matrices that
// route to more output channels than the audio device has. Each is
// reported once per change of its situation and its banner withdrawn when
// the situation clears; what was last warned is remembered here (and
// survives stopping playback, since the owner keeps this object).
//
// Main thread only: the controller calls it before taking its lock.

#include <QSet>
#include <QString>
#include <QUuid>

#include <cstdint>

namespace tv::diagnostics {
class ErrorManager;
}
namespace tv::model {
struct CompositionTimeline;
}

namespace tv::compositor {

class CompositionLoadWarnings {
public:
    // Decoders played at once that the system has been load-tested with.
    static constexpr std::int64_t kDecoderLoadLimit = 16;
    static constexpr char kUntitledLayer[] = "Untitled Layer";

    // Not owned; must outlive this object.
    explicit CompositionLoadWarnings(diagnostics::ErrorManager& errors);

    // `decoderLayerCount`: the layers that get a media player.
    void warnDecoderLoad(std::int64_t decoderLayerCount);
    // `deviceChannels`: output channels of the audio device in use. A layer
    // overflows when its matrix's requiredOutputChannelCount() is larger.
    void warnAudioChannelOverflow(const model::CompositionTimeline& timeline, std::int64_t deviceChannels);

    // What stands now: 0 and empty while no warning does.
    [[nodiscard]] std::int64_t lastWarnedDecodeLayerCount() const { return lastWarnedDecodeLayerCount_; }
    [[nodiscard]] const QSet<QUuid>& lastWarnedChannelOverflowLayerIDs() const
    {
        return lastWarnedChannelOverflowLayerIDs_;
    }

private:
    diagnostics::ErrorManager& errors_;
    std::int64_t lastWarnedDecodeLayerCount_ = 0;
    QSet<QUuid> lastWarnedChannelOverflowLayerIDs_;
};

}  // namespace tv::compositor
