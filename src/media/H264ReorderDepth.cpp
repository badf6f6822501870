#include "media/H264ReorderDepth.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace tv::media {

namespace {

// Exp-Golomb codes longer than this are not valid in a sequence header.
constexpr int kSequenceMaximumLeadingZeros = 31;
constexpr std::uint8_t kSequenceParameterSetType = 7;
constexpr std::size_t kAvcHeaderBytes = 6;  // version, profile, compatibility, level, length size, set count
// Profiles whose sequence header carries chroma format, bit depths and
// scaling matrices.
constexpr std::array<int, 12> kHighProfiles{100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134};

class SequenceBitReader {
public:
    explicit SequenceBitReader(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    [[nodiscard]] bool failed() const { return failed_; }

    std::uint32_t bits(int count)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value = value << 1 | bit();
        return value;
    }

    std::uint32_t bit()
    {
        if (position_ >= bytes_.size() * 8) {
            failed_ = true;
            return 0;
        }
        const std::uint32_t value = bytes_[position_ / 8] >> (7 - position_ % 8) & 1U;
        ++position_;
        return value;
    }

    std::uint32_t unsignedCode()
    {
        int zeros = 0;
        while (bit() == 0 && !failed_) {
            if (++zeros > kSequenceMaximumLeadingZeros) {
                failed_ = true;
                return 0;
            }
        }
        if (failed_)
            return 0;
        return static_cast<std::uint32_t>((std::uint64_t{1} << zeros) - 1 + bits(zeros));
    }

    void skipSignedCode() { (void)unsignedCode(); }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
    bool failed_ = false;
};

// The set's payload without the emulation prevention bytes (00 00 03).
std::vector<std::uint8_t> sequencePayloadOf(std::span<const std::uint8_t> unit)
{
    std::vector<std::uint8_t> payload;
    payload.reserve(unit.size());
    int zeros = 0;
    for (const std::uint8_t byte : unit) {
        if (zeros >= 2 && byte == 3) {
            zeros = 0;
            continue;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        payload.push_back(byte);
    }
    return payload;
}

void skipSequenceScalingList(SequenceBitReader& reader, int size)
{
    int last = 8;
    int next = 8;
    for (int j = 0; j < size && !reader.failed(); ++j) {
        if (next != 0) {
            const std::uint32_t code = reader.unsignedCode();
            const std::int64_t delta = code % 2 == 1 ? (std::int64_t(code) + 1) / 2 : -(std::int64_t(code) / 2);
            next = static_cast<int>((last + delta + 256) % 256);
        }
        last = next == 0 ? last : next;
    }
}

void skipHrdParameters(SequenceBitReader& reader)
{
    const std::uint32_t count = reader.unsignedCode() + 1;
    if (count > 32) {
        (void)reader.bits(64);  // out of range: fail the read below
        return;
    }
    (void)reader.bits(8);  // bit rate and buffer size scales
    for (std::uint32_t i = 0; i < count && !reader.failed(); ++i) {
        (void)reader.unsignedCode();
        (void)reader.unsignedCode();
        (void)reader.bit();
    }
    (void)reader.bits(20);  // four delay and length fields
}

std::optional<int> reorderDepthOf(std::span<const std::uint8_t> unit)
{
    if (unit.empty() || (unit[0] & 0x1FU) != kSequenceParameterSetType)
        return std::nullopt;
    SequenceBitReader reader(sequencePayloadOf(unit.subspan(1)));
    const int profile = static_cast<int>(reader.bits(8));
    (void)reader.bits(16);  // constraint flags, level
    (void)reader.unsignedCode();  // set id
    if (std::find(kHighProfiles.begin(), kHighProfiles.end(), profile) != kHighProfiles.end()) {
        const std::uint32_t chromaFormat = reader.unsignedCode();
        if (chromaFormat == 3)
            (void)reader.bit();  // separate colour planes
        (void)reader.unsignedCode();  // luma bit depth
        (void)reader.unsignedCode();  // chroma bit depth
        (void)reader.bit();           // transform bypass
        if (reader.bit() != 0) {      // scaling matrices
            const int lists = chromaFormat == 3 ? 12 : 8;
            for (int i = 0; i < lists && !reader.failed(); ++i) {
                if (reader.bit() != 0)
                    skipSequenceScalingList(reader, i < 6 ? 16 : 64);
            }
        }
    }
    (void)reader.unsignedCode();  // frame number length
    const std::uint32_t orderType = reader.unsignedCode();
    if (orderType == 0) {
        (void)reader.unsignedCode();
    } else if (orderType == 1) {
        (void)reader.bit();
        reader.skipSignedCode();
        reader.skipSignedCode();
        const std::uint32_t cycle = reader.unsignedCode();
        if (cycle > 255)
            return std::nullopt;
        for (std::uint32_t i = 0; i < cycle && !reader.failed(); ++i)
            reader.skipSignedCode();
    } else if (orderType != 2) {
        return std::nullopt;
    }
    (void)reader.unsignedCode();  // reference frames
    (void)reader.bit();           // gaps allowed
    (void)reader.unsignedCode();  // width
    (void)reader.unsignedCode();  // height
    if (reader.bit() == 0)        // frames only
        (void)reader.bit();
    (void)reader.bit();           // direct 8x8 inference
    if (reader.bit() != 0) {      // cropping
        for (int i = 0; i < 4; ++i)
            (void)reader.unsignedCode();
    }
    if (reader.bit() == 0 || reader.failed())  // no VUI
        return std::nullopt;
    if (reader.bit() != 0 && reader.bits(8) == 255)  // aspect ratio, extended
        (void)reader.bits(32);
    if (reader.bit() != 0)  // overscan
        (void)reader.bit();
    if (reader.bit() != 0) {  // video signal type
        (void)reader.bits(4);
        if (reader.bit() != 0)
            (void)reader.bits(24);
    }
    if (reader.bit() != 0) {  // chroma location
        (void)reader.unsignedCode();
        (void)reader.unsignedCode();
    }
    if (reader.bit() != 0) {  // timing
        (void)reader.bits(32);
        (void)reader.bits(32);
        (void)reader.bit();
    }
    const bool nalHrd = reader.bit() != 0;
    if (nalHrd)
        skipHrdParameters(reader);
    const bool vclHrd = reader.bit() != 0;
    if (vclHrd)
        skipHrdParameters(reader);
    if (nalHrd || vclHrd)
        (void)reader.bit();  // low delay
    (void)reader.bit();      // picture structure
    if (reader.bit() == 0 || reader.failed())  // no bitstream restriction
        return std::nullopt;
    (void)reader.bit();
    for (int i = 0; i < 4; ++i)
        (void)reader.unsignedCode();
    const std::uint32_t reorder = reader.unsignedCode();
    const std::uint32_t buffering = reader.unsignedCode();
    if (reader.failed() || reorder > 16 || buffering > 16)
        return std::nullopt;
    return static_cast<int>(reorder);
}

}  // namespace

std::optional<int> statedH264ReorderDepth(std::span<const std::uint8_t> record)
{
    // An avcC record starts with version 1; Annex B headers (start codes)
    // are not read here.
    if (record.size() < kAvcHeaderBytes + 2 || record[0] != 1)
        return std::nullopt;
    // With several sets, frames may refer to one that states otherwise.
    if ((record[5] & 0x1FU) != 1)
        return std::nullopt;
    const std::size_t length = std::size_t{record[6]} << 8 | record[7];
    if (length == 0 || kAvcHeaderBytes + 2 + length > record.size())
        return std::nullopt;
    return reorderDepthOf(record.subspan(kAvcHeaderBytes + 2, length));
}

}  // namespace tv::media
