#pragma once
// ProgramLayerID: names a program layer whose frames pass through the frame
// bus. A value type; used as a map key only. Any thread.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tv::media {

class ProgramLayerID {
public:
    // In declaration order; the ordinal feeds the hash.
    enum class Kind { programA, programB, independent, masterCanvas };

    [[nodiscard]] static ProgramLayerID programA() { return ProgramLayerID(Kind::programA, 0); }
    [[nodiscard]] static ProgramLayerID programB() { return ProgramLayerID(Kind::programB, 0); }
    // The frames of output `outputIndex` while it plays its own cue.
    [[nodiscard]] static ProgramLayerID independent(std::int64_t outputIndex)
    {
        return ProgramLayerID(Kind::independent, outputIndex);
    }
    // The composited program canvas that feeds every standard output.
    [[nodiscard]] static ProgramLayerID masterCanvas() { return ProgramLayerID(Kind::masterCanvas, 0); }

    [[nodiscard]] Kind kind() const { return kind_; }
    // The output index of an independent layer; 0 for the other kinds.
    [[nodiscard]] std::int64_t outputIndex() const { return outputIndex_; }

    // The case ordinal, then the index for independent layers.
    [[nodiscard]] std::size_t hash() const;
    // "programA", "independent(3)", ... for logs and test output.
    [[nodiscard]] QString description() const;

    friend bool operator==(const ProgramLayerID&, const ProgramLayerID&) = default;

private:
    ProgramLayerID(Kind kind, std::int64_t outputIndex) : kind_(kind), outputIndex_(outputIndex) {}

    Kind kind_;
    std::int64_t outputIndex_;  // 0 unless independent, so that equality is per case
};

}  // namespace tv::media

template <>
struct std::hash<tv::media::ProgramLayerID> {
    std::size_t operator()(const tv::media::ProgramLayerID& id) const noexcept { return id.hash(); }
};
