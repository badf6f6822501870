#include "media/ImageSequenceDetector.h"
#include "model/FrameFilename.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using tv::media::ImageSequenceDetector;
using tv::model::ImageSequenceDescriptor;
using Parsed = ImageSequenceDetector::ParsedFrameFilename;

namespace {

void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

QUrl fileUrl(const tv::test::TempFolder& folder, const char* name)
{
    return QUrl::fromLocalFile(folder.filePath(QString::fromUtf8(name)));
}

std::vector<QString> names(const std::vector<QUrl>& urls)
{
    std::vector<QString> result;
    for (const QUrl& url : urls)
        result.push_back(url.fileName());
    return result;
}

}  // namespace

TEST(ImageSequenceDetector, ParsesFrameNames)
{
    struct Case {
        const char* name;
        const char* base;
        const char* separator;
        qint64 number;
        qint64 padding;
        const char* extension;
    };
    const Case cases[] = {
        {"shot_0001.exr", "shot", "_", 1, 4, "exr"},
        {"shot.0001.EXR", "shot", ".", 1, 4, "EXR"},
        {"shot0001.png", "shot", "", 1, 4, "png"},
        {"0007.dpx", "", "", 7, 4, "dpx"},
        {"shot_v2.png", "shot_v", "", 2, 1, "png"},
        {"a__001.png", "a_", "_", 1, 3, "png"},
        {"clip-12.tif", "clip", "-", 12, 2, "tif"},
        {"00000000000000000000.jpeg", "", "", 0, 20, "jpeg"},
        {"x_9223372036854775807.webp", "x", "_", 9223372036854775807LL, 19, "webp"},
        {"my shot 2024_0100.TGA", "my shot 2024", "_", 100, 4, "TGA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = ImageSequenceDetector::parseFrameFilename(QString::fromUtf8(c.name));
        ASSERT_TRUE(parsed.has_value());
        const Parsed expected{QString::fromUtf8(c.base), QString::fromUtf8(c.separator), c.number, c.padding,
                              QString::fromUtf8(c.extension), QString::fromUtf8(c.name)};
        EXPECT_EQ(*parsed, expected);
    }
}

TEST(ImageSequenceDetector, RejectsNamesThatAreNotFrameNames)
{
    for (const char* name : {"shot_0001.mov", "shot_0001", "frame_01a.png", "x_9223372036854775808.png",
                             "x_99999999999999999999.png", "shot.png", ".png", "shot_0001.gif", "shot_0001.png.",
                             "", "shot_٣.png", "shot_0001\n.png"}) {
        EXPECT_FALSE(ImageSequenceDetector::parseFrameFilename(QString::fromUtf8(name)).has_value()) << name;
    }
}

TEST(ImageSequenceDetector, GroupKeyAndHashPattern)
{
    const auto parsed = ImageSequenceDetector::parseFrameFilename(u"shot_0001.EXR");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->groupKey(), QStringLiteral("shot_*.exr"));
    EXPECT_EQ(parsed->hashPattern(), QStringLiteral("shot_####.exr"));
}

TEST(ImageSequenceDetector, DetectsNothingForALoneFileAndTwoFramesWithAPartner)
{
    tv::test::TempFolder folder;
    touch(folder.filePath(QStringLiteral("solo_0001.png")));
    EXPECT_FALSE(ImageSequenceDetector::detectSequence(fileUrl(folder, "solo_0001.png"), 24).has_value());
    touch(folder.filePath(QStringLiteral("solo_0002.png")));
    const auto found = ImageSequenceDetector::detectSequence(fileUrl(folder, "solo_0001.png"), 24);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->frameCount, 2);
    EXPECT_EQ(found->pattern, QStringLiteral("solo_[0001-0002].png"));
    // Not a frame name, a missing folder.
    EXPECT_FALSE(ImageSequenceDetector::detectSequence(fileUrl(folder, "notes.txt"), 24).has_value());
    EXPECT_FALSE(ImageSequenceDetector::detectSequence(
                     QUrl::fromLocalFile(folder.filePath(QStringLiteral("nowhere/a_0001.png"))), 24)
                     .has_value());
}

TEST(ImageSequenceDetector, DetectsTheRunAroundAFileWithItsGaps)
{
    tv::test::TempFolder folder;
    for (const char* name : {"s_0001.png", "s_0003.png", "s_0004.PNG", "s_05.png", "t_0002.png", ".s_0002.png"})
        touch(folder.filePath(QString::fromUtf8(name)));
    const auto found = ImageSequenceDetector::detectSequence(fileUrl(folder, "s_0003.png"), 30);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->pattern, QStringLiteral("s_[0001-0004].png"));
    EXPECT_EQ(found->startFrame, 1);
    EXPECT_EQ(found->endFrame, 4);
    EXPECT_EQ(found->frameCount, 4);
    EXPECT_EQ(found->missingFrames, std::vector<qint64>{2});
    EXPECT_EQ(names(found->frameURLs),
              (std::vector<QString>{QStringLiteral("s_0001.png"), QStringLiteral("s_0003.png"),
                                    QStringLiteral("s_0004.PNG")}));
    EXPECT_EQ(found->fileExtension, QStringLiteral("png"));
    EXPECT_EQ(found->digitPadding, 4);
    EXPECT_EQ(found->frameRate, 30.0);
    EXPECT_EQ(found->directoryURL, QUrl::fromLocalFile(QDir(folder.path()).absolutePath()));
    EXPECT_EQ(found->missingFramePolicy, tv::model::MissingFramePolicy::holdPrevious);
    EXPECT_EQ(found->alphaMode, tv::model::SequenceAlphaMode::premultiplied);
    EXPECT_EQ(found->colorSpace, QStringLiteral("sRGB"));
    EXPECT_EQ(found->pixelFormat, tv::model::SequencePixelFormat::autoFormat);
    EXPECT_FALSE(found->width.has_value());
    EXPECT_FALSE(found->height.has_value());
    // A rate not above 0 means 24.
    EXPECT_EQ(ImageSequenceDetector::detectSequence(fileUrl(folder, "s_0003.png"), 0)->frameRate, 24.0);
    EXPECT_EQ(ImageSequenceDetector::detectSequence(fileUrl(folder, "s_0003.png"), -5)->frameRate, 24.0);
}

TEST(ImageSequenceDetector, FindsTheFixtureSequenceWithItsMissingFrame)
{
    const QString folder = tv::test::fixtureFolder() + QStringLiteral("/png_sequence");
    const auto found = ImageSequenceDetector::detectSequence(
        QUrl::fromLocalFile(folder + QStringLiteral("/shot_0003.png")), 24);
    ASSERT_TRUE(found.has_value()) << "fixture folder " << folder.toStdString();
    EXPECT_EQ(found->pattern, QStringLiteral("shot_[0001-0010].png"));
    EXPECT_EQ(found->frameCount, 10);
    EXPECT_EQ(found->frameURLs.size(), 9u);
    EXPECT_EQ(found->missingFrames, std::vector<qint64>{5});
    const auto scanned = ImageSequenceDetector::scanDirectory(QUrl::fromLocalFile(folder), 24);
    ASSERT_EQ(scanned.size(), 1u);
    EXPECT_EQ(scanned.front(), *found);
}

TEST(ImageSequenceDetector, GroupsAListIntoSequencesAndRemainingFiles)
{
    const auto empty = ImageSequenceDetector::groupSequences({}, 24);
    EXPECT_TRUE(empty.sequences.empty());
    EXPECT_TRUE(empty.remainingFiles.empty());

    const QString dir = QStringLiteral("/media/show");
    const auto url = [&dir](const char* name) { return QUrl::fromLocalFile(dir + u'/' + QString::fromUtf8(name)); };
    const auto grouped = ImageSequenceDetector::groupSequences(
        {url("a_001.png"), url("a_002.png"), url("notes.txt"), url("b_001.png")}, 24);
    ASSERT_EQ(grouped.sequences.size(), 1u);
    EXPECT_EQ(grouped.sequences[0].pattern, QStringLiteral("a_[001-002].png"));
    EXPECT_EQ(grouped.sequences[0].directoryURL, QUrl::fromLocalFile(dir));
    EXPECT_EQ(names(grouped.remainingFiles),
              (std::vector<QString>{QStringLiteral("notes.txt"), QStringLiteral("b_001.png")}));

    // Files that are not local stay single files.
    const auto remote = ImageSequenceDetector::groupSequences(
        {QUrl(QStringLiteral("https://example.com/a_001.png")), QUrl(QStringLiteral("https://example.com/a_002.png"))},
        24);
    EXPECT_TRUE(remote.sequences.empty());
    EXPECT_EQ(remote.remainingFiles.size(), 2u);
    EXPECT_FALSE(ImageSequenceDetector::detectSequence(QUrl(QStringLiteral("https://example.com/a_001.png")), 24));
}

TEST(ImageSequenceDetector, OneFilePerFrameNumberWhenNamesRepeatANumber)
{
    // Regression: "x1.tif" and "x1.TIF" both went into the sequence, so the
    // frame at index 1 (number 2) was shown from "x1.TIF".
    const auto url = [](const char* name) { return QUrl::fromLocalFile(QStringLiteral("/media/") + QString::fromUtf8(name)); };
    struct Case {
        std::vector<QUrl> files;
        std::vector<QString> frames;     // of the one sequence, in frame order
        std::vector<QString> remaining;  // in the order they were set aside
    };
    const Case cases[] = {
        {{url("x1.tif"), url("x2.tif"), url("x1.TIF")}, {QStringLiteral("x1.tif"), QStringLiteral("x2.tif")}, {QStringLiteral("x1.TIF")}},
        {{url("x2.tif"), url("x1.tif"), url("x2.tif")}, {QStringLiteral("x1.tif"), QStringLiteral("x2.tif")}, {QStringLiteral("x2.tif")}},
        {{url("y_07.exr"), url("y_07.EXR"), url("y_07.Exr")}, {}, {QStringLiteral("y_07.EXR"), QStringLiteral("y_07.Exr"), QStringLiteral("y_07.exr")}},
    };
    for (const Case& c : cases) {
        const auto grouped = ImageSequenceDetector::groupSequences(c.files, 24);
        EXPECT_EQ(names(grouped.remainingFiles), c.remaining);
        if (c.frames.empty()) {
            EXPECT_TRUE(grouped.sequences.empty());
            continue;
        }
        ASSERT_EQ(grouped.sequences.size(), 1u);
        const ImageSequenceDescriptor& sequence = grouped.sequences[0];
        EXPECT_EQ(names(sequence.frameURLs), c.frames);
        for (qint64 index = 0; index < sequence.frameCount; ++index)
            EXPECT_EQ(sequence.frameURL(index)->fileName(), c.frames[static_cast<size_t>(index)]) << index;
    }

    // In a folder, the listing decides which of the two is kept.
    tv::test::TempFolder folder;
    for (const char* name : {"z_1.png", "z_1.PNG", "z_2.png"})
        touch(folder.filePath(QString::fromUtf8(name)));
    const auto found = ImageSequenceDetector::detectSequence(fileUrl(folder, "z_2.png"), 24);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->frameCount, 2);
    EXPECT_EQ(names(found->frameURLs), (std::vector<QString>{QStringLiteral("z_1.PNG"), QStringLiteral("z_2.png")}));
}

TEST(ImageSequenceDetector, DigitCountsAndFoldersSeparateSequences)
{
    std::vector<QUrl> files;
    for (int n = 1; n <= 99; ++n)
        files.push_back(QUrl::fromLocalFile(QStringLiteral("/m/a_%1.png").arg(n)));
    files.push_back(QUrl::fromLocalFile(QStringLiteral("/one/x_01.png")));
    files.push_back(QUrl::fromLocalFile(QStringLiteral("/two/x_01.png")));
    files.push_back(QUrl::fromLocalFile(QStringLiteral("/one/x_02.png")));
    files.push_back(QUrl::fromLocalFile(QStringLiteral("/two/x_02.PNG")));
    const auto grouped = ImageSequenceDetector::groupSequences(files, 25);
    ASSERT_EQ(grouped.sequences.size(), 4u);
    EXPECT_TRUE(grouped.remainingFiles.empty());
    EXPECT_EQ(grouped.sequences[0].pattern, QStringLiteral("a_[1-9].png"));
    EXPECT_EQ(grouped.sequences[1].pattern, QStringLiteral("a_[10-99].png"));
    EXPECT_EQ(grouped.sequences[2].pattern, QStringLiteral("x_[01-02].png"));
    EXPECT_EQ(grouped.sequences[3].pattern, QStringLiteral("x_[01-02].png"));
    EXPECT_NE(grouped.sequences[2].directoryURL, grouped.sequences[3].directoryURL);
    EXPECT_EQ(grouped.sequences[1].frameCount, 90);
    EXPECT_EQ(grouped.sequences[1].frameRate, 25.0);
}

TEST(ImageSequenceDetector, PatternsShowNumbersAtTheirDigitCount)
{
    const auto grouped = ImageSequenceDetector::groupSequences(
        {QUrl::fromLocalFile(QStringLiteral("/f/shot_1002.exr")), QUrl::fromLocalFile(QStringLiteral("/f/shot_0998.exr")),
         QUrl::fromLocalFile(QStringLiteral("/f/big_5000000001.dpx")),
         QUrl::fromLocalFile(QStringLiteral("/f/big_5000000003.dpx"))},
        24);
    ASSERT_EQ(grouped.sequences.size(), 2u);
    EXPECT_EQ(grouped.sequences[0].pattern, QStringLiteral("big_[5000000001-5000000003].dpx"));
    EXPECT_EQ(grouped.sequences[0].missingFrames, std::vector<qint64>{5000000002LL});
    EXPECT_EQ(grouped.sequences[1].pattern, QStringLiteral("shot_[0998-1002].exr"));
    EXPECT_EQ(grouped.sequences[1].missingFrames, (std::vector<qint64>{999, 1000, 1001}));
    EXPECT_EQ(names(grouped.sequences[1].frameURLs),
              (std::vector<QString>{QStringLiteral("shot_0998.exr"), QStringLiteral("shot_1002.exr")}));
}

// Two files numbered 1 and 9999999999 would list ten billion missing frames;
// such a run is not taken for a sequence.
TEST(ImageSequenceDetector, RunsTooSparseToHoldAreNotSequences)
{
    const auto grouped = ImageSequenceDetector::groupSequences(
        {QUrl::fromLocalFile(QStringLiteral("/f/a_0000000001.png")),
         QUrl::fromLocalFile(QStringLiteral("/f/a_9999999999.png")),
         QUrl::fromLocalFile(QStringLiteral("/f/z_0000000000000000000.png")),
         QUrl::fromLocalFile(QStringLiteral("/f/z_9223372036854775807.png"))},
        24);
    EXPECT_TRUE(grouped.sequences.empty());
    EXPECT_EQ(grouped.remainingFiles.size(), 4u);

    tv::test::TempFolder folder;
    touch(folder.filePath(QStringLiteral("a_0000000001.png")));
    touch(folder.filePath(QStringLiteral("a_9999999999.png")));
    EXPECT_FALSE(ImageSequenceDetector::detectSequence(fileUrl(folder, "a_0000000001.png"), 24).has_value());

    // The widest span still accepted.
    const auto widest = ImageSequenceDetector::groupSequences(
        {QUrl::fromLocalFile(QStringLiteral("/f/w_0000001.png")),
         QUrl::fromLocalFile(QString(QStringLiteral("/f/w_%1.png")).arg(ImageSequenceDetector::kMaximumFrameSpan, 7, 10, QLatin1Char('0')))},
        24);
    ASSERT_EQ(widest.sequences.size(), 1u);
    EXPECT_EQ(widest.sequences[0].frameCount, ImageSequenceDetector::kMaximumFrameSpan);
}

TEST(ImageSequenceDetector, ScansAFolder)
{
    tv::test::TempFolder folder;
    for (const char* name : {"b_01.jpg", "b_02.jpg", "a.0001.exr", "a.0002.exr", "a.0004.exr", "readme.txt",
                             "single_1.png", ".hidden_01.png", ".hidden_02.png"})
        touch(folder.filePath(QString::fromUtf8(name)));
    QDir(folder.path()).mkdir(QStringLiteral("sub"));
    touch(folder.filePath(QStringLiteral("sub/b_03.jpg")));
    const auto found = ImageSequenceDetector::scanDirectory(QUrl::fromLocalFile(folder.path()), 24);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].pattern, QStringLiteral("a.[0001-0004].exr"));
    EXPECT_EQ(found[0].missingFrames, std::vector<qint64>{3});
    EXPECT_EQ(found[1].pattern, QStringLiteral("b_[01-02].jpg"));
    EXPECT_TRUE(ImageSequenceDetector::scanDirectory(
                    QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing"))), 24)
                    .empty());
}

namespace {

// Two names per base, sK_000000.exr and sK_999999.exr: each pair spans a
// million numbers of which all but two are missing.
std::vector<QUrl> sparsePairs(int pairs)
{
    std::vector<QUrl> urls;
    for (int k = 0; k < pairs; ++k) {
        urls.push_back(QUrl::fromLocalFile(QStringLiteral("/drop/s%1_000000.exr").arg(k)));
        urls.push_back(QUrl::fromLocalFile(QStringLiteral("/drop/s%1_999999.exr").arg(k)));
    }
    return urls;
}

const ImageSequenceDescriptor* findPattern(const ImageSequenceDetector::Grouping& grouping, const QString& pattern)
{
    for (const ImageSequenceDescriptor& d : grouping.sequences) {
        if (d.pattern == pattern)
            return &d;
    }
    return nullptr;
}

}  // namespace

// 2,000 names pairing sK_000000.exr with sK_999999.exr listed a billion
// missing numbers one by one (about 8 GB).
TEST(ImageSequenceDetector, ManySparsePairsListOnlyABoundedNumberOfMissingFrames)
{
    constexpr int kPairs = 1000;
    const auto grouped = ImageSequenceDetector::groupSequences(sparsePairs(kPairs), 24);
    ASSERT_EQ(grouped.sequences.size(), size_t(kPairs));
    EXPECT_TRUE(grouped.remainingFiles.empty());
    qint64 listed = 0;
    for (const ImageSequenceDescriptor& d : grouped.sequences) {
        SCOPED_TRACE(d.pattern.toStdString());
        ASSERT_EQ(d.frameCount, 1'000'000);
        ASSERT_EQ(d.frameURLs.size(), 2u);
        // Equal shares, each the first missing numbers in order.
        ASSERT_EQ(qint64(d.missingFrames.size()), ImageSequenceDetector::kMaximumListedMissingFrames / kPairs);
        for (size_t i = 0; i < d.missingFrames.size(); ++i)
            ASSERT_EQ(d.missingFrames[i], qint64(i) + 1);
        listed += qint64(d.missingFrames.size());
    }
    EXPECT_LE(listed, ImageSequenceDetector::kMaximumListedMissingFrames);

    // Frames listed or not, only the two files are found.
    const ImageSequenceDescriptor& d = grouped.sequences.front();
    EXPECT_EQ(d.frameURL(0), d.frameURLs[0]);
    EXPECT_EQ(d.frameURL(999'999), d.frameURLs[1]);
    for (const qint64 index : {qint64(1), qint64(2), qint64(999), qint64(5000), qint64(999'998)})
        EXPECT_FALSE(d.frameURL(index).has_value()) << index;
}

// A real sequence dropped beside such pairs comes out exactly as on its own.
TEST(ImageSequenceDetector, ARealSequenceKeepsItsWholeMissingListBesideSparsePairs)
{
    std::vector<QUrl> plate;
    for (int n = 1; n <= 5000; ++n) {
        if (n % 100 != 50)
            plate.push_back(QUrl::fromLocalFile(QStringLiteral("/drop/plate_%1.exr").arg(n, 5, 10, QLatin1Char('0'))));
    }
    const auto alone = ImageSequenceDetector::groupSequences(plate, 24);
    ASSERT_EQ(alone.sequences.size(), 1u);
    ASSERT_EQ(alone.sequences[0].missingFrames.size(), 50u);

    std::vector<QUrl> dropped = sparsePairs(2000);
    dropped.insert(dropped.begin() + 1000, plate.begin(), plate.end());
    const auto together = ImageSequenceDetector::groupSequences(dropped, 24);
    ASSERT_EQ(together.sequences.size(), 2001u);
    const ImageSequenceDescriptor* found = findPattern(together, QStringLiteral("plate_[00001-05000].exr"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, alone.sequences[0]);
}

// Where a run lists only part of its missing numbers, frameURL() must still
// tell every missing number from a present one.
TEST(ImageSequenceDetector, ARunWithAShortenedListStillFindsEveryFrameByIndex)
{
    // 1,200 files at every third number, 2,398 numbers missing; beside 999
    // sparse pairs its share would be 1,000, fewer than its files.
    constexpr int kFiles = 1200;
    std::vector<QUrl> dropped = sparsePairs(999);
    for (int n = 0; n < 3 * kFiles; n += 3)
        dropped.push_back(QUrl::fromLocalFile(QStringLiteral("/drop/third_%1.png").arg(n, 4, 10, QLatin1Char('0'))));
    const auto grouped = ImageSequenceDetector::groupSequences(dropped, 24);
    const ImageSequenceDescriptor* third = findPattern(grouped, QStringLiteral("third_[0000-3597].png"));
    ASSERT_NE(third, nullptr);
    ASSERT_EQ(third->frameCount, 3598);
    ASSERT_EQ(third->missingFrames.size(), size_t(kFiles));
    EXPECT_EQ(third->missingFrames.back(), 1799);  // the 1,200th number that is not a multiple of 3
    // Past the listed numbers and well past the file list.
    for (qint64 index = 0; index < 2400; ++index) {
        const auto url = third->frameURL(index);
        if (index % 3 == 0) {
            ASSERT_TRUE(url.has_value()) << index;
            ASSERT_EQ(url->fileName(), QStringLiteral("third_%1.png").arg(index, 4, 10, QLatin1Char('0')));
        } else {
            ASSERT_FALSE(url.has_value()) << index;
        }
    }
    EXPECT_FALSE(third->frameURL(3596).has_value());
    EXPECT_EQ(third->frameURL(3597), third->frameURLs.back());
}

// A frame's file is found by the number in its name, read the way the
// detector read it. A name the detector took for frame 12364 that the
// lookup read otherwise (a line feed ending the stem, a URL ending in a
// slash) made frame 12364 show 12372.jpg, the file at its place in the list.
TEST(ImageSequenceDetector, EveryFrameOfADetectedSequenceReadsItsOwnFile)
{
    const QUrl lineFeed = QUrl(QStringLiteral("file:///drop/12364%0A.jpg"));
    const QUrl trailingSlash = QUrl(QStringLiteral("file:///drop/12364.jpg/"));
    for (const QUrl& odd : {lineFeed, trailingSlash}) {
        SCOPED_TRACE(odd.toString().toStdString());
        const std::vector<QUrl> dropped{QUrl::fromLocalFile(QStringLiteral("/drop/12362.jpg")), odd,
                                        QUrl::fromLocalFile(QStringLiteral("/drop/12372.jpg")),
                                        QUrl::fromLocalFile(QStringLiteral("/drop/12392.jpg"))};
        const auto grouped = ImageSequenceDetector::groupSequences(dropped, 24);
        ASSERT_EQ(grouped.sequences.size(), 1u);
        const ImageSequenceDescriptor& sequence = grouped.sequences.front();
        ASSERT_EQ(sequence.startFrame, 12362);
        for (qint64 index = 0; index < sequence.frameCount; ++index) {
            const auto url = sequence.frameURL(index);
            if (!url)
                continue;
            const auto parsed = ImageSequenceDetector::parseFrameFilename(tv::model::FrameFilename::nameOf(*url));
            ASSERT_TRUE(parsed) << url->toString().toStdString();
            EXPECT_EQ(parsed->frameNumber, sequence.startFrame + index) << url->toString().toStdString();
        }
        // Each file given is found again under its own number.
        for (const QUrl& url : sequence.frameURLs) {
            const auto parsed = ImageSequenceDetector::parseFrameFilename(tv::model::FrameFilename::nameOf(url));
            ASSERT_TRUE(parsed) << url.toString().toStdString();
            EXPECT_EQ(sequence.frameURL(parsed->frameNumber - sequence.startFrame), url);
        }
    }
}

TEST(ImageSequenceDetector, ASingleRunListsEveryMissingNumberUpToTheWidestSpan)
{
    const auto widest = ImageSequenceDetector::groupSequences(
        {QUrl::fromLocalFile(QStringLiteral("/f/w_0000000.png")),
         QUrl::fromLocalFile(QStringLiteral("/f/w_0000007.png")),
         QUrl::fromLocalFile(QString(QStringLiteral("/f/w_%1.png"))
                                 .arg(ImageSequenceDetector::kMaximumFrameSpan - 1, 7, 10, QLatin1Char('0')))},
        24);
    ASSERT_EQ(widest.sequences.size(), 1u);
    const std::vector<qint64>& missing = widest.sequences[0].missingFrames;
    ASSERT_EQ(qint64(missing.size()), ImageSequenceDetector::kMaximumFrameSpan - 3);
    EXPECT_EQ(std::vector<qint64>(missing.begin(), missing.begin() + 7), (std::vector<qint64>{1, 2, 3, 4, 5, 6, 8}));
    EXPECT_EQ(missing.back(), ImageSequenceDetector::kMaximumFrameSpan - 2);
}
