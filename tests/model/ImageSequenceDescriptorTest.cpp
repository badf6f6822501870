/*
 * Tests ImageSequenceDescriptor: how the constructor normalises its inputs, how a time maps to a
 * frame index, number and file, the summary text, and JSON coding. The shot() helper builds a
 * descriptor for a numbered range with some numbers left out. encodeObject() and throughText()
 * drive a round trip through real JSON text. Decoding has two kinds of key. Enumeration and
 * colour-space keys fall back instead of failing. Structural keys fail with an error that names
 * the key path. The order in which keys are read decides which failure is reported.
 */
#include "model/ImageSequenceDescriptor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

#include <limits>

using namespace tv::model;

// The three option enumerations must satisfy the shared coding concept, so json::decode can read
// them.
static_assert(json::NamedEnum<MissingFramePolicy>);
static_assert(json::NamedEnum<SequenceAlphaMode>);
static_assert(json::NamedEnum<SequencePixelFormat>);

namespace {

// Every test file path lies under one fixed folder, so a URL built here compares equal to one that
// shot() stored.
QUrl frameFile(const char* name) { return QUrl::fromLocalFile(QStringLiteral("/shows/frames/") + QLatin1StringView(name)); }

// Frames `first`...`last` of shot_####.exr, without the numbers in `missing`.
ImageSequenceDescriptor shot(qint64 first, qint64 last, std::vector<qint64> missing = {}, double rate = 24.0)
{
    // Names are padded to four digits, for example 7 becomes shot_0007.exr, and a number listed in
    // missing gets no entry.
    std::vector<QUrl> files;
    for (qint64 n = first; n <= last; ++n) {
        if (std::find(missing.begin(), missing.end(), n) == missing.end())
            files.push_back(frameFile(QStringLiteral("shot_%1.exr").arg(n, 4, 10, QLatin1Char('0')).toUtf8().constData()));
    }
    // frameCount is the full span last - first + 1, counting missing numbers too. For shot(1, 5,
    // {3}) that is five frames with only four URLs. The options are fixed to holdPrevious,
    // premultiplied, sRGB and autoFormat, with no width or height.
    return ImageSequenceDescriptor(QStringLiteral("shot_[%1-%2].exr").arg(first, 4, 10, QLatin1Char('0')).arg(last, 4, 10, QLatin1Char('0')),
                                   QUrl::fromLocalFile(QStringLiteral("/shows/frames")), QStringLiteral("exr"), 4,
                                   first, last, last - first + 1, std::move(files), rate,
                                   MissingFramePolicy::holdPrevious, SequenceAlphaMode::premultiplied,
                                   QStringLiteral("sRGB"), std::nullopt, std::nullopt, std::move(missing),
                                   SequencePixelFormat::autoFormat);
}

// A failed encode is recorded as a test failure and gives an empty object, so the calling test
// carries on and then fails at its own checks.
QJsonObject encodeObject(const ImageSequenceDescriptor& d)
{
    auto r = d.toJson();
    EXPECT_TRUE(r) << r.error().toStdString();
    return r ? r->toObject() : QJsonObject();
}

// Serialising to compact text and parsing back makes the round trip face what a saved file faces,
// for example numbers read back as JSON doubles.
QJsonObject throughText(const QJsonObject& object)
{
    return QJsonDocument::fromJson(QJsonDocument(object).toJson(QJsonDocument::Compact)).object();
}

}  // namespace

TEST(ImageSequenceDescriptor, CreationNormalisesExtensionAndRate)
{
    // The extension "EXR" and the negative rate -5.0 show what the constructor does: it lowercases
    // the extension and replaces a non-positive rate with 24.
    const ImageSequenceDescriptor d(QStringLiteral("p"), QUrl::fromLocalFile(QStringLiteral("/f")),
                                    QStringLiteral("EXR"), 4, 1, 2, 2, {}, -5.0, MissingFramePolicy::blackFrame,
                                    SequenceAlphaMode::straight, QStringLiteral("rec709"), 1920, 1080, {},
                                    SequencePixelFormat::bgra8);
    EXPECT_EQ(d.fileExtension, QStringLiteral("exr"));
    EXPECT_EQ(d.frameRate, 24.0);
    // A NaN rate is replaced with 24 as well.
    const ImageSequenceDescriptor nan(QString(), QUrl(), QString(), 0, 0, 0, 0, {},
                                      std::numeric_limits<double>::quiet_NaN(), MissingFramePolicy::holdPrevious,
                                      SequenceAlphaMode::premultiplied, QString(), {}, {}, {},
                                      SequencePixelFormat::autoFormat);
    EXPECT_EQ(nan.frameRate, 24.0);
    // Only the constructor normalises. Later writes to the fields are kept as given, so other code
    // must still cope with odd rates.
    ImageSequenceDescriptor written = d;
    written.frameRate = -1.0;
    written.fileExtension = QStringLiteral("DPX");
    EXPECT_EQ(written.frameRate, -1.0) << "field writes do not normalise";
    EXPECT_EQ(written.fileExtension, QStringLiteral("DPX"));
}

TEST(ImageSequenceDescriptor, FrameIndexForTime)
{
    const ImageSequenceDescriptor d = shot(1, 100);
    struct Case {
        double time;
        qint64 index;
    };
    // At 24 fps over 100 frames the index is the time times the rate, rounded down, then clamped
    // to 0...frameCount - 1. For example 1.04 s gives 24.96, which becomes 24. Also, 10 s gives
    // 240, which is clamped to 99, and infinity and 1e300 clamp to 99. Negative times, minus
    // infinity and NaN give 0.
    const Case cases[] = {
        {-1.0, 0},
        {0.0, 0},
        {1.0, 24},
        {1.04, 24},
        {10.0, 99},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 99},
        {-std::numeric_limits<double>::infinity(), 0},
        {1e300, 99},
    };
    for (const Case& c : cases)
        EXPECT_EQ(d.frameIndex(c.time), c.index) << c.time;

    // A zero rate, a NaN rate and an empty sequence each give index 0 for every time, rather than
    // dividing or going out of range.
    ImageSequenceDescriptor zeroRate = d;
    zeroRate.frameRate = 0.0;
    ImageSequenceDescriptor nanRate = d;
    nanRate.frameRate = std::numeric_limits<double>::quiet_NaN();
    ImageSequenceDescriptor empty = d;
    empty.frameCount = 0;
    for (double t : {0.0, 1.0, 50.0}) {
        EXPECT_EQ(zeroRate.frameIndex(t), 0);
        EXPECT_EQ(nanRate.frameIndex(t), 0);
        EXPECT_EQ(empty.frameIndex(t), 0);
    }
}

TEST(ImageSequenceDescriptor, FrameNumberAddsTheStart)
{
    // The frame number is startFrame plus the index, so 1.0 s at 24 fps from 1001 gives 1001 + 24
    // = 1025.
    ImageSequenceDescriptor d = shot(1001, 1100);
    EXPECT_EQ(d.frameNumber(0.0), 1001);
    EXPECT_EQ(d.frameNumber(1.0), 1025);
    d.startFrame = std::numeric_limits<qint64>::max();
    // Adding index 48 to the largest qint64 saturates at that value instead of overflowing.
    EXPECT_EQ(d.frameNumber(2.0), std::numeric_limits<qint64>::max());
}

TEST(ImageSequenceDescriptor, FrameFilesWithAMissingNumberAreFoundByName)
{
    // Number 3 is missing, so the list holds four URLs for frames 1, 2, 4 and 5, and positions no
    // longer match indices.
    const ImageSequenceDescriptor d = shot(1, 5, {3});
    ASSERT_EQ(d.frameURLs.size(), 4U);
    EXPECT_EQ(d.frameURL(0), frameFile("shot_0001.exr"));
    EXPECT_EQ(d.frameURL(1), frameFile("shot_0002.exr"));
    EXPECT_FALSE(d.frameURL(2)) << "number 3 is missing";
    // Index 3 means number 1 + 3 = 4, which sits at list position 2. It is found by matching the
    // number in the file name, not by position.
    EXPECT_EQ(d.frameURL(3), frameFile("shot_0004.exr")) << "the third entry, found by its number";
    EXPECT_EQ(d.frameURL(4), frameFile("shot_0005.exr"));
    // Indices at or past frameCount, or below zero, give no URL.
    EXPECT_FALSE(d.frameURL(5));
    EXPECT_FALSE(d.frameURL(-1));
}

TEST(ImageSequenceDescriptor, FrameFilesWithoutMissingNumbersMapByPosition)
{
    // With no missing numbers the list maps one to one, so index 2 is the third file,
    // shot_0012.exr.
    ImageSequenceDescriptor d = shot(10, 12);
    EXPECT_EQ(d.frameURL(2), frameFile("shot_0012.exr"));
    // An edited range longer than the list: searched by name, none found.
    d.frameCount = 5;
    EXPECT_FALSE(d.frameURL(4));
    // The number 13 appears in a file name further on.
    d.frameURLs.push_back(frameFile("shot_0013.exr"));
    // The list now holds numbers 11, 12 and 13. Index 0 still takes position 0 even though it
    // means number 10. Index 3, which means number 13, lies past the list's end and is found by
    // name.
    d.frameURLs.erase(d.frameURLs.begin());
    EXPECT_EQ(d.frameURL(0), frameFile("shot_0011.exr")) << "in the list, taken by position";
    EXPECT_EQ(d.frameURL(3), frameFile("shot_0013.exr")) << "past the list, found by name";
}

TEST(ImageSequenceDescriptor, WithoutMissingNumbersThePositionWinsOverTheName)
{
    ImageSequenceDescriptor d = shot(1, 2);
    // Swapping the two files shows that, with no missing numbers, position 0 is returned whatever
    // number its name carries.
    std::swap(d.frameURLs[0], d.frameURLs[1]);
    EXPECT_EQ(d.frameURL(0), frameFile("shot_0002.exr"));
    // With a missing number declared, the name decides.
    d.missingFrames = {7};
    // Declaring any missing number, even 7, which lies outside the range, switches lookup to
    // names.
    EXPECT_EQ(d.frameURL(0), frameFile("shot_0001.exr"));
}

TEST(ImageSequenceDescriptor, NameSearchFallsBackToThePosition)
{
    // Number 2 is declared missing, so lookups go by name first.
    ImageSequenceDescriptor d = shot(1, 3, {2});
    // Names that carry no frame number: the position in the list is used.
    d.frameURLs = {frameFile("a.exr"), frameFile("b.exr")};
    // Neither name carries a frame number, so index 0 falls back to position 0. Index 1 gives
    // nothing because its number, 2, is declared missing.
    EXPECT_EQ(d.frameURL(0), frameFile("a.exr"));
    EXPECT_FALSE(d.frameURL(1));
    EXPECT_FALSE(d.frameURL(2)) << "index 2 is past the list";
    // Names with another extension are not frame names.
    d.frameURLs = {frameFile("shot_0003.mov"), frameFile("shot_0003.EXR")};
    // Index 2 means number 3. Only the name with the stored extension counts, and the extension
    // match ignores case, so "EXR" matches "exr".
    EXPECT_EQ(d.frameURL(2), frameFile("shot_0003.EXR"));
}

TEST(ImageSequenceDescriptor, Summary)
{
    struct Case {
        qint64 frames;
        double rate;
        const char* text;
    };
    // The rate is shown with at most two decimals and with trailing zeros dropped. So 24.0 shows
    // as 24, 23.976 rounds to 23.98 and 59.94005 to 59.94. A zero count and zero rate still give
    // text.
    const Case cases[] = {
        {120, 24.0, "120 frames (24 fps)"},
        {48, 23.976, "48 frames (23.98 fps)"},
        {10, 30.0, "10 frames (30 fps)"},
        {10, 29.97, "10 frames (29.97 fps)"},
        {10, 59.94005, "10 frames (59.94 fps)"},
        {0, 0.0, "0 frames (0 fps)"},
    };
    for (const Case& c : cases) {
        ImageSequenceDescriptor d = shot(1, 2);
        d.frameCount = c.frames;
        d.frameRate = c.rate;
        EXPECT_EQ(d.summary(), QString::fromUtf8(c.text));
    }
}

TEST(ImageSequenceDescriptor, JsonRoundTripOmitsAbsentSize)
{
    const ImageSequenceDescriptor d = shot(1, 5, {3});
    const QJsonObject object = encodeObject(d);
    // Absent width and height are left out of the object instead of being written as null.
    EXPECT_FALSE(object.contains(QLatin1StringView("width")));
    EXPECT_FALSE(object.contains(QLatin1StringView("height")));
    // Fourteen keys are written when width and height are absent, so a new field changes this
    // count.
    EXPECT_EQ(object.size(), 14);
    EXPECT_EQ(object.value(QLatin1StringView("pixelFormat")).toString(), QStringLiteral("auto"));
    // The directory is stored as a file URL string, not as a local path.
    EXPECT_EQ(object.value(QLatin1StringView("directoryURL")).toString(), QStringLiteral("file:///shows/frames"));
    // Decoding from parsed text must give a descriptor equal to the original, and with the same
    // hash.
    auto decoded = ImageSequenceDescriptor::fromJson(throughText(object));
    ASSERT_TRUE(decoded) << decoded.error().toStdString();
    EXPECT_EQ(*decoded, d);
    EXPECT_EQ(qHash(*decoded), qHash(d));

    // Each changed option, the size and the colour space must survive the round trip and make the
    // result differ from the first descriptor.
    ImageSequenceDescriptor sized = d;
    sized.width = 4096;
    sized.height = 2160;
    sized.missingFramePolicy = MissingFramePolicy::transparent;
    sized.alphaMode = SequenceAlphaMode::ignoreAlpha;
    sized.pixelFormat = SequencePixelFormat::rgba16Float;
    sized.colorSpace = QStringLiteral("ACEScg");
    auto again = ImageSequenceDescriptor::fromJson(throughText(encodeObject(sized)));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, sized);
    EXPECT_NE(*again, d);
}

TEST(ImageSequenceDescriptor, DecodingKeepsValuesAsTheyStand)
{
    // Decoding does not normalise as the constructor does. An uppercase extension and a negative
    // rate are kept as written, and a missing missingFrames key reads as an empty list.
    QJsonObject object = encodeObject(shot(1, 2));
    object.insert(QLatin1StringView("fileExtension"), QStringLiteral("EXR"));
    object.insert(QLatin1StringView("frameRate"), -2.0);
    object.remove(QLatin1StringView("missingFrames"));
    auto decoded = ImageSequenceDescriptor::fromJson(object);
    ASSERT_TRUE(decoded) << decoded.error().toStdString();
    EXPECT_EQ(decoded->fileExtension, QStringLiteral("EXR"));
    EXPECT_EQ(decoded->frameRate, -2.0);
    EXPECT_TRUE(decoded->missingFrames.empty());
}

TEST(ImageSequenceDescriptor, TolerantKeys)
{
    struct Case {
        const char* key;
        QJsonValue value;
        MissingFramePolicy policy;
        SequenceAlphaMode alpha;
        SequencePixelFormat format;
        const char* colorSpace;
    };
    const auto hold = MissingFramePolicy::holdPrevious;
    const auto pre = SequenceAlphaMode::premultiplied;
    const auto autoFormat = SequencePixelFormat::autoFormat;
    // Every tolerant key starts from shot()'s values: holdPrevious, premultiplied, autoFormat and
    // sRGB. A value that can't be read gives those same values instead of an error. Enumeration
    // keys accept a raw text or an exact display text ("Black Frame", "Straight Alpha"), but not a
    // text with a different letter case. "Ignore Alpha" is accepted as well as the full display
    // name.
    const Case cases[] = {
        {"missingFramePolicy", QStringLiteral("Black Frame"), MissingFramePolicy::blackFrame, pre, autoFormat, "sRGB"},
        {"missingFramePolicy", QStringLiteral("black frame"), hold, pre, autoFormat, "sRGB"},
        {"missingFramePolicy", QStringLiteral("transparent"), MissingFramePolicy::transparent, pre, autoFormat, "sRGB"},
        {"missingFramePolicy", QJsonValue(3), hold, pre, autoFormat, "sRGB"},
        {"alphaMode", QStringLiteral("Ignore Alpha"), hold, SequenceAlphaMode::ignoreAlpha, autoFormat, "sRGB"},
        {"alphaMode", QStringLiteral("Ignore Alpha (Opaque)"), hold, SequenceAlphaMode::ignoreAlpha, autoFormat, "sRGB"},
        {"alphaMode", QStringLiteral("Straight Alpha"), hold, SequenceAlphaMode::straight, autoFormat, "sRGB"},
        {"alphaMode", QJsonValue(QJsonValue::Null), hold, pre, autoFormat, "sRGB"},
        {"pixelFormat", QJsonValue(16), hold, pre, autoFormat, "sRGB"},
        {"pixelFormat", QStringLiteral("8-Bit BGRA (Dithered)"), hold, pre, SequencePixelFormat::bgra8, "sRGB"},
        {"pixelFormat", QStringLiteral("rgba16Float"), hold, pre, SequencePixelFormat::rgba16Float, "sRGB"},
        {"colorSpace", QJsonValue(709), hold, pre, autoFormat, "sRGB"},
        {"colorSpace", QStringLiteral("linear"), hold, pre, autoFormat, "linear"},
    };
    for (const Case& c : cases) {
        QJsonObject object = encodeObject(shot(1, 2));
        object.insert(QLatin1StringView(c.key), c.value);
        auto decoded = ImageSequenceDescriptor::fromJson(object);
        ASSERT_TRUE(decoded) << c.key << ": " << decoded.error().toStdString();
        EXPECT_EQ(decoded->missingFramePolicy, c.policy) << c.key;
        EXPECT_EQ(decoded->alphaMode, c.alpha) << c.key;
        EXPECT_EQ(decoded->pixelFormat, c.format) << c.key;
        EXPECT_EQ(decoded->colorSpace, QString::fromUtf8(c.colorSpace)) << c.key;
    }
}

TEST(ImageSequenceDescriptor, StrictKeysFailWithTheirPath)
{
    struct Case {
        const char* key;
        QJsonValue value;  // Undefined removes the key
        const char* error;
    };
    // Each case changes one key of an otherwise valid object. The error is the key path, then a
    // colon, then the message. An array element's path carries its index, as in frameURLs[1], and
    // a non-integral number shows its value.
    const Case cases[] = {
        {"pattern", QJsonValue(QJsonValue::Undefined), "pattern: required key is missing or null"},
        {"directoryURL", QJsonValue(5), "directoryURL: expected URL string but found number"},
        {"fileExtension", QJsonValue(QJsonValue::Null), "fileExtension: required key is missing or null"},
        {"digitPadding", QJsonValue(4.5), "digitPadding: expected an integer but found 4.5"},
        {"frameCount", QJsonValue(QJsonValue::Undefined), "frameCount: required key is missing or null"},
        {"frameURLs", QJsonValue(QStringLiteral("x")), "frameURLs: expected array but found string"},
        {"frameURLs", QJsonArray{QStringLiteral("file:///a.exr"), 3}, "frameURLs[1]: expected URL string but found number"},
        {"missingFrames", QJsonValue(QStringLiteral("3")), "missingFrames: expected array but found string"},
        {"frameRate", QJsonValue(QJsonValue::Undefined), "frameRate: required key is missing or null"},
        {"width", QJsonValue(QStringLiteral("1920")), "width: expected integer but found string"},
        {"height", QJsonValue(true), "height: expected integer but found Boolean"},
    };
    for (const Case& c : cases) {
        QJsonObject object = encodeObject(shot(1, 2));
        // An Undefined value stands for removing the key. A Null value is inserted and is reported
        // the same way as a missing key.
        if (c.value.isUndefined())
            object.remove(QLatin1StringView(c.key));
        else
            object.insert(QLatin1StringView(c.key), c.value);
        auto decoded = ImageSequenceDescriptor::fromJson(object);
        ASSERT_FALSE(decoded) << c.key;
        EXPECT_EQ(decoded.error(), QString::fromUtf8(c.error));
    }
}

TEST(ImageSequenceDescriptor, MissingFramesAreReadBeforeTheRate)
{
    // Both missingFrames and frameRate are broken here. The reported path is missingFrames, so
    // decoding reaches that key before frameRate and reports it. Reordering the reads changes
    // which error users see.
    QJsonObject object = encodeObject(shot(1, 2));
    object.insert(QLatin1StringView("missingFrames"), 7);
    object.remove(QLatin1StringView("frameRate"));
    auto decoded = ImageSequenceDescriptor::fromJson(object);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.failure().path, QStringLiteral("missingFrames"));
}

TEST(ImageSequenceDescriptor, EnumerationTexts)
{
    EXPECT_EQ(displayName(MissingFramePolicy::holdPrevious), QStringLiteral("Hold Previous Frame"));
    EXPECT_EQ(displayName(MissingFramePolicy::transparent), QStringLiteral("Transparent Frame"));
    EXPECT_EQ(displayName(SequenceAlphaMode::ignoreAlpha), QStringLiteral("Ignore Alpha (Opaque)"));
    EXPECT_EQ(displayName(SequencePixelFormat::autoFormat), QStringLiteral("Auto (Native Precision)"));
    EXPECT_EQ(displayName(SequencePixelFormat::bgra8), QStringLiteral("8-Bit BGRA (Dithered)"));
    EXPECT_EQ(displayName(SequencePixelFormat::rgba16Float), QStringLiteral("16-Bit Float RGBA"));
    EXPECT_EQ(toString(SequencePixelFormat::autoFormat), QStringLiteral("auto"));
    // Creation from text takes raw texts only.
    EXPECT_EQ(fromString(u"blackFrame", static_cast<MissingFramePolicy*>(nullptr)), MissingFramePolicy::blackFrame);
    // Display texts are refused by fromString, unlike the tolerant JSON keys above.
    EXPECT_FALSE(fromString(u"Black Frame", static_cast<MissingFramePolicy*>(nullptr)));
    EXPECT_FALSE(fromString(u"Ignore Alpha", static_cast<SequenceAlphaMode*>(nullptr)));
    EXPECT_EQ(fromString(u"auto", static_cast<SequencePixelFormat*>(nullptr)), SequencePixelFormat::autoFormat);
    // Through the shared coding the three never fail.
    auto r = json::decode<SequenceAlphaMode>(QJsonValue(QStringLiteral("nonsense")));
    // An unknown text decodes to premultiplied instead of failing.
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, SequenceAlphaMode::premultiplied);
}

TEST(ImageSequenceDescriptor, HashingTreatsSignedZeroRatesAlike)
{
    // 0.0 and -0.0 compare equal as doubles, so the hash must agree too. Otherwise equal
    // descriptors could land in separate QSet entries.
    ImageSequenceDescriptor a = shot(1, 3);
    a.frameRate = 0.0;
    ImageSequenceDescriptor b = a;
    b.frameRate = -0.0;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a, 11), qHash(b, 11));
    QSet<ImageSequenceDescriptor> set{a, b, shot(1, 4)};
    // a and b collapse into one entry, and shot(1, 4) adds a second.
    EXPECT_EQ(set.size(), 2);
}

TEST(ImageSequenceDescriptor, NonFiniteRateIsNotWritten)
{
    // An infinite rate can't be written as JSON, so toJson fails and the failure names frameRate.
    ImageSequenceDescriptor d = shot(1, 2);
    d.frameRate = std::numeric_limits<double>::infinity();
    auto r = d.toJson();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.failure().path, QStringLiteral("frameRate"));
}
