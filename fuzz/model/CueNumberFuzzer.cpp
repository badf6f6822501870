// libFuzzer target: arbitrary text as a list of cues, one per line, each
// "cue number<TAB>name" as operators type them. Every cue number is read as
// a RelationalCueNumber, whose order must be a strict weak order consistent
// with equality and hashing; then the cues are sorted with CueOrdering as the
// cue list does, which must keep every cue exactly once.

#include "model/CueOrdering.h"
#include "model/RelationalCueNumber.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <tuple>
#include <vector>

namespace {

using tv::model::RelationalCueNumber;

// Enough for every ordering relation to be checked on all triples quickly.
constexpr qsizetype kMaximumCues = 24;

struct Cue {
    QString cueID;
    QString name;
    QUuid id;
};

[[noreturn]] void finding(const char* what, const QString& a, const QString& b = {})
{
    std::fprintf(stderr, "cue numbers: %s: \"%s\" \"%s\"\n", what, qUtf8Printable(a), qUtf8Printable(b));
    std::abort();
}

void checkNumber(const RelationalCueNumber& number, const QString& typed)
{
    if (number.segments().empty())
        finding("a cue number without segments", typed);
    if (number.rawString() != typed.trimmed())
        finding("the raw text is not the typed text trimmed", typed);
    const auto again = RelationalCueNumber::parse(number.rawString());
    if (!again || !(*again == number))
        finding("the raw text of a cue number does not read back as it", typed);
    if (number < number)
        finding("a cue number comes before itself", typed);
}

void checkPair(const RelationalCueNumber& a, const RelationalCueNumber& b)
{
    const bool less = a < b;
    const bool greater = b < a;
    if (less && greater)
        finding("two cue numbers come before each other", a.rawString(), b.rawString());
    if ((a == b) != (!less && !greater))
        finding("equality disagrees with the order", a.rawString(), b.rawString());
    if (a == b && qHash(a) != qHash(b))
        finding("equal cue numbers hash differently", a.rawString(), b.rawString());
}

void checkTriple(const RelationalCueNumber& a, const RelationalCueNumber& b, const RelationalCueNumber& c)
{
    if (a < b && b < c && !(a < c))
        finding("the order is not transitive", a.rawString(), c.rawString());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList lines = text.split(u'\n');
    std::vector<Cue> cues;
    std::vector<RelationalCueNumber> numbers;
    for (const QString& line : lines) {
        if (static_cast<qsizetype>(cues.size()) == kMaximumCues)
            break;
        const qsizetype tab = line.indexOf(u'\t');
        Cue cue{tab < 0 ? line : line.left(tab), tab < 0 ? QString() : line.mid(tab + 1), {}};
        // Identifiers ordered like the cues, and two cues with the same
        // identifier where two lines are the same.
        cue.id = QUuid::createUuidV5(QUuid(), line);
        if (const auto number = RelationalCueNumber::parse(cue.cueID)) {
            checkNumber(*number, cue.cueID);
            numbers.push_back(*number);
        }
        cues.push_back(std::move(cue));
    }
    for (const auto& a : numbers)
        for (const auto& b : numbers)
            checkPair(a, b);
    for (const auto& a : numbers)
        for (const auto& b : numbers)
            for (const auto& c : numbers)
                checkTriple(a, b, c);

    const tv::model::CueOrdering ordering;
    for (const Cue& cue : cues) {
        if (ordering.lessThan(cue, cue))
            finding("a cue sorts before itself", cue.cueID, cue.name);
    }
    std::vector<Cue> sorted = cues;
    ordering.sort(sorted);
    auto byIdentity = [](const Cue& a, const Cue& b) {
        return std::tie(a.cueID, a.name, a.id) < std::tie(b.cueID, b.name, b.id);
    };
    std::vector<Cue> before = cues;
    std::sort(before.begin(), before.end(), byIdentity);
    std::sort(sorted.begin(), sorted.end(), byIdentity);
    const bool samePeople = std::equal(before.begin(), before.end(), sorted.begin(), sorted.end(),
                                       [](const Cue& a, const Cue& b) {
                                           return a.cueID == b.cueID && a.name == b.name && a.id == b.id;
                                       });
    if (!samePeople)
        finding("sorting lost or duplicated a cue", text);
    return 0;
}
