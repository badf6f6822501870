#include "playout/PlaylistService.h"

#include "model/PlaylistItem.h"

#include <QStringList>

namespace tv::playout {

QString PlaylistService::undoActionName(const model::PlaylistItem& before, const model::PlaylistItem& after)
{
    const model::PlaylistItem& o = before;
    const model::PlaylistItem& n = after;
    QStringList names;
    // Plain inequality throughout, floating-point fields included.
    if (o.name != n.name || o.cueID != n.cueID || o.comment != n.comment)
        names << QStringLiteral("Edit Cue Name");
    if (o.volume != n.volume)
        names << QStringLiteral("Edit Volume");
    if (o.isMuted != n.isMuted)
        names << (n.isMuted ? QStringLiteral("Mute Cue") : QStringLiteral("Unmute Cue"));
    if (o.playbackSpeed != n.playbackSpeed)
        names << QStringLiteral("Edit Playback Speed");
    if (o.inPoint != n.inPoint || o.outPoint != n.outPoint)
        names << QStringLiteral("Edit In/Out Points");
    if (o.fadeInDuration != n.fadeInDuration || o.fadeOutDuration != n.fadeOutDuration)
        names << QStringLiteral("Edit Fade Duration");
    if (o.isLooping != n.isLooping)
        names << QStringLiteral("Edit Looping");
    if (o.isLinked != n.isLinked || o.isLinkedUp != n.isLinkedUp || o.isLinkedToFirst != n.isLinkedToFirst ||
        o.delayDuration != n.delayDuration || o.jumpTargetID != n.jumpTargetID ||
        o.pauseAtBeginning != n.pauseAtBeginning || o.holdLastFrame != n.holdLastFrame)
        names << QStringLiteral("Edit Link Settings");
    if (o.eqBands != n.eqBands)
        names << QStringLiteral("Edit Audio EQ");
    if (o.brightness != n.brightness || o.contrast != n.contrast || o.saturation != n.saturation ||
        o.videoGravity != n.videoGravity || o.customScaleX != n.customScaleX || o.customScaleY != n.customScaleY)
        names << QStringLiteral("Edit Video Adjustments");
    if (o.cueColor != n.cueColor)
        names << QStringLiteral("Edit Cue Color");
    if (o.targetOutputIndex != n.targetOutputIndex)
        names << QStringLiteral("Edit Target Output");
    if (names.isEmpty())
        return QStringLiteral("Edit Cue");
    return names.size() == 1 ? names.front() : QStringLiteral("Edit Cue Properties");
}

}  // namespace tv::playout
