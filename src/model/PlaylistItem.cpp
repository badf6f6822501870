/*
 * Turns a cue into a JSON object with one key per stored field and reads it back. Reading is
 * tolerant: apart from "id", "url" and "name", a missing key leaves the new-cue default, and the
 * two earlier keys are turned into their current fields. Every read goes through one
 * json::ObjectReader, whose state is checked once at the end, so a single bad value fails the
 * whole cue. The file also holds the cue's constructors, relinking, the graphic-to-parametric
 * equaliser bridge, and the field-by-field comparison behind both == and savesAlike.
 */
#include "model/PlaylistItem.h"

#include "model/CompositionTimeline.h"
#include "model/JsonCoding.h"

#include <QCborArray>
#include <QCborValue>
#include <QLatin1StringView>

#include <array>

namespace tv::model {

namespace {

// Each string is a key of the saved object; since most keys are read with a default, renaming one
// makes older documents silently lose that field instead of failing.
constexpr QLatin1StringView kPlaylistItemIdKey("id");
constexpr QLatin1StringView kUrlKey("url");
constexpr QLatin1StringView kPlaylistItemNameKey("name");
constexpr QLatin1StringView kCueIDKey("cueID");
constexpr QLatin1StringView kDurationKey("duration");
constexpr QLatin1StringView kPlaylistItemIsLoopingKey("isLooping");
constexpr QLatin1StringView kPlaylistItemVolumeKey("volume");
constexpr QLatin1StringView kPlaylistItemIsMutedKey("isMuted");
constexpr QLatin1StringView kCommentKey("comment");
constexpr QLatin1StringView kMediaTypeKey("mediaType");
constexpr QLatin1StringView kCueColorKey("cueColor");
constexpr QLatin1StringView kPlaybackSpeedKey("playbackSpeed");
constexpr QLatin1StringView kTargetOutputIndexKey("targetOutputIndex");
constexpr QLatin1StringView kInPointKey("inPoint");
constexpr QLatin1StringView kOutPointKey("outPoint");
constexpr QLatin1StringView kPlaylistItemFadeInDurationKey("fadeInDuration");
constexpr QLatin1StringView kPlaylistItemFadeOutDurationKey("fadeOutDuration");
constexpr QLatin1StringView kVideoGravityKey("videoGravity");
constexpr QLatin1StringView kCustomScaleXKey("customScaleX");
constexpr QLatin1StringView kCustomScaleYKey("customScaleY");
constexpr QLatin1StringView kPlaylistItemBrightnessKey("brightness");
constexpr QLatin1StringView kPlaylistItemContrastKey("contrast");
constexpr QLatin1StringView kPlaylistItemSaturationKey("saturation");
constexpr QLatin1StringView kIsLinkedKey("isLinked");
constexpr QLatin1StringView kIsLinkedUpKey("isLinkedUp");
constexpr QLatin1StringView kIsLinkedToFirstKey("isLinkedToFirst");
constexpr QLatin1StringView kDelayDurationKey("delayDuration");
constexpr QLatin1StringView kJumpTargetIDKey("jumpTargetID");
constexpr QLatin1StringView kPauseAtBeginningKey("pauseAtBeginning");
constexpr QLatin1StringView kHoldLastFrameKey("holdLastFrame");
constexpr QLatin1StringView kAudioEnvelopeLeftKey("audioEnvelopeLeft");
constexpr QLatin1StringView kAudioEnvelopeRightKey("audioEnvelopeRight");
constexpr QLatin1StringView kEqBandsKey("eqBands");
constexpr QLatin1StringView kIsParametricEQEnabledKey("isParametricEQEnabled");
constexpr QLatin1StringView kParametricEQBandsKey("parametricEQBands");
constexpr QLatin1StringView kAudioDeviceUIDKey("audioDeviceUID");
constexpr QLatin1StringView kTimecodeTriggerEnabledKey("timecodeTriggerEnabled");
constexpr QLatin1StringView kTimecodeTriggerKey("timecodeTrigger");
constexpr QLatin1StringView kTimecodeChaseEnabledKey("timecodeChaseEnabled");
// Earlier name of timecodeChaseEnabled; read, never written.
constexpr QLatin1StringView kLtcChaseEnabledKey("ltcChaseEnabled");
constexpr QLatin1StringView kBookmarkDataKey("bookmarkData");
constexpr QLatin1StringView kIsGroupExpandedKey("isGroupExpanded");
constexpr QLatin1StringView kAudioRoutingMatrixKey("audioRoutingMatrix");
constexpr QLatin1StringView kAudioChannelMatrixKey("audioChannelMatrix");
constexpr QLatin1StringView kCompositionTimelineKey("compositionTimeline");
constexpr QLatin1StringView kLiveSourceNameKey("liveSourceName");
constexpr QLatin1StringView kImageSequenceDescriptorKey("imageSequenceDescriptor");
constexpr QLatin1StringView kCaptureDeviceIDKey("captureDeviceID");
constexpr QLatin1StringView kSyphonServerNameKey("syphonServerName");
constexpr QLatin1StringView kGeneratorTypeKey("generatorType");
constexpr QLatin1StringView kGeneratorColorHexKey("generatorColorHex");
constexpr QLatin1StringView kRouterTrackIDKey("routerTrackID");
constexpr QLatin1StringView kRouterFallbackPatternKey("routerFallbackPattern");
constexpr QLatin1StringView kRouterPlaceholderLabelKey("routerPlaceholderLabel");

// Centre frequencies of the graphic equaliser's bands, in hertz.
constexpr std::array<float, PlaylistItem::kGraphicEQBandCount> kGraphicEQFrequencies = {
    64.0F, 125.0F, 250.0F, 500.0F, 1000.0F, 2000.0F, 4000.0F, 8000.0F,
};
// Every band built from the graphic gains gets this same bandwidth, whatever its frequency.
constexpr float kGraphicEQQ = 1.0F;

// What the reader gives a cue without "targetOutputIndex": the program mix,
// as for a new cue. Reading 0 would pin every such cue to the first output.
constexpr qint64 kUnboundOutputIndex = -1;

// "Last path component" of a URL: the final non-empty segment of its path,
// extension included; "/" for the root.
QString lastPathComponent(const QUrl& url)
{
    // Decoding percent-escapes turns "my%20clip.mov" into "my clip.mov", so names show the
    // readable form.
    QString path = url.path(QUrl::FullyDecoded);
    // Stops at one character, so "/" and "//" both end as "/". An empty path stays empty and the
    // name comes back empty.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    if (path == u"/")
        return path;
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

// The matrix that the earlier routing list stands for: the default matrix
// plus, for each output position k routed from input v >= 0, the crosspoint
// "v+1->k+1" at unity. Counts stay those of the default matrix.
AudioChannelMatrix matrixFromRoutingList(const std::vector<qint64>& routing)
{
    constexpr double kUnity = 1.0;
    AudioChannelMatrix matrix;
    // Example: routing [1, -1, 0] adds "2->1" (output 0 from input 1) and "1->3" (output 2 from
    // input 0); output 1 is skipped.
    for (size_t output = 0; output < routing.size(); ++output) {
        const qint64 input = routing[output];
        if (input < 0)
            continue;
        // Unsigned, so that an input of 2^63 - 1 names input 2^63 rather than overflowing.
        const QString key = QString::number(static_cast<quint64>(input) + 1U) + QLatin1StringView("->")
                            + QString::number(static_cast<quint64>(output) + 1U);
        // Replaces any gain the default matrix already holds at that crosspoint; its other
        // crosspoints stay as they are.
        matrix.gains.insert_or_assign(key, kUnity);
    }
    return matrix;
}

// A list of numbers as 32-bit floats, read through Qt's CBOR view of the
// same array: envelopes make up most of a cue's numbers, and this skips
// wrapping each element in a QJsonValue. Same results and failures as
// json::Coding<std::vector<float>>.
Result<std::vector<float>> decodeFloatList(const QJsonValue& value)
{
    if (!value.isArray())
        return json::typeMismatch("array", value);
    // An element can come out as a CBOR integer or a double, so both are accepted below and
    // widened to double before the float check.
    const QCborArray array = QCborArray::fromJsonArray(value.toArray());
    std::vector<float> list;
    list.reserve(static_cast<size_t>(array.size()));
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QCborValue element = array.at(i);
        if (element.isDouble() || element.isInteger()) {
            // Going through Coding<float> keeps whatever range rule that decoder applies, which
            // keeps failures identical to the generic path.
            auto number = json::Coding<float>::decode(QJsonValue(element.toDouble()));
            if (!number)
                return number.failure().underIndex(i);
            list.push_back(*number);
        } else {
            // Strings, booleans, null and nested values fail here, reported with the element's
            // JSON form.
            return json::typeMismatch("number", element.toJsonValue()).underIndex(i);
        }
    }
    return list;
}

// Absent or null leaves `list` as it is.
void readFloatList(json::ObjectReader& reader, QLatin1StringView key, std::vector<float>& list)
{
    // Once the reader has failed, fromJson returns that failure anyway, so decoding more lists
    // would be wasted work.
    if (!reader.ok())
        return;
    const QJsonValue value = reader.raw(key);
    // The list keeps its default: empty for the envelopes, eight zeros for eqBands.
    if (json::isAbsent(value))
        return;
    auto decoded = decodeFloatList(value);
    if (!decoded)
        reader.failAt(key, decoded.failure());
    else
        list = std::move(*decoded);
}

double clampDelay(double seconds)
{
    // The negated test also catches NaN: -1 and NaN give 0, 2.0 stays 2.0, and 7.5 is cut to 5.0.
    if (!(seconds > 0.0))
        return 0.0;
    return seconds > PlaylistItem::kMaximumDelay ? PlaylistItem::kMaximumDelay : seconds;
}

bool sameTimeline(const std::shared_ptr<const CompositionTimeline>& a,
                  const std::shared_ptr<const CompositionTimeline>& b)
{
    // Covers both null and one shared instance without comparing contents. If exactly one is null
    // the second test gives false; otherwise the timelines compare by value.
    if (a == b)
        return true;
    return a && b && *a == *b;
}

}  // namespace

PlaylistItem::PlaylistItem() = default;
PlaylistItem::PlaylistItem(const PlaylistItem&) = default;
PlaylistItem::PlaylistItem(PlaylistItem&&) noexcept = default;
PlaylistItem& PlaylistItem::operator=(const PlaylistItem&) = default;
PlaylistItem& PlaylistItem::operator=(PlaylistItem&&) noexcept = default;
PlaylistItem::~PlaylistItem() = default;

// Each call draws a fresh random id, so two cues made from the same URL stay distinct. Every other
// field keeps its default, for example targetOutputIndex -1 and eight zero graphic gains.
PlaylistItem::PlaylistItem(const QUrl& url, const QString& name, MediaType mediaType)
    : id(QUuid::createUuid()), url(url), name(name.isEmpty() ? lastPathComponent(url) : name), mediaType(mediaType)
{
}

PlaylistItem PlaylistItem::relinked(const QUrl& newURL) const
{
    PlaylistItem copy = *this;
    copy.url = newURL;
    // Only the thumbnail is dropped; duration, inPoint and outPoint carry over unchanged.
    copy.thumbnail.reset();
    return copy;
}

std::vector<ParametricEQBand> PlaylistItem::resolvedParametricEQBands() const
{
    // Enabled but absent bands fall back to the graphic gains. Enabled and present but empty
    // yields an empty list, not the fallback.
    if (isParametricEQEnabled && parametricEQBands)
        return *parametricEQBands;
    std::vector<ParametricEQBand> bands;
    bands.reserve(kGraphicEQBandCount);
    for (size_t i = 0; i < kGraphicEQBandCount; ++i) {
        // A short eqBands pads the missing bands with 0 dB and a long one has its extras ignored.
        // Example: eqBands[2] = 3.0 gives a band at 250 Hz, gain 3, q 1, enabled.
        const float gain = i < eqBands.size() ? eqBands[i] : 0.0F;
        bands.emplace_back(kGraphicEQFrequencies[i], gain, kGraphicEQQ, true);
    }
    return bands;
}

namespace {

// Cheap, likely differences first; nested values last.
bool sameFields(const PlaylistItem& a, const PlaylistItem& b, bool compareThumbnails)
{
    // A field added to PlaylistItem must also be added here, or both == and savesAlike ignore it.
    // Doubles compare with ==, so -0.0 equals 0.0 and a NaN equals nothing.
    return a.id == b.id && a.url == b.url && a.name == b.name && a.cueID == b.cueID && a.duration == b.duration
           && (!compareThumbnails || bool(a.thumbnail) == bool(b.thumbnail)) && a.isLooping == b.isLooping
           && a.volume == b.volume
           && a.isMuted == b.isMuted && a.comment == b.comment && a.mediaType == b.mediaType
           && a.isGroupExpanded == b.isGroupExpanded && a.cueColor == b.cueColor
           && a.targetOutputIndex == b.targetOutputIndex && a.playbackSpeed == b.playbackSpeed
           && a.inPoint == b.inPoint && a.outPoint == b.outPoint && a.fadeInDuration == b.fadeInDuration
           && a.fadeOutDuration == b.fadeOutDuration && a.videoGravity == b.videoGravity
           && a.customScaleX == b.customScaleX && a.customScaleY == b.customScaleY && a.brightness == b.brightness
           && a.contrast == b.contrast && a.saturation == b.saturation && a.isLinked == b.isLinked
           && a.isLinkedUp == b.isLinkedUp && a.isLinkedToFirst == b.isLinkedToFirst
           && a.delayDuration == b.delayDuration && a.jumpTargetID == b.jumpTargetID
           && a.pauseAtBeginning == b.pauseAtBeginning && a.holdLastFrame == b.holdLastFrame
           && a.audioEnvelopeLeft == b.audioEnvelopeLeft && a.audioEnvelopeRight == b.audioEnvelopeRight
           && a.eqBands == b.eqBands && a.isParametricEQEnabled == b.isParametricEQEnabled
           && a.parametricEQBands == b.parametricEQBands && a.audioDeviceUID == b.audioDeviceUID
           && a.audioRoutingMatrix == b.audioRoutingMatrix && a.audioChannelMatrix == b.audioChannelMatrix
           && a.timecodeTriggerEnabled == b.timecodeTriggerEnabled && a.timecodeTrigger == b.timecodeTrigger
           && a.timecodeChaseEnabled == b.timecodeChaseEnabled && a.bookmarkData == b.bookmarkData
           && sameTimeline(a.compositionTimeline, b.compositionTimeline) && a.liveSourceName == b.liveSourceName
           && a.imageSequenceDescriptor == b.imageSequenceDescriptor && a.captureDeviceID == b.captureDeviceID
           && a.syphonServerName == b.syphonServerName && a.generatorType == b.generatorType
           && a.generatorColorHex == b.generatorColorHex && a.routerTrackID == b.routerTrackID
           && a.routerFallbackPattern == b.routerFallbackPattern
           && a.routerPlaceholderLabel == b.routerPlaceholderLabel;
}

}  // namespace

// Thumbnails count only by presence; the pictures themselves are never compared.
bool operator==(const PlaylistItem& a, const PlaylistItem& b) { return sameFields(a, b, true); }

// Skipping the thumbnail lets a freshly read cue match the one it was written from, since toJson
// never writes a picture.
bool savesAlike(const PlaylistItem& a, const PlaylistItem& b) { return sameFields(a, b, false); }

Result<PlaylistItem> PlaylistItem::fromJson(const QJsonValue& value)
{
    // A non-object fails before any key is looked at.
    auto object = json::expectObject(value);
    if (!object)
        return object.failure();
    json::ObjectReader reader(*object);
    PlaylistItem item;
    // A missing or malformed id, url or name fails the read; the remaining keys fall back to
    // defaults when absent.
    item.id = reader.required<QUuid>(kPlaylistItemIdKey);
    item.url = reader.required<QUrl>(kUrlKey);
    item.name = reader.required<QString>(kPlaylistItemNameKey);
    item.cueID = reader.value<QString>(kCueIDKey, QString());
    // Absent stays unknown rather than zero.
    item.duration = reader.optional<double>(kDurationKey);
    item.isLooping = reader.value<bool>(kPlaylistItemIsLoopingKey, item.isLooping);
    item.volume = reader.value<double>(kPlaylistItemVolumeKey, item.volume);
    item.isMuted = reader.value<bool>(kPlaylistItemIsMutedKey, item.isMuted);
    item.comment = reader.value<QString>(kCommentKey, QString());
    item.mediaType = reader.value<MediaType>(kMediaTypeKey, item.mediaType);
    item.cueColor = reader.value<CueColor>(kCueColorKey, item.cueColor);
    item.playbackSpeed = reader.value<double>(kPlaybackSpeedKey, item.playbackSpeed);
    // Absent gives the program mix, not the first output; a present value is taken as stored,
    // without a range check here.
    item.targetOutputIndex = reader.value<qint64>(kTargetOutputIndexKey, kUnboundOutputIndex);
    item.inPoint = reader.value<double>(kInPointKey, item.inPoint);
    item.outPoint = reader.optional<double>(kOutPointKey);
    item.fadeInDuration = reader.value<double>(kPlaylistItemFadeInDurationKey, item.fadeInDuration);
    item.fadeOutDuration = reader.value<double>(kPlaylistItemFadeOutDurationKey, item.fadeOutDuration);
    // Replaced only when present, and not checked here against the four names listed in the
    // header.
    if (auto gravity = reader.optional<QString>(kVideoGravityKey))
        item.videoGravity = std::move(*gravity);
    item.customScaleX = reader.value<double>(kCustomScaleXKey, item.customScaleX);
    item.customScaleY = reader.value<double>(kCustomScaleYKey, item.customScaleY);
    item.brightness = reader.value<double>(kPlaylistItemBrightnessKey, item.brightness);
    item.contrast = reader.value<double>(kPlaylistItemContrastKey, item.contrast);
    item.saturation = reader.value<double>(kPlaylistItemSaturationKey, item.saturation);
    item.isLinked = reader.value<bool>(kIsLinkedKey, item.isLinked);
    item.isLinkedUp = reader.value<bool>(kIsLinkedUpKey, item.isLinkedUp);
    item.isLinkedToFirst = reader.value<bool>(kIsLinkedToFirstKey, item.isLinkedToFirst);
    // The stored value is clamped on reading: a saved 12 becomes 5.
    item.delayDuration = clampDelay(reader.value<double>(kDelayDurationKey, 0.0));
    item.jumpTargetID = reader.optional<QUuid>(kJumpTargetIDKey);
    item.pauseAtBeginning = reader.value<bool>(kPauseAtBeginningKey, item.pauseAtBeginning);
    item.holdLastFrame = reader.value<bool>(kHoldLastFrameKey, item.holdLastFrame);
    readFloatList(reader, kAudioEnvelopeLeftKey, item.audioEnvelopeLeft);
    readFloatList(reader, kAudioEnvelopeRightKey, item.audioEnvelopeRight);
    readFloatList(reader, kEqBandsKey, item.eqBands);
    item.isParametricEQEnabled = reader.value<bool>(kIsParametricEQEnabledKey, item.isParametricEQEnabled);
    // When the key is absent, the bands stay absent even if isParametricEQEnabled is true, and
    // resolvedParametricEQBands then falls back to the graphic gains.
    item.parametricEQBands = reader.optional<std::vector<ParametricEQBand>>(kParametricEQBandsKey);
    item.audioDeviceUID = reader.optional<QString>(kAudioDeviceUIDKey);
    item.timecodeTriggerEnabled = reader.value<bool>(kTimecodeTriggerEnabledKey, item.timecodeTriggerEnabled);
    if (auto trigger = reader.optional<QString>(kTimecodeTriggerKey))
        item.timecodeTrigger = std::move(*trigger);
    // A present timecodeChaseEnabled wins; the earlier key is still checked.
    const std::optional<bool> chase = reader.optional<bool>(kTimecodeChaseEnabledKey);
    const bool earlierChase = reader.value<bool>(kLtcChaseEnabledKey, false);
    // Examples: timecodeChaseEnabled false with ltcChaseEnabled true gives false; only
    // ltcChaseEnabled true gives true; neither key gives false.
    item.timecodeChaseEnabled = chase.value_or(earlierChase);
    item.bookmarkData = reader.optional<QByteArray>(kBookmarkDataKey);
    item.isGroupExpanded = reader.value<bool>(kIsGroupExpandedKey, item.isGroupExpanded);
    // The list is kept exactly as read, so toJson writes it back.
    item.audioRoutingMatrix = reader.optional<std::vector<qint64>>(kAudioRoutingMatrixKey);
    item.audioChannelMatrix = reader.optional<AudioChannelMatrix>(kAudioChannelMatrixKey);
    // A stored matrix wins over the list. A document holding only the list gets an
    // audioChannelMatrix key on its next save, since both are written.
    if (!item.audioChannelMatrix && item.audioRoutingMatrix)
        item.audioChannelMatrix = matrixFromRoutingList(*item.audioRoutingMatrix);
    // A new shared instance for each read; an absent key leaves the pointer null.
    if (auto timeline = reader.optional<CompositionTimeline>(kCompositionTimelineKey))
        item.compositionTimeline = std::make_shared<const CompositionTimeline>(std::move(*timeline));
    item.liveSourceName = reader.optional<QString>(kLiveSourceNameKey);
    item.imageSequenceDescriptor = reader.optional<ImageSequenceDescriptor>(kImageSequenceDescriptorKey);
    item.captureDeviceID = reader.optional<QString>(kCaptureDeviceIDKey);
    item.syphonServerName = reader.optional<QString>(kSyphonServerNameKey);
    item.generatorType = reader.optional<GeneratorPatternType>(kGeneratorTypeKey);
    item.generatorColorHex = reader.optional<QString>(kGeneratorColorHexKey);
    item.routerTrackID = reader.optional<QUuid>(kRouterTrackIDKey);
    // An absent key gives colour bars, never an empty optional, so toJson always writes this key
    // for a cue that was read.
    item.routerFallbackPattern =
        reader.value<GeneratorPatternType>(kRouterFallbackPatternKey, GeneratorPatternType::colorBarsSMPTE);
    item.routerPlaceholderLabel = reader.optional<QString>(kRouterPlaceholderLabelKey);
    // No partially read cue is ever returned; the caller gets either the whole item or the
    // failure.
    if (!reader.ok())
        return reader.failure();
    return item;
}

// Writes every stored field except the thumbnail. The chase flag goes out only under its current
// key, so a reread never consults ltcChaseEnabled.
Result<QJsonValue> PlaylistItem::toJson() const
{
    json::ObjectWriter writer;
    writer.put(kPlaylistItemIdKey, id);
    writer.put(kUrlKey, url);
    writer.put(kPlaylistItemNameKey, name);
    // Written even when empty, and read back as empty.
    writer.put(kCueIDKey, cueID);
    writer.putOptional(kDurationKey, duration);
    writer.put(kPlaylistItemIsLoopingKey, isLooping);
    writer.put(kPlaylistItemVolumeKey, volume);
    writer.put(kCommentKey, comment);
    writer.put(kMediaTypeKey, mediaType);
    writer.put(kCueColorKey, cueColor);
    writer.put(kPlaybackSpeedKey, playbackSpeed);
    writer.put(kTargetOutputIndexKey, targetOutputIndex);
    writer.put(kInPointKey, inPoint);
    writer.putOptional(kOutPointKey, outPoint);
    writer.put(kPlaylistItemFadeInDurationKey, fadeInDuration);
    writer.put(kPlaylistItemFadeOutDurationKey, fadeOutDuration);
    writer.put(kVideoGravityKey, videoGravity);
    writer.put(kCustomScaleXKey, customScaleX);
    writer.put(kCustomScaleYKey, customScaleY);
    writer.put(kPlaylistItemBrightnessKey, brightness);
    writer.put(kPlaylistItemContrastKey, contrast);
    writer.put(kPlaylistItemSaturationKey, saturation);
    writer.put(kIsLinkedKey, isLinked);
    writer.put(kIsLinkedUpKey, isLinkedUp);
    writer.put(kIsLinkedToFirstKey, isLinkedToFirst);
    // Written as stored, not clamped. A value beyond 5 set in memory is cut to 5 only on the next
    // read.
    writer.put(kDelayDurationKey, delayDuration);
    writer.putOptional(kJumpTargetIDKey, jumpTargetID);
    writer.put(kPauseAtBeginningKey, pauseAtBeginning);
    writer.put(kHoldLastFrameKey, holdLastFrame);
    writer.put(kAudioEnvelopeLeftKey, audioEnvelopeLeft);
    writer.put(kAudioEnvelopeRightKey, audioEnvelopeRight);
    writer.put(kEqBandsKey, eqBands);
    writer.put(kIsParametricEQEnabledKey, isParametricEQEnabled);
    writer.putOptional(kParametricEQBandsKey, parametricEQBands);
    writer.putOptional(kAudioDeviceUIDKey, audioDeviceUID);
    writer.put(kTimecodeTriggerEnabledKey, timecodeTriggerEnabled);
    writer.put(kTimecodeTriggerKey, timecodeTrigger);
    writer.put(kTimecodeChaseEnabledKey, timecodeChaseEnabled);
    writer.putOptional(kBookmarkDataKey, bookmarkData);
    writer.put(kIsGroupExpandedKey, isGroupExpanded);
    writer.putOptional(kAudioRoutingMatrixKey, audioRoutingMatrix);
    writer.putOptional(kAudioChannelMatrixKey, audioChannelMatrix);
    writer.put(kPlaylistItemIsMutedKey, isMuted);
    // A null timeline leaves the key out, and it reads back as null.
    if (compositionTimeline)
        writer.put(kCompositionTimelineKey, *compositionTimeline);
    writer.putOptional(kLiveSourceNameKey, liveSourceName);
    writer.putOptional(kImageSequenceDescriptorKey, imageSequenceDescriptor);
    writer.putOptional(kCaptureDeviceIDKey, captureDeviceID);
    writer.putOptional(kSyphonServerNameKey, syphonServerName);
    writer.putOptional(kGeneratorTypeKey, generatorType);
    writer.putOptional(kGeneratorColorHexKey, generatorColorHex);
    writer.putOptional(kRouterTrackIDKey, routerTrackID);
    writer.putOptional(kRouterFallbackPatternKey, routerFallbackPattern);
    writer.putOptional(kRouterPlaceholderLabelKey, routerPlaceholderLabel);
    // The writer reports its own failure, so a cue can fail to encode as well as to decode.
    return writer.finish();
}

}  // namespace tv::model
