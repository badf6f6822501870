#pragma once
// One numbered still-image sequence that plays as a clip: where its frame
// files are, the frame range and the numbers that are missing, the playback
// rate, and how frames are interpreted (missing frames, alpha, colour space,
// pixel format). Built by the sequence detector or decoded from a cue; no
// file I/O of its own. Plain value; any thread.
//
// The three enumerations here are stored by raw text. Unlike every other
// enumeration of the model they never fail to decode: the raw texts and the
// display names read as their case, anything else as the first case.

#include "model/JsonCoding.h"
#include "model/Result.h"

#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace tv::model {

// What a frame number without a file shows.
enum class MissingFramePolicy {
    holdPrevious,  // the last frame delivered again
    blackFrame,    // opaque black
    transparent,   // fully transparent
};

enum class SequenceAlphaMode {
    premultiplied,
    straight,
    ignoreAlpha,  // frames are shown opaque
};

enum class SequencePixelFormat {
    autoFormat,  // "auto": 16-bit float for deep or float frames, else 8-bit BGRA
    bgra8,
    rgba16Float,
};

inline constexpr std::array<MissingFramePolicy, 3> kAllMissingFramePolicies = {
    MissingFramePolicy::holdPrevious, MissingFramePolicy::blackFrame, MissingFramePolicy::transparent};
inline constexpr std::array<SequenceAlphaMode, 3> kAllSequenceAlphaModes = {
    SequenceAlphaMode::premultiplied, SequenceAlphaMode::straight, SequenceAlphaMode::ignoreAlpha};
inline constexpr std::array<SequencePixelFormat, 3> kAllSequencePixelFormats = {
    SequencePixelFormat::autoFormat, SequencePixelFormat::bgra8, SequencePixelFormat::rgba16Float};

// Raw texts ("holdPrevious"); fromString accepts exactly those, not the
// display names.
[[nodiscard]] QString toString(MissingFramePolicy policy);
[[nodiscard]] std::optional<MissingFramePolicy> fromString(QStringView raw, MissingFramePolicy* /*tag*/);
[[nodiscard]] constexpr const char* enumTypeName(MissingFramePolicy* /*tag*/) { return "MissingFramePolicy"; }
[[nodiscard]] QString displayName(MissingFramePolicy policy);
[[nodiscard]] size_t qHash(MissingFramePolicy policy, size_t seed = 0) noexcept;

[[nodiscard]] QString toString(SequenceAlphaMode mode);
[[nodiscard]] std::optional<SequenceAlphaMode> fromString(QStringView raw, SequenceAlphaMode* /*tag*/);
[[nodiscard]] constexpr const char* enumTypeName(SequenceAlphaMode* /*tag*/) { return "SequenceAlphaMode"; }
[[nodiscard]] QString displayName(SequenceAlphaMode mode);
[[nodiscard]] size_t qHash(SequenceAlphaMode mode, size_t seed = 0) noexcept;

[[nodiscard]] QString toString(SequencePixelFormat format);
[[nodiscard]] std::optional<SequencePixelFormat> fromString(QStringView raw, SequencePixelFormat* /*tag*/);
[[nodiscard]] constexpr const char* enumTypeName(SequencePixelFormat* /*tag*/) { return "SequencePixelFormat"; }
[[nodiscard]] QString displayName(SequencePixelFormat format);
[[nodiscard]] size_t qHash(SequencePixelFormat format, size_t seed = 0) noexcept;

// Tolerant readers used by the JSON coding: raw text or accepted display
// name, else the first case; any JSON value, never a failure.
[[nodiscard]] MissingFramePolicy readMissingFramePolicy(const QJsonValue& value);
[[nodiscard]] SequenceAlphaMode readSequenceAlphaMode(const QJsonValue& value);
[[nodiscard]] SequencePixelFormat readSequencePixelFormat(const QJsonValue& value);

}  // namespace tv::model

namespace tv::model::json {

// These replace the strict coding of named enumerations for the three types.
template <>
struct Coding<MissingFramePolicy> {
    static Result<MissingFramePolicy> decode(const QJsonValue& v) { return readMissingFramePolicy(v); }
    static Result<QJsonValue> encode(const MissingFramePolicy& e) { return QJsonValue(toString(e)); }
};
template <>
struct Coding<SequenceAlphaMode> {
    static Result<SequenceAlphaMode> decode(const QJsonValue& v) { return readSequenceAlphaMode(v); }
    static Result<QJsonValue> encode(const SequenceAlphaMode& e) { return QJsonValue(toString(e)); }
};
template <>
struct Coding<SequencePixelFormat> {
    static Result<SequencePixelFormat> decode(const QJsonValue& v) { return readSequencePixelFormat(v); }
    static Result<QJsonValue> encode(const SequencePixelFormat& e) { return QJsonValue(toString(e)); }
};

}  // namespace tv::model::json

namespace tv::model {

struct ImageSequenceDescriptor {
    static constexpr double kDefaultFrameRate = 24.0;

    // Field order is the order of equality, hashing and JSON writing.
    QString pattern;          // "shot_[0001-0120].exr"
    QUrl directoryURL;        // folder of the frame files
    QString fileExtension;    // without the dot, lower case when created
    qint64 digitPadding = 0;  // digits of the frame number in the names
    qint64 startFrame = 0;
    qint64 endFrame = 0;
    qint64 frameCount = 0;         // endFrame - startFrame + 1, missing numbers included
    std::vector<QUrl> frameURLs;   // the files that exist, ascending frame number
    double frameRate = kDefaultFrameRate;  // frames per second
    MissingFramePolicy missingFramePolicy = MissingFramePolicy::holdPrevious;
    SequenceAlphaMode alphaMode = SequenceAlphaMode::premultiplied;
    QString colorSpace = QStringLiteral("sRGB");  // free text; "rec709", "linear", "acescg" matter
    std::optional<qint64> width;                  // pixels, when known
    std::optional<qint64> height;
    // Numbers in [startFrame, endFrame] without a file, ascending. The
    // detector lists only the first ones when a call would otherwise list
    // more than its cap in all (ImageSequenceDetector).
    std::vector<qint64> missingFrames;
    SequencePixelFormat pixelFormat = SequencePixelFormat::autoFormat;

    // Out of line: with this many members, inline copies, moves and
    // destruction cost compile time in every file that copies one.
    ImageSequenceDescriptor();
    ImageSequenceDescriptor(const ImageSequenceDescriptor&);
    ImageSequenceDescriptor(ImageSequenceDescriptor&&) noexcept;
    ImageSequenceDescriptor& operator=(const ImageSequenceDescriptor&);
    ImageSequenceDescriptor& operator=(ImageSequenceDescriptor&&) noexcept;
    ~ImageSequenceDescriptor();

    // Stores the extension lower-cased and a rate that is not above 0 (NaN
    // included) as 24. Plain field writes do no such normalisation.
    ImageSequenceDescriptor(QString pattern, QUrl directoryURL, QString fileExtension, qint64 digitPadding,
                            qint64 startFrame, qint64 endFrame, qint64 frameCount, std::vector<QUrl> frameURLs,
                            double frameRate, MissingFramePolicy missingFramePolicy, SequenceAlphaMode alphaMode,
                            QString colorSpace, std::optional<qint64> width, std::optional<qint64> height,
                            std::vector<qint64> missingFrames, SequencePixelFormat pixelFormat);

    // Playback time in seconds to a frame index in [0, frameCount - 1]
    // (truncating); 0 without frames or without a usable rate. Negative and
    // NaN times give 0; times past the end give the last index.
    [[nodiscard]] qint64 frameIndex(double seconds) const;
    // startFrame + frameIndex(seconds), saturating at the 64-bit limits.
    [[nodiscard]] qint64 frameNumber(double seconds) const;
    // The file of a frame index, or none for an index out of range, a
    // missing number, or a frame whose file is not in the list.
    [[nodiscard]] std::optional<QUrl> frameURL(qint64 index) const;
    // "120 frames (24 fps)", "48 frames (23.98 fps)".
    [[nodiscard]] QString summary() const;

    friend bool operator==(const ImageSequenceDescriptor&, const ImageSequenceDescriptor&) = default;

    // Values are taken as they stand: no validation, no normalisation.
    [[nodiscard]] static Result<ImageSequenceDescriptor> fromJson(const QJsonValue& value);
    [[nodiscard]] Result<QJsonValue> toJson() const;
};

// +0 and -0 rates hash alike; enumerations hash by raw text.
[[nodiscard]] size_t qHash(const ImageSequenceDescriptor& descriptor, size_t seed = 0) noexcept;

}  // namespace tv::model
