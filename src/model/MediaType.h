#pragma once
// The kind of a cue. Stored in documents by its case name ("imageSequence");
// the playout side picks a cue's loader by it. Any thread.

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

namespace tv::model {

enum class MediaType {
    video,
    audio,
    image,
    imageSequence,
    wait,
    group,
    composition,
    ndiInput,
    lowerThird,
    captureDevice,
    syphonInput,
    generator,
    trackRouter,
};

inline constexpr std::array<MediaType, 13> kAllMediaTypes = {
    MediaType::video,      MediaType::audio,       MediaType::image,        MediaType::imageSequence,
    MediaType::wait,       MediaType::group,       MediaType::composition,  MediaType::ndiInput,
    MediaType::lowerThird, MediaType::captureDevice, MediaType::syphonInput, MediaType::generator,
    MediaType::trackRouter,
};

[[nodiscard]] QString toString(MediaType type);
// Exact, case-sensitive match of a case name; anything else gives no value.
[[nodiscard]] std::optional<MediaType> fromString(QStringView name, MediaType* /*tag*/);
[[nodiscard]] constexpr const char* enumTypeName(MediaType* /*tag*/) { return "MediaType"; }
// Hashes the name, so equal values hash alike across runs of the coder.
[[nodiscard]] size_t qHash(MediaType type, size_t seed = 0) noexcept;

}  // namespace tv::model
