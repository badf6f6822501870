#pragma once
// A cue number as operators type it ("1", "1.5", "Q12.3"), read as a dotted
// number so that 1.5 sorts between 1 and 2, 1.10 after 1.9, and a letter
// prefix does not matter. Plain value; any thread.

#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>
#include <vector>

namespace tv::model {

class RelationalCueNumber {
public:
    // No value when the text holds no number: after trimming, a leading run
    // of characters other than digits and "." is dropped, the rest is split
    // on "." (empty pieces dropped), and every piece that is not a strict
    // decimal integer is dropped. "-3" reads as 3: the sign belongs to the
    // dropped prefix.
    [[nodiscard]] static std::optional<RelationalCueNumber> parse(QStringView text);

    // The text as typed, without surrounding white space.
    [[nodiscard]] const QString& rawString() const { return rawString_; }
    // The numbers between the dots; never empty.
    [[nodiscard]] const std::vector<qint64>& segments() const { return segments_; }

    // Equal segments; the text plays no part, so "Q1.5" equals "1.5".
    friend bool operator==(const RelationalCueNumber& a, const RelationalCueNumber& b)
    {
        return a.segments_ == b.segments_;
    }
    // Segment by segment, a missing segment counting as 0; when all agree,
    // the shorter list comes first (1 < 1.0, and the two are not equal).
    friend bool operator<(const RelationalCueNumber& a, const RelationalCueNumber& b);
    friend bool operator>(const RelationalCueNumber& a, const RelationalCueNumber& b) { return b < a; }
    friend bool operator<=(const RelationalCueNumber& a, const RelationalCueNumber& b) { return !(b < a); }
    friend bool operator>=(const RelationalCueNumber& a, const RelationalCueNumber& b) { return !(a < b); }

private:
    RelationalCueNumber(QString rawString, std::vector<qint64> segments)
        : rawString_(std::move(rawString)), segments_(std::move(segments))
    {
    }

    QString rawString_;
    std::vector<qint64> segments_;
};

// Combines the segment count, then each segment.
[[nodiscard]] size_t qHash(const RelationalCueNumber& number, size_t seed = 0) noexcept;

}  // namespace tv::model
