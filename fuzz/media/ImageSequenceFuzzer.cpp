// libFuzzer target: arbitrary text as the names of files dropped on the
// playlist, one per line (under /fuzz/; a line starting with '@' is taken as
// a whole URL), read as frame names and grouped into image sequences as a
// drop is. Every file comes back exactly once, either in one sequence or
// among the remaining files; each sequence's range, missing frames and frame
// files agree; and a sequence reads back from its JSON unchanged.

#include "media/ImageSequenceDetector.h"
#include "model/ImageSequenceDescriptor.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

namespace {

using tv::media::ImageSequenceDetector;
using tv::model::ImageSequenceDescriptor;

// A drop of this many files groups in well under a second.
constexpr qsizetype kMaximumFiles = 64;
// frameURL() searches the missing numbers one by one; its checks are
// limited to sequences with this many at most, and to this many indices at
// each end of the range.
constexpr std::size_t kMaximumMissingChecked = 4096;
// With a frameCount of 3, the loop below looks up indices 0 and 2, then 1 and 1, then 2 and 0;
// overlapping lookups are harmless.
constexpr qint64 kIndicesCheckedAtEachEnd = 64;

[[noreturn]] void finding(const char* what, const QString& detail)
{
    std::fprintf(stderr, "image sequence: %s: %s\n", what, qUtf8Printable(detail));
    std::abort();
}

// Names that do not parse are skipped. The digits are what remains once the extension and its dot
// are cut from the end and the base name and separator from the front: with base "shot", separator
// "_" and extension "exr", "shot_0012.exr" gives left(9) = "shot_0012", then mid(5) = "0012", so
// the padding must be 4 and the frame number 12.
void checkParsed(const QString& name)
{
    const auto parsed = ImageSequenceDetector::parseFrameFilename(name);
    if (!parsed)
        return;
    const QString digits = name.left(name.size() - parsed->fileExtension.size() - 1)
                               .mid(parsed->baseName.size() + parsed->separator.size());
    if (parsed->originalFilename != name
        || parsed->baseName + parsed->separator + digits + u'.' + parsed->fileExtension != name)
        finding("a parsed frame name does not make up the name", name);
    if (parsed->digitPadding != digits.size() || parsed->digitPadding < 1 || parsed->frameNumber < 0
        || parsed->frameNumber != digits.toLongLong())
        finding("the frame number or padding is not the digits of the name", name);
    (void)parsed->groupKey();
    (void)parsed->hashPattern();
}

// Stripping a trailing slash keeps fileName() from coming back empty for a URL that ends in '/'; a
// name that does not parse gives nullopt.
std::optional<qint64> frameNumberOf(const QUrl& url)
{
    const auto parsed = ImageSequenceDetector::parseFrameFilename(url.adjusted(QUrl::StripTrailingSlash).fileName());
    return parsed ? std::optional<qint64>(parsed->frameNumber) : std::nullopt;
}

// The index is an offset from startFrame. Having no file is wrong only when a dropped file carries
// that frame number, and any file returned must parse to exactly startFrame + index.
void checkFrameLookup(const ImageSequenceDescriptor& sequence, const std::set<qint64>& present, qint64 index)
{
    const auto url = sequence.frameURL(index);
    const qint64 number = sequence.startFrame + index;
    if (!url) {
        if (present.contains(number))
            finding("a frame whose file was dropped has no file", sequence.pattern + u' ' + QString::number(number));
        return;
    }
    if (frameNumberOf(*url) != number)
        finding("a frame index gives the file of another frame",
                sequence.pattern + u' ' + QString::number(number) + u' ' + url->toString());
}

void checkSequence(const ImageSequenceDescriptor& sequence)
{
    // The range must be non-negative and ordered, frameCount must match it, and the span must stay
    // under the detector's kMaximumFrameSpan.
    if (sequence.startFrame < 0 || sequence.endFrame < sequence.startFrame
        || sequence.frameCount != sequence.endFrame - sequence.startFrame + 1
        || sequence.endFrame - sequence.startFrame >= ImageSequenceDetector::kMaximumFrameSpan)
        finding("a sequence with an inconsistent range", sequence.pattern);
    if (sequence.frameURLs.size() < 2)
        finding("a sequence of fewer than two files", sequence.pattern);
    // A set of numbers, so two files with the same frame number count as one frame in the sum
    // checked below.
    std::set<qint64> present;
    for (const QUrl& url : sequence.frameURLs) {
        const auto number = frameNumberOf(url);
        if (!number || *number < sequence.startFrame || *number > sequence.endFrame)
            finding("a frame file outside the sequence's range", url.toString());
        present.insert(*number);
    }
    const auto& missing = sequence.missingFrames;
    // Sorted with no equal neighbours means the list is strictly ascending.
    if (!std::is_sorted(missing.begin(), missing.end())
        || std::adjacent_find(missing.begin(), missing.end()) != missing.end())
        finding("missing frames not ascending", sequence.pattern);
    for (const qint64 number : missing) {
        if (number < sequence.startFrame || number > sequence.endFrame || present.contains(number))
            finding("a missing frame outside the range or with a file", sequence.pattern);
    }
    // For example, with start 10, end 14 and files for 10, 11 and 14, missing must be {12, 13},
    // and 3 + 2 = 5 = frameCount.
    if (static_cast<qint64>(present.size() + missing.size()) != sequence.frameCount)
        finding("present and missing frames do not make up the range", sequence.pattern);

    // Above 4096 missing numbers the lookups are skipped, because frameURL() steps through the
    // missing numbers one by one.
    if (missing.size() <= kMaximumMissingChecked) {
        for (qint64 i = 0; i < std::min(sequence.frameCount, kIndicesCheckedAtEachEnd); ++i) {
            checkFrameLookup(sequence, present, i);
            checkFrameLookup(sequence, present, sequence.frameCount - 1 - i);
        }
        // Each frame that has a file is also looked up by its own index, so frames in the middle
        // of the range are covered too.
        for (const qint64 number : present)
            checkFrameLookup(sequence, present, number - sequence.startFrame);
    }

    // Written to compact JSON text and parsed back, so a field that does not survive the text form
    // would make the equality below fail.
    const auto encoded = sequence.toJson();
    if (!encoded)
        finding("a detected sequence cannot be written", encoded.error());
    const QByteArray text = QJsonDocument(encoded->toObject()).toJson(QJsonDocument::Compact);
    const auto decoded = ImageSequenceDescriptor::fromJson(QJsonDocument::fromJson(text).object());
    if (!decoded || !(*decoded == sequence))
        finding("a detected sequence changes through a save and load", sequence.pattern);
    (void)sequence.summary();
}

}  // namespace

// Lines are read up to the 64-file cap; checkParsed sees each raw line, '@' included.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::vector<QUrl> files;
    for (const QString& line : text.split(u'\n')) {
        if (static_cast<qsizetype>(files.size()) == kMaximumFiles)
            break;
        checkParsed(line);
        // A leading '@' is dropped and the rest is read as a URL; any other line becomes a local
        // path under /fuzz/.
        files.push_back(line.startsWith(u'@') ? QUrl(line.mid(1)) : QUrl::fromLocalFile(QStringLiteral("/fuzz/") + line));
    }

    const auto grouping = ImageSequenceDetector::groupSequences(files, 0.0);
    // Multisets keep duplicates, so a file dropped twice must come back twice, and comparing the
    // two multisets proves nothing was lost or added.
    std::multiset<QString> returned;
    for (const QUrl& url : grouping.remainingFiles)
        returned.insert(url.toString());
    for (const ImageSequenceDescriptor& sequence : grouping.sequences) {
        checkSequence(sequence);
        for (const QUrl& url : sequence.frameURLs)
            returned.insert(url.toString());
    }
    std::multiset<QString> given;
    for (const QUrl& url : files)
        given.insert(url.toString());
    if (returned != given)
        finding("grouping lost or duplicated a file", text);
    return 0;
}
