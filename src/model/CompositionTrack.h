#pragma once
// One track of a stage composition: its clips in order, and the mute, solo,
// lock and audio-mute switches. Plain value; any thread.

#include "model/CueColor.h"
#include "model/Layer.h"
#include "model/Result.h"
#include "model/SharedVector.h"

#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <vector>

namespace tv::model {

struct CompositionTrack {
    QUuid id;
    QString name = QStringLiteral("Track");
    // Copies of a track share its layers, and each layer, until one of
    // them changes them: an edit of one layer copies that layer only.
    SharedVector<Layer> layers;
    bool isMuted = false;       // gives no active layers
    bool isSoloed = false;      // while any track is soloed, only soloed tracks give active layers
    bool isLocked = false;      // locked against editing
    bool isAudioMuted = false;  // the track's sound is off
    CueColor color = CueColor::none;

    // Out of line: inline copies, moves and destruction of the layers
    // cost compile time in every file that copies a track.
    CompositionTrack();
    CompositionTrack(const CompositionTrack&);
    CompositionTrack(CompositionTrack&&) noexcept;
    CompositionTrack& operator=(const CompositionTrack&);
    CompositionTrack& operator=(CompositionTrack&&) noexcept;
    ~CompositionTrack();

    friend bool operator==(const CompositionTrack&, const CompositionTrack&) = default;

    // Every key is tolerant; a missing "id" gives a new one. A layer that
    // fails fails the track.
    [[nodiscard]] static Result<CompositionTrack> fromJson(const QJsonValue& value);
    [[nodiscard]] Result<QJsonValue> toJson() const;
};

}  // namespace tv::model
