#pragma once
// One cue of the playlist: what it shows or plays, how it plays, what
// follows it, and how its picture and sound are adjusted and routed. Its
// identity is `id`, never its place in the list; equality compares every
// stored field, hashing looks at `id` alone. A composition cue holds its
// composition, whose layers hold cues in turn, so the composition is kept
// behind a shared pointer to an immutable value: copies of a cue share it,
// and an edit replaces it. Plain value; any thread may use its own copy.

#include "model/AudioChannelMatrix.h"
#include "model/CueColor.h"
#include "model/GeneratorPatternType.h"
#include "model/ImageSequenceDescriptor.h"
#include "model/MediaType.h"
#include "model/ParametricEQBand.h"
#include "model/Result.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QImage;

namespace tv::model {

struct CompositionTimeline;

struct PlaylistItem {
    // Gains of the graphic equaliser, one per band.
    static constexpr size_t kGraphicEQBandCount = 8;
    // The longest wait between the take and the start of a cue, in seconds.
    static constexpr double kMaximumDelay = 5.0;

    QUuid id;  // never changes, also not when the cue is relinked
    QUrl url;
    QString name;
    QString cueID;  // the operator's cue number, free text
    std::optional<double> duration;  // seconds, when known
    // Preview picture; in memory only, never coded. Equality looks only at
    // whether one is present.
    std::shared_ptr<const QImage> thumbnail;
    bool isLooping = false;
    double volume = 100.0;
    bool isMuted = false;
    QString comment;
    MediaType mediaType = MediaType::video;
    bool isGroupExpanded = true;
    CueColor cueColor = CueColor::none;
    // The one output that shows this cue on its own; -1 sends it to the program mix.
    qint64 targetOutputIndex = -1;
    double playbackSpeed = 1.0;
    double inPoint = 0.0;                // seconds into the media
    std::optional<double> outPoint;      // seconds into the media; absent = its end
    double fadeInDuration = 0.0;         // seconds
    double fadeOutDuration = 0.0;        // seconds
    QString videoGravity = QStringLiteral("fit");  // "fit", "fill", "stretch" or "custom"
    double customScaleX = 1.0;
    double customScaleY = 1.0;
    double brightness = 0.0;
    double contrast = 1.0;
    double saturation = 1.0;
    bool isLinked = false;         // when it ends, play the next cue
    bool isLinkedUp = false;       // when it ends, play the previous cue
    bool isLinkedToFirst = false;  // when it ends, play the first cue of the scene, group or playlist
    double delayDuration = 0.0;    // seconds between the take and the start, 0...5
    std::optional<QUuid> jumpTargetID;  // when it ends, play this cue
    bool pauseAtBeginning = false;
    bool holdLastFrame = false;
    std::vector<float> audioEnvelopeLeft;   // levels for the waveform display
    std::vector<float> audioEnvelopeRight;
    // Graphic equaliser gains; normally eight, other lengths are kept as they are.
    std::vector<float> eqBands = std::vector<float>(kGraphicEQBandCount, 0.0F);
    bool isParametricEQEnabled = false;
    std::optional<std::vector<ParametricEQBand>> parametricEQBands;
    std::optional<QString> audioDeviceUID;  // absent = the default device
    // Earlier form of the channel routing: position = output channel, value =
    // input channel, both from 0, negative = none. Kept and written back as read.
    std::optional<std::vector<qint64>> audioRoutingMatrix;
    std::optional<AudioChannelMatrix> audioChannelMatrix;
    bool timecodeTriggerEnabled = false;
    QString timecodeTrigger = QStringLiteral("00:00:00:00");
    bool timecodeChaseEnabled = false;
    std::optional<QByteArray> bookmarkData;  // opaque bookmark of `url`
    // Absent when null. Never modified in place.
    std::shared_ptr<const CompositionTimeline> compositionTimeline;
    std::optional<QString> liveSourceName;
    std::optional<ImageSequenceDescriptor> imageSequenceDescriptor;
    std::optional<QString> captureDeviceID;
    std::optional<QString> syphonServerName;
    std::optional<GeneratorPatternType> generatorType;
    std::optional<QString> generatorColorHex;
    std::optional<QUuid> routerTrackID;
    std::optional<GeneratorPatternType> routerFallbackPattern = GeneratorPatternType::colorBarsSMPTE;
    std::optional<QString> routerPlaceholderLabel;

    // The new-cue values with a null id and no media; for containers and
    // decoding. New cues come from the constructor below.
    PlaylistItem();
    // Out of line: with this many members, inline copies, moves and
    // destruction cost compile time in every file that copies a cue.
    PlaylistItem(const PlaylistItem&);
    PlaylistItem(PlaylistItem&&) noexcept;
    PlaylistItem& operator=(const PlaylistItem&);
    PlaylistItem& operator=(PlaylistItem&&) noexcept;
    ~PlaylistItem();
    // A new cue: a fresh id, and `name`, or the last path component of `url`
    // when `name` is empty.
    PlaylistItem(const QUrl& url, const QString& name, MediaType mediaType);

    // The same cue pointing at another media location: same id, no
    // thumbnail, everything else kept, bookmark included.
    [[nodiscard]] PlaylistItem relinked(const QUrl& newURL) const;

    // The parametric bands when they are enabled and present; otherwise
    // eight bands built from the graphic equaliser gains.
    [[nodiscard]] std::vector<ParametricEQBand> resolvedParametricEQBands() const;

    // Every stored field, compositions by value; thumbnails by presence.
    friend bool operator==(const PlaylistItem& a, const PlaylistItem& b);
    // Every field a document keeps: as ==, without the thumbnail, which is
    // never written.
    friend bool savesAlike(const PlaylistItem& a, const PlaylistItem& b);

    // "id", "url" and "name" are required; every other key is tolerant.
    // Reads the earlier keys "ltcChaseEnabled" and "audioRoutingMatrix".
    [[nodiscard]] static Result<PlaylistItem> fromJson(const QJsonValue& value);
    [[nodiscard]] Result<QJsonValue> toJson() const;
};

// By `id` alone, so two versions of one cue land in the same bucket.
[[nodiscard]] inline size_t qHash(const PlaylistItem& item, size_t seed = 0) noexcept
{
    return ::qHash(item.id, seed);
}

}  // namespace tv::model

template <>
struct std::hash<tv::model::PlaylistItem> {
    size_t operator()(const tv::model::PlaylistItem& item) const noexcept { return tv::model::qHash(item); }
};
