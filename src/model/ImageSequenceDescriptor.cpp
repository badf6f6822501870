#include "model/ImageSequenceDescriptor.h"

#include "model/EnumTextTable.h"
#include "model/FrameFilename.h"

#include <QHashFunctions>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tv::model {

namespace {

// ---- enumerations ------------------------------------------------------------

template <typename E>
struct SequenceEnumText {
    E value;
    const char16_t* text;  // stored
    const char16_t* displayName;
    const char16_t* alsoAccepted;  // a further text read when decoding, or null
};

constexpr auto kPolicyTexts = enumTextTable<SequenceEnumText<MissingFramePolicy>>({
    {MissingFramePolicy::holdPrevious, u"holdPrevious", u"Hold Previous Frame", nullptr},
    {MissingFramePolicy::blackFrame, u"blackFrame", u"Black Frame", nullptr},
    {MissingFramePolicy::transparent, u"transparent", u"Transparent Frame", nullptr},
});

constexpr auto kAlphaTexts = enumTextTable<SequenceEnumText<SequenceAlphaMode>>({
    {SequenceAlphaMode::premultiplied, u"premultiplied", u"Premultiplied Alpha", nullptr},
    {SequenceAlphaMode::straight, u"straight", u"Straight Alpha", nullptr},
    {SequenceAlphaMode::ignoreAlpha, u"ignoreAlpha", u"Ignore Alpha (Opaque)", u"Ignore Alpha"},
});

constexpr auto kPixelFormatTexts = enumTextTable<SequenceEnumText<SequencePixelFormat>>({
    {SequencePixelFormat::autoFormat, u"auto", u"Auto (Native Precision)", nullptr},
    {SequencePixelFormat::bgra8, u"bgra8", u"8-Bit BGRA (Dithered)", nullptr},
    {SequencePixelFormat::rgba16Float, u"rgba16Float", u"16-Bit Float RGBA", nullptr},
});

static_assert(kPolicyTexts.listsEveryCaseInOrder() && kAlphaTexts.listsEveryCaseInOrder() &&
              kPixelFormatTexts.listsEveryCaseInOrder());

template <typename E, size_t N>
const SequenceEnumText<E>& textOf(const EnumTextTable<SequenceEnumText<E>, N>& table, E value)
{
    return table.rows()[static_cast<size_t>(value)];
}

template <typename E, size_t N>
E readTolerant(const EnumTextTable<SequenceEnumText<E>, N>& table, const QJsonValue& value)
{
    if (value.isString()) {
        const QString text = value.toString();
        for (const auto& entry : table.rows()) {
            if (text == QStringView(entry.text) || text == QStringView(entry.displayName)
                || (entry.alsoAccepted != nullptr && text == QStringView(entry.alsoAccepted)))
                return entry.value;
        }
    }
    return table.rows().front().value;
}

// ---- JSON keys --------------------------------------------------------------------

constexpr QLatin1StringView kPatternKey("pattern");
constexpr QLatin1StringView kDirectoryURLKey("directoryURL");
constexpr QLatin1StringView kFileExtensionKey("fileExtension");
constexpr QLatin1StringView kDigitPaddingKey("digitPadding");
constexpr QLatin1StringView kStartFrameKey("startFrame");
constexpr QLatin1StringView kEndFrameKey("endFrame");
constexpr QLatin1StringView kFrameCountKey("frameCount");
constexpr QLatin1StringView kFrameURLsKey("frameURLs");
constexpr QLatin1StringView kImageSequenceDescriptorFrameRateKey("frameRate");
constexpr QLatin1StringView kMissingFramePolicyKey("missingFramePolicy");
constexpr QLatin1StringView kAlphaModeKey("alphaMode");
constexpr QLatin1StringView kColorSpaceKey("colorSpace");
constexpr QLatin1StringView kImageSequenceDescriptorWidthKey("width");
constexpr QLatin1StringView kImageSequenceDescriptorHeightKey("height");
constexpr QLatin1StringView kMissingFramesKey("missingFrames");
constexpr QLatin1StringView kPixelFormatKey("pixelFormat");

const QString& defaultColorSpace()
{
    static const QString text = QStringLiteral("sRGB");
    return text;
}

}  // namespace

// ---- enumerations ------------------------------------------------------------------

QString toString(MissingFramePolicy policy) { return kPolicyTexts.toText(policy); }
std::optional<MissingFramePolicy> fromString(QStringView raw, MissingFramePolicy* /*tag*/)
{
    return kPolicyTexts.fromText(raw);
}
QString displayName(MissingFramePolicy policy)
{
    return QString::fromUtf16(textOf(kPolicyTexts, policy).displayName);
}
size_t qHash(MissingFramePolicy policy, size_t seed) noexcept
{
    return ::qHash(kPolicyTexts.textView(policy), seed);
}
MissingFramePolicy readMissingFramePolicy(const QJsonValue& value) { return readTolerant(kPolicyTexts, value); }

QString toString(SequenceAlphaMode mode) { return kAlphaTexts.toText(mode); }
std::optional<SequenceAlphaMode> fromString(QStringView raw, SequenceAlphaMode* /*tag*/)
{
    return kAlphaTexts.fromText(raw);
}
QString displayName(SequenceAlphaMode mode) { return QString::fromUtf16(textOf(kAlphaTexts, mode).displayName); }
size_t qHash(SequenceAlphaMode mode, size_t seed) noexcept
{
    return ::qHash(kAlphaTexts.textView(mode), seed);
}
SequenceAlphaMode readSequenceAlphaMode(const QJsonValue& value) { return readTolerant(kAlphaTexts, value); }

QString toString(SequencePixelFormat format) { return kPixelFormatTexts.toText(format); }
std::optional<SequencePixelFormat> fromString(QStringView raw, SequencePixelFormat* /*tag*/)
{
    return kPixelFormatTexts.fromText(raw);
}
QString displayName(SequencePixelFormat format)
{
    return QString::fromUtf16(textOf(kPixelFormatTexts, format).displayName);
}
size_t qHash(SequencePixelFormat format, size_t seed) noexcept
{
    return ::qHash(kPixelFormatTexts.textView(format), seed);
}
SequencePixelFormat readSequencePixelFormat(const QJsonValue& value)
{
    return readTolerant(kPixelFormatTexts, value);
}

// ---- descriptor ---------------------------------------------------------------------

ImageSequenceDescriptor::ImageSequenceDescriptor() = default;
ImageSequenceDescriptor::ImageSequenceDescriptor(const ImageSequenceDescriptor&) = default;
ImageSequenceDescriptor::ImageSequenceDescriptor(ImageSequenceDescriptor&&) noexcept = default;
ImageSequenceDescriptor& ImageSequenceDescriptor::operator=(const ImageSequenceDescriptor&) = default;
ImageSequenceDescriptor& ImageSequenceDescriptor::operator=(ImageSequenceDescriptor&&) noexcept = default;
ImageSequenceDescriptor::~ImageSequenceDescriptor() = default;

ImageSequenceDescriptor::ImageSequenceDescriptor(QString pattern_, QUrl directoryURL_, QString fileExtension_,
                                                 qint64 digitPadding_, qint64 startFrame_, qint64 endFrame_,
                                                 qint64 frameCount_, std::vector<QUrl> frameURLs_,
                                                 double frameRate_, MissingFramePolicy missingFramePolicy_,
                                                 SequenceAlphaMode alphaMode_, QString colorSpace_,
                                                 std::optional<qint64> width_, std::optional<qint64> height_,
                                                 std::vector<qint64> missingFrames_,
                                                 SequencePixelFormat pixelFormat_)
    : pattern(std::move(pattern_)),
      directoryURL(std::move(directoryURL_)),
      fileExtension(fileExtension_.toLower()),
      digitPadding(digitPadding_),
      startFrame(startFrame_),
      endFrame(endFrame_),
      frameCount(frameCount_),
      frameURLs(std::move(frameURLs_)),
      frameRate(frameRate_ > 0.0 ? frameRate_ : kDefaultFrameRate),
      missingFramePolicy(missingFramePolicy_),
      alphaMode(alphaMode_),
      colorSpace(std::move(colorSpace_)),
      width(width_),
      height(height_),
      missingFrames(std::move(missingFrames_)),
      pixelFormat(pixelFormat_)
{
}

qint64 ImageSequenceDescriptor::frameIndex(double seconds) const
{
    if (frameCount < 1 || !(frameRate > 0.0))
        return 0;
    const double time = seconds >= 0.0 ? seconds : 0.0;  // NaN fails the test too
    const double position = time * frameRate;
    const qint64 last = frameCount - 1;
    // Also catches an infinite position, which has no integer value.
    if (!(position < static_cast<double>(frameCount)))
        return last;
    return std::min(static_cast<qint64>(position), last);
}

qint64 ImageSequenceDescriptor::frameNumber(double seconds) const
{
    qint64 number = 0;
    if (__builtin_add_overflow(startFrame, frameIndex(seconds), &number))
        return std::numeric_limits<qint64>::max();  // the index is never negative
    return number;
}

std::optional<QUrl> ImageSequenceDescriptor::frameURL(qint64 index) const
{
    if (index < 0 || index >= frameCount)
        return std::nullopt;
    const auto listed = static_cast<size_t>(index) < frameURLs.size()
                            ? std::optional<QUrl>(frameURLs[static_cast<size_t>(index)])
                            : std::nullopt;
    qint64 wanted = 0;
    // A number beyond the 64-bit range can be in no list and no file name.
    if (__builtin_add_overflow(startFrame, index, &wanted))
        return listed;
    if (!missingFrames.empty()) {
        if (std::find(missingFrames.begin(), missingFrames.end(), wanted) != missingFrames.end())
            return std::nullopt;
    } else if (listed) {
        return listed;
    }
    for (const QUrl& url : frameURLs) {
        const auto parsed = FrameFilename::parse(FrameFilename::nameOf(url));
        if (parsed && parsed->frameNumber == wanted)
            return url;
    }
    return listed;
}

QString ImageSequenceDescriptor::summary() const
{
    const bool whole = std::isfinite(frameRate) && std::trunc(frameRate) == frameRate;
    return QString::number(frameCount) + QStringLiteral(" frames (")
           + QString::asprintf(whole ? "%.0f" : "%.2f", frameRate) + QStringLiteral(" fps)");
}

Result<ImageSequenceDescriptor> ImageSequenceDescriptor::fromJson(const QJsonValue& value)
{
    auto object = json::expectObject(value);
    if (!object)
        return object.failure();
    json::ObjectReader reader(*object);
    ImageSequenceDescriptor d;
    // Read in this order: the first failure ends the reading.
    d.pattern = reader.required<QString>(kPatternKey);
    d.directoryURL = reader.required<QUrl>(kDirectoryURLKey);
    d.fileExtension = reader.required<QString>(kFileExtensionKey);
    d.digitPadding = reader.required<qint64>(kDigitPaddingKey);
    d.startFrame = reader.required<qint64>(kStartFrameKey);
    d.endFrame = reader.required<qint64>(kEndFrameKey);
    d.frameCount = reader.required<qint64>(kFrameCountKey);
    d.frameURLs = reader.required<std::vector<QUrl>>(kFrameURLsKey);
    d.missingFrames = reader.value<std::vector<qint64>>(kMissingFramesKey, {});
    d.frameRate = reader.required<double>(kImageSequenceDescriptorFrameRateKey);
    d.missingFramePolicy = readMissingFramePolicy(object->value(kMissingFramePolicyKey));
    d.alphaMode = readSequenceAlphaMode(object->value(kAlphaModeKey));
    const QJsonValue colorSpace = object->value(kColorSpaceKey);
    d.colorSpace = colorSpace.isString() ? colorSpace.toString() : defaultColorSpace();
    d.width = reader.optional<qint64>(kImageSequenceDescriptorWidthKey);
    d.height = reader.optional<qint64>(kImageSequenceDescriptorHeightKey);
    d.pixelFormat = readSequencePixelFormat(object->value(kPixelFormatKey));
    if (!reader.ok())
        return reader.failure();
    return d;
}

Result<QJsonValue> ImageSequenceDescriptor::toJson() const
{
    json::ObjectWriter writer;
    writer.put(kPatternKey, pattern);
    writer.put(kDirectoryURLKey, directoryURL);
    writer.put(kFileExtensionKey, fileExtension);
    writer.put(kDigitPaddingKey, digitPadding);
    writer.put(kStartFrameKey, startFrame);
    writer.put(kEndFrameKey, endFrame);
    writer.put(kFrameCountKey, frameCount);
    writer.put(kFrameURLsKey, frameURLs);
    writer.put(kImageSequenceDescriptorFrameRateKey, frameRate);
    writer.put(kMissingFramePolicyKey, missingFramePolicy);
    writer.put(kAlphaModeKey, alphaMode);
    writer.put(kColorSpaceKey, colorSpace);
    writer.putOptional(kImageSequenceDescriptorWidthKey, width);
    writer.putOptional(kImageSequenceDescriptorHeightKey, height);
    writer.put(kMissingFramesKey, missingFrames);
    writer.put(kPixelFormatKey, pixelFormat);
    return writer.finish();
}

size_t qHash(const ImageSequenceDescriptor& d, size_t seed) noexcept
{
    seed = qHashMulti(seed, d.pattern, d.directoryURL, d.fileExtension, d.digitPadding, d.startFrame, d.endFrame,
                      d.frameCount);
    seed = qHashRange(d.frameURLs.begin(), d.frameURLs.end(), seed);
    seed = qHashMulti(seed, d.frameRate == 0.0 ? 0.0 : d.frameRate, d.missingFramePolicy, d.alphaMode, d.colorSpace,
                      d.width.has_value(), d.width.value_or(0), d.height.has_value(), d.height.value_or(0));
    seed = qHashRange(d.missingFrames.begin(), d.missingFrames.end(), seed);
    return qHashMulti(seed, d.pixelFormat);
}

}  // namespace tv::model
