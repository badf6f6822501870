/*
 * Shows and clears two warning banners through ErrorManager: too many concurrent decoders, and
 * layers whose audio matrix needs more output channels than the device has. Each check remembers
 * what it last warned about, so a repeat call with the same situation reports nothing. When the
 * situation clears, the banner is dismissed once and the memory is reset, so a later overflow is
 * reported again.
 */
#include "compositor/CompositionLoadWarnings.h"

#include "diagnostics/ErrorManager.h"
#include "diagnostics/ErrorSeverity.h"
#include "diagnostics/KnownErrorCategory.h"
#include "model/CompositionTimeline.h"

#include <QStringList>

namespace tv::compositor {

namespace {

using diagnostics::ErrorSeverity;
using diagnostics::KnownErrorCategory;

QString decoderLoadMessage(std::int64_t count)
{
    return QStringLiteral("This composition needs %1 concurrent video decoders, above the %2 Tessaro Vanta has "
                          "load-tested. Hardware decode sessions or memory may become a bottleneck during the "
                          "show -- consider consolidating layers or splitting into separate cues.")
        .arg(count)
        .arg(CompositionLoadWarnings::kDecoderLoadLimit);
}

QString channelOverflowMessage(const QStringList& titles, std::int64_t deviceChannels)
{
    return titles.join(QStringLiteral(", ")) +
           QStringLiteral(" : configured audio matrix routing needs more output channels than the connected audio "
                          "device (%1 channels) has. Those crosspoints won't be audible until a wider interface "
                          "(e.g. a Dante Virtual Soundcard) is selected.")
               .arg(deviceChannels);
}

}  // namespace

CompositionLoadWarnings::CompositionLoadWarnings(diagnostics::ErrorManager& errors) : errors_(errors) {}

void CompositionLoadWarnings::warnDecoderLoad(std::int64_t decoderLayerCount)
{
    if (decoderLayerCount <= kDecoderLoadLimit) {
        // Zero means no decoder banner is up, so the dismissal happens only on the first call back
        // under the limit.
        if (lastWarnedDecodeLayerCount_ != 0) {
            lastWarnedDecodeLayerCount_ = 0;
            errors_.dismissBanner(KnownErrorCategory::decodeLoadWarning);
        }
        return;
    }
    // A different count above the limit reports again with the new number, for example the limit
    // plus one and then plus two.
    if (decoderLayerCount == lastWarnedDecodeLayerCount_)
        return;
    lastWarnedDecodeLayerCount_ = decoderLayerCount;
    errors_.report(decoderLoadMessage(decoderLayerCount), ErrorSeverity::warning,
                   KnownErrorCategory::decodeLoadWarning);
}

void CompositionLoadWarnings::warnAudioChannelOverflow(const model::CompositionTimeline& timeline,
                                                       std::int64_t deviceChannels)
{
    QSet<QUuid> ids;
    QStringList titles;
    for (const auto& track : timeline.tracks) {
        for (const auto& layer : track.layers) {
            // A layer needing exactly as many channels as the device has fits; only a strictly
            // larger need is flagged.
            if (deviceChannels >= layer.audioMatrix.requiredOutputChannelCount())
                continue;
            // Layers are tracked by id because titles may repeat or be empty.
            ids.insert(layer.id);
            titles.push_back(layer.title.isEmpty() ? QString::fromLatin1(kUntitledLayer) : layer.title);
        }
    }
    if (ids.isEmpty()) {
        if (!lastWarnedChannelOverflowLayerIDs_.isEmpty()) {
            lastWarnedChannelOverflowLayerIDs_.clear();
            errors_.dismissBanner(KnownErrorCategory::audioMatrixChannelOverflow);
        }
        return;
    }
    // An unchanged set of layers is not reported again, even if deviceChannels or the layers'
    // titles changed.
    if (ids == lastWarnedChannelOverflowLayerIDs_)
        return;
    lastWarnedChannelOverflowLayerIDs_ = ids;
    errors_.report(channelOverflowMessage(titles, deviceChannels), ErrorSeverity::warning,
                   KnownErrorCategory::audioMatrixChannelOverflow);
}

}  // namespace tv::compositor
