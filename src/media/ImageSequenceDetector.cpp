#include "media/ImageSequenceDetector.h"

#include "model/FrameFilename.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <limits>
#include <utility>

namespace tv::media {

namespace {

using model::ImageSequenceDescriptor;
using Parsed = ImageSequenceDetector::ParsedFrameFilename;

struct Member {
    Parsed parsed;
    QUrl url;
};

// The last path component of a URL, a folder URL's trailing slash ignored
// (the name the descriptor's frame lookup reads as well).
QString lastPathComponent(const QUrl& url)
{
    return model::FrameFilename::nameOf(url);
}

// The folder that holds a file URL, as a local path.
QString folderPathOf(const QUrl& url)
{
    return QFileInfo(url.adjusted(QUrl::StripTrailingSlash).toLocalFile()).absolutePath();
}

QString paddedNumber(std::int64_t value, std::int64_t digits)
{
    const int width = static_cast<int>(std::min<std::int64_t>(digits, std::numeric_limits<int>::max() / 2));
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// Sorts members by frame number (stably) and keeps one file per number, the
// first given; the others are moved to `repeated`. Two names can carry one
// number in one run only by differing in the case of their extension
// ("a_1.exr", "a_1.EXR") or by being given twice; a descriptor lists one file
// per frame, so that frame indices map to files by position.
void setAsideRepeatedNumbers(std::vector<Member>& members, std::vector<QUrl>& repeated)
{
    std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
        return a.parsed.frameNumber < b.parsed.frameNumber;
    });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (kept > 0 && members[kept - 1].parsed.frameNumber == members[i].parsed.frameNumber) {
            repeated.push_back(members[i].url);
            continue;
        }
        if (kept != i)
            members[kept] = std::move(members[i]);
        ++kept;
    }
    members.resize(kept);
}

// Numbers first ... last, none of which has a file.
struct Gap {
    std::int64_t first = 0;
    std::int64_t last = 0;
};

// A group of members that makes a sequence: sorted by frame number, its
// missing numbers kept as the gaps between members (never one by one), and
// how many of them its descriptor will list.
struct Run {
    std::vector<Member> members;
    QString folderPath;
    std::vector<Gap> gaps;
    std::int64_t missingCount = 0;
    std::int64_t listedMissing = 0;
};

void sortByFrameNumber(std::vector<Member>& members)
{
    std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
        return a.parsed.frameNumber < b.parsed.frameNumber;
    });
}

// Sorted members whose numbers lie close enough together for one sequence.
bool spanFits(const std::vector<Member>& members)
{
    // Both are >= 0, so the difference cannot overflow.
    return members.back().parsed.frameNumber - members.front().parsed.frameNumber
           < ImageSequenceDetector::kMaximumFrameSpan;
}

// Sorted members whose span fits, with the gaps between them.
Run makeRun(std::vector<Member> members, QString folderPath)
{
    Run run{std::move(members), std::move(folderPath), {}, 0, 0};
    // Equal numbers (s_0001.png beside s_0001.PNG) leave no gap.
    for (std::size_t i = 1; i < run.members.size(); ++i) {
        const std::int64_t before = run.members[i - 1].parsed.frameNumber;
        const std::int64_t after = run.members[i].parsed.frameNumber;
        if (after - before > 1) {
            run.gaps.push_back(Gap{before + 1, after - 1});
            run.missingCount += after - before - 1;
        }
    }
    return run;
}

// Decides how many missing numbers each run lists, kMaximumListedMissingFrames
// in all: while the runs' counts add up to no more, each lists all of its
// own; beyond, the runs with the fewest missing numbers list all of theirs and
// the rest share what is left evenly. A run always lists at least as many as
// it has files (or all when fewer): its descriptor then still tells every
// missing number from a present one (frameURL searches by name, and an index
// beyond the file list is none).
void allotListedMissing(std::vector<Run>& runs)
{
    std::vector<Run*> byCount;
    byCount.reserve(runs.size());
    for (Run& run : runs)
        byCount.push_back(&run);
    std::stable_sort(byCount.begin(), byCount.end(),
                     [](const Run* a, const Run* b) { return a->missingCount < b->missingCount; });
    std::int64_t left = ImageSequenceDetector::kMaximumListedMissingFrames;
    for (std::size_t i = 0; i < byCount.size(); ++i) {
        Run& run = *byCount[i];
        const auto share = left / static_cast<std::int64_t>(byCount.size() - i);
        const std::int64_t fair = std::min(run.missingCount, share);
        left -= fair;
        const auto files = static_cast<std::int64_t>(run.members.size());
        run.listedMissing = std::max(fair, std::min(run.missingCount, files));
    }
}

// The first `count` missing numbers of the gaps, ascending.
std::vector<qint64> listMissing(const std::vector<Gap>& gaps, std::int64_t count)
{
    std::vector<qint64> missing;
    missing.reserve(static_cast<std::size_t>(count));
    for (const Gap& gap : gaps) {
        for (std::int64_t n = gap.first; n <= gap.last; ++n) {
            if (static_cast<std::int64_t>(missing.size()) == count)
                return missing;
            missing.push_back(n);
        }
    }
    return missing;
}

ImageSequenceDescriptor makeDescriptor(const Run& run, double frameRate)
{
    const Parsed& first = run.members.front().parsed;
    const std::int64_t start = first.frameNumber;
    const std::int64_t end = run.members.back().parsed.frameNumber;
    const QString extension = first.fileExtension.toLower();
    const QString pattern = first.baseName + first.separator + u'[' + paddedNumber(start, first.digitPadding) + u'-'
                            + paddedNumber(end, first.digitPadding) + QStringLiteral("].") + extension;
    std::vector<QUrl> urls;
    urls.reserve(run.members.size());
    for (const Member& m : run.members)
        urls.push_back(m.url);
    return ImageSequenceDescriptor(pattern, QUrl::fromLocalFile(run.folderPath), extension, first.digitPadding, start,
                                   end, end - start + 1, std::move(urls), frameRate,
                                   model::MissingFramePolicy::holdPrevious, model::SequenceAlphaMode::premultiplied,
                                   QStringLiteral("sRGB"), std::nullopt, std::nullopt,
                                   listMissing(run.gaps, run.listedMissing), model::SequencePixelFormat::autoFormat);
}

// The folder's immediate entries, hidden ones skipped, sorted by name so the
// result does not depend on directory order. Nothing when it cannot be listed.
std::optional<std::vector<QUrl>> listFolder(const QString& folderPath)
{
    const QFileInfo info(folderPath);
    if (!info.isDir() || !info.isReadable())
        return std::nullopt;
    const QDir dir(folderPath);
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    std::vector<QUrl> urls;
    urls.reserve(static_cast<std::size_t>(names.size()));
    for (const QString& name : names)
        urls.push_back(QUrl::fromLocalFile(dir.filePath(name)));
    return urls;
}

// Texts compared by Unicode scalar values (UTF-16 code-unit order differs
// for characters above the surrogate range).
bool scalarLess(const QString& a, const QString& b)
{
    const QList<uint> ua = a.toUcs4();
    const QList<uint> ub = b.toUcs4();
    return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
}

}  // namespace

QString ImageSequenceDetector::ParsedFrameFilename::groupKey() const
{
    return baseName + separator + QStringLiteral("*.") + fileExtension.toLower();
}

QString ImageSequenceDetector::ParsedFrameFilename::hashPattern() const
{
    const int hashes = static_cast<int>(std::clamp<std::int64_t>(digitPadding, 0, std::numeric_limits<int>::max() / 2));
    return baseName + separator + QString(hashes, u'#') + u'.' + fileExtension.toLower();
}

std::optional<ImageSequenceDetector::ParsedFrameFilename> ImageSequenceDetector::parseFrameFilename(QStringView name)
{
    // The descriptor's frame lookup reads names with the same parser.
    auto parsed = model::FrameFilename::parse(name);
    if (!parsed)
        return std::nullopt;
    return ParsedFrameFilename{std::move(parsed->baseName), std::move(parsed->separator), parsed->frameNumber,
                               parsed->digitPadding, std::move(parsed->fileExtension), name.toString()};
}

std::optional<model::ImageSequenceDescriptor> ImageSequenceDetector::detectSequence(const QUrl& file,
                                                                                    double frameRate)
{
    if (!file.isLocalFile())
        return std::nullopt;
    const auto chosen = parseFrameFilename(lastPathComponent(file));
    if (!chosen)
        return std::nullopt;
    const QString folderPath = folderPathOf(file);
    const auto entries = listFolder(folderPath);
    if (!entries)
        return std::nullopt;
    const QString extension = chosen->fileExtension.toLower();
    std::vector<Member> members;
    for (const QUrl& entry : *entries) {
        auto parsed = parseFrameFilename(lastPathComponent(entry));
        if (parsed && parsed->baseName == chosen->baseName && parsed->separator == chosen->separator
            && parsed->fileExtension.toLower() == extension && parsed->digitPadding == chosen->digitPadding)
            members.push_back(Member{std::move(*parsed), entry});
    }
    std::vector<QUrl> repeated;  // not part of the sequence
    setAsideRepeatedNumbers(members, repeated);
    if (members.size() < 2)
        return std::nullopt;
    // Base, separator, digit count and extension of every member equal the
    // chosen file's (the extension up to case, which the pattern lower-cases).
    sortByFrameNumber(members);
    if (!spanFits(members))
        return std::nullopt;
    std::vector<Run> runs;
    runs.push_back(makeRun(std::move(members), folderPath));
    allotListedMissing(runs);
    return makeDescriptor(runs.front(), frameRate);
}

ImageSequenceDetector::Grouping ImageSequenceDetector::groupSequences(const std::vector<QUrl>& files,
                                                                      double frameRate)
{
    Grouping result;
    std::vector<std::vector<Member>> groups;
    QHash<QString, std::size_t> groupIndex;
    for (const QUrl& url : files) {
        // Only local files can be frames of a sequence that is played from disk.
        auto parsed = url.isLocalFile() ? parseFrameFilename(lastPathComponent(url)) : std::nullopt;
        if (!parsed) {
            result.remainingFiles.push_back(url);
            continue;
        }
        const QString key = folderPathOf(url) + QStringLiteral("::") + parsed->groupKey() + QStringLiteral("::")
                            + QString::number(parsed->digitPadding);
        auto it = groupIndex.find(key);
        if (it == groupIndex.end()) {
            it = groupIndex.insert(key, groups.size());
            groups.emplace_back();
        }
        groups[*it].push_back(Member{std::move(*parsed), url});
    }
    std::vector<Run> runs;
    for (std::vector<Member>& group : groups) {
        setAsideRepeatedNumbers(group, result.remainingFiles);
        if (group.size() < 2) {
            result.remainingFiles.push_back(group.front().url);
            continue;
        }
        sortByFrameNumber(group);
        if (!spanFits(group)) {
            // Too sparse to be one sequence: its files stay single files.
            for (const Member& m : group)
                result.remainingFiles.push_back(m.url);
            continue;
        }
        QString folderPath = folderPathOf(group.front().url);
        runs.push_back(makeRun(std::move(group), std::move(folderPath)));
    }
    allotListedMissing(runs);
    result.sequences.reserve(runs.size());
    for (const Run& run : runs)
        result.sequences.push_back(makeDescriptor(run, frameRate));
    std::stable_sort(result.sequences.begin(), result.sequences.end(),
                     [](const ImageSequenceDescriptor& a, const ImageSequenceDescriptor& b) {
                         return scalarLess(a.pattern, b.pattern);
                     });
    return result;
}

std::vector<model::ImageSequenceDescriptor> ImageSequenceDetector::scanDirectory(const QUrl& folder, double frameRate)
{
    if (!folder.isLocalFile())
        return {};
    const auto entries = listFolder(folder.adjusted(QUrl::StripTrailingSlash).toLocalFile());
    if (!entries)
        return {};
    return groupSequences(*entries, frameRate).sequences;
}

}  // namespace tv::media
