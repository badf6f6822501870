#pragma once
// One timecode position (hours, minutes, seconds, frames at a frame rate) as
// the LTC and MTC readers produce it and cue triggers are written, and the
// frame rates the system reads. Plain values; any thread (the readers make
// them on the audio and MIDI threads and hand copies to the main thread).

#include "model/JsonCoding.h"
#include "model/Result.h"

#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace tv::model {

enum class LTCFrameRate {
    fps24,
    fps25,
    fps2997,
    fps30,
};

inline constexpr std::array<LTCFrameRate, 4> kAllLTCFrameRates = {LTCFrameRate::fps24, LTCFrameRate::fps25,
                                                                  LTCFrameRate::fps2997, LTCFrameRate::fps30};

// Frames per second: 24, 25, 29.97 or 30. Also the JSON form of a rate.
[[nodiscard]] double framesPerSecond(LTCFrameRate rate);
// The highest frame number a parsed timecode may carry at this rate.
[[nodiscard]] qint64 largestFrameNumber(LTCFrameRate rate);
// The rate whose value is exactly `fps`; 29.970001 and 23.976 are none.
[[nodiscard]] std::optional<LTCFrameRate> ltcFrameRateFromFps(double fps);

struct SMPTETimecode {
    // Not limited to their usual ranges; only parse() clamps.
    qint64 hours = 0;
    qint64 minutes = 0;
    qint64 seconds = 0;
    qint64 frames = 0;
    LTCFrameRate frameRate = LTCFrameRate::fps25;

    // "01:02:03:04"; each number at least two digits, wider ones in full.
    [[nodiscard]] QString text() const;
    // h*3600 + m*60 + s as whole seconds plus frames / rate; no drop-frame
    // correction at 29.97.
    [[nodiscard]] double totalSeconds() const;

    // "hh:mm:ss:ff": split at ':', empty pieces and pieces that are not
    // strict integers dropped; exactly four numbers must remain. Hours are
    // clamped to 0...23, minutes and seconds to 0...59, frames to the rate's
    // largest frame number.
    [[nodiscard]] static std::optional<SMPTETimecode> parse(QStringView text, LTCFrameRate rate);

    // All five fields equal. Ordering is by position in seconds, so 1 s at
    // 25 fps and 1 s at 30 fps are neither equal nor ordered.
    friend bool operator==(const SMPTETimecode&, const SMPTETimecode&) = default;
    friend bool operator<(const SMPTETimecode& a, const SMPTETimecode& b) { return a.totalSeconds() < b.totalSeconds(); }
    friend bool operator>(const SMPTETimecode& a, const SMPTETimecode& b) { return b < a; }
    friend bool operator<=(const SMPTETimecode& a, const SMPTETimecode& b) { return !(b < a); }
    friend bool operator>=(const SMPTETimecode& a, const SMPTETimecode& b) { return !(a < b); }

    // All five keys required; frameRate must be exactly one of the four values.
    [[nodiscard]] static Result<SMPTETimecode> fromJson(const QJsonValue& value);
    [[nodiscard]] Result<QJsonValue> toJson() const;
};

}  // namespace tv::model

namespace tv::model::json {

// A rate is stored as its number of frames per second.
template <>
struct Coding<LTCFrameRate> {
    static Result<LTCFrameRate> decode(const QJsonValue& v);
    static Result<QJsonValue> encode(const LTCFrameRate& rate) { return QJsonValue(framesPerSecond(rate)); }
};

}  // namespace tv::model::json
