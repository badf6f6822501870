/*
 * Builds shared sample records for the model tests. parseObject turns JSON text into an object,
 * and sampleSequence fills an image-sequence descriptor. fullCue sets every stored cue field,
 * including a nested composition timeline and that descriptor, and layerWithSource wraps a minimal
 * cue of a given media type in a layer. Several fields come from QUuid::createUuid, so two calls
 * give records that differ in those identifiers, and an equality test must copy one result.
 */
#pragma once
// Sample cues and layers with every field set, shared by the cue, layer and
// composition suites.

#include "model/CompositionTimeline.h"
#include "model/PlaylistItem.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace tv::test {

// Malformed text or a non-object document gives an empty object, not an error.
inline QJsonObject parseObject(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// Describes frames 1 to 3 with frame 2 missing, so frameURLs lists only the first and third frames
// while frameCount still counts the whole range of 3.
inline model::ImageSequenceDescriptor sampleSequence()
{
    model::ImageSequenceDescriptor d;
    d.pattern = QStringLiteral("shot_[0001-0003].png");
    d.directoryURL = QUrl::fromLocalFile(QStringLiteral("/media/shot"));
    d.fileExtension = QStringLiteral("png");
    d.digitPadding = 4;
    d.startFrame = 1;
    d.endFrame = 3;
    d.frameCount = 3;
    d.frameURLs = {QUrl::fromLocalFile(QStringLiteral("/media/shot/shot_0001.png")),
                   QUrl::fromLocalFile(QStringLiteral("/media/shot/shot_0003.png"))};
    d.missingFrames = {2};
    d.frameRate = 25.0;
    d.width = 1920;
    d.height = 1080;
    return d;
}

// A cue whose every stored field differs from the new-cue value.
inline model::PlaylistItem fullCue()
{
    using namespace tv::model;
    // The file URL, name and composition media type are fixed here at construction rather than by
    // the assignments below.
    PlaylistItem cue(QUrl::fromLocalFile(QStringLiteral("/media/clip one.mov")), QStringLiteral("Clip"), MediaType::composition);
    cue.cueID = QStringLiteral("12.5");
    cue.duration = 42.5;
    cue.isLooping = true;
    cue.volume = 80.0;
    cue.isMuted = true;
    cue.comment = QStringLiteral("note");
    cue.isGroupExpanded = false;
    cue.cueColor = CueColor::purple;
    cue.targetOutputIndex = 2;
    cue.playbackSpeed = 0.5;
    cue.inPoint = 1.25;
    cue.outPoint = 30.0;
    cue.fadeInDuration = 0.5;
    cue.fadeOutDuration = 1.5;
    cue.videoGravity = QStringLiteral("custom");
    cue.customScaleX = 1.1;
    cue.customScaleY = 0.9;
    cue.brightness = 0.1;
    cue.contrast = 1.2;
    cue.saturation = 0.8;
    cue.isLinked = true;
    cue.isLinkedUp = true;
    cue.isLinkedToFirst = true;
    cue.delayDuration = 2.25;
    // Random on each call, like the timeline, marker and router track identifiers below.
    cue.jumpTargetID = QUuid::createUuid();
    cue.pauseAtBeginning = true;
    cue.holdLastFrame = true;
    cue.audioEnvelopeLeft = {0.1F, 0.5F, 0.25F};
    cue.audioEnvelopeRight = {0.2F, 0.75F};
    cue.eqBands = {1.0F, -2.0F, 3.0F, 0.0F, 0.0F, 0.0F, 0.0F, 4.5F};
    cue.isParametricEQEnabled = true;
    cue.parametricEQBands = std::vector<ParametricEQBand>{{100.0F, 3.0F, 0.7F, true}, {5000.0F, -6.0F, 2.0F, false}};
    cue.audioDeviceUID = QStringLiteral("device-7");
    cue.audioRoutingMatrix = std::vector<qint64>{1, 0};
    AudioChannelMatrix matrix;
    // One gain and one label are set, so the matrix differs from an empty one in both parts.
    matrix.setGain(1, 3, 0.5);
    matrix.channelLabels.emplace(QStringLiteral("1"), QStringLiteral("Left"));
    cue.audioChannelMatrix = matrix;
    cue.timecodeTriggerEnabled = true;
    cue.timecodeTrigger = QStringLiteral("01:02:03:04");
    cue.timecodeChaseEnabled = true;
    cue.bookmarkData = QByteArray("\x01\x02bookmark", 10);
    CompositionTimeline timeline;
    timeline.id = QUuid::createUuid();
    timeline.name = QStringLiteral("Inner");
    timeline.markers.push_back({QUuid::createUuid(), QStringLiteral("Go"), 3.0, CueColor::red});
    // The cue holds the timeline through a shared pointer to const, so copies of the cue share one
    // timeline that none of them can modify.
    cue.compositionTimeline = std::make_shared<const CompositionTimeline>(timeline);
    cue.liveSourceName = QStringLiteral("Camera 1");
    cue.imageSequenceDescriptor = sampleSequence();
    cue.captureDeviceID = QStringLiteral("/dev/video0");
    cue.syphonServerName = QStringLiteral("Server");
    cue.generatorType = GeneratorPatternType::solidColor;
    cue.generatorColorHex = QStringLiteral("#FF8800");
    cue.routerTrackID = QUuid::createUuid();
    cue.routerFallbackPattern = GeneratorPatternType::checkerboard;
    cue.routerPlaceholderLabel = QStringLiteral("Track A");
    return cue;
}

// Each call gets a fresh identifier and a source with an empty name; the media type is the only
// value the caller chooses.
inline model::Layer layerWithSource(model::MediaType type)
{
    model::Layer layer;
    layer.id = QUuid::createUuid();
    layer.source = model::PlaylistItem(QUrl::fromLocalFile(QStringLiteral("/media/a.mov")), QString(), type);
    return layer;
}

}  // namespace tv::test
