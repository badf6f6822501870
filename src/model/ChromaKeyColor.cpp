/*
 * Codes a chroma key colour as an object with one case key and gives its display name. fromJson
 * first counts the case keys, then requires that key's value to be an object, and reads the three
 * components from it only for custom. toJson writes an empty object for green and blue, and the
 * components for custom.
 */
#include "model/ChromaKeyColor.h"

#include "model/JsonCoding.h"

#include <QJsonObject>
#include <QLatin1StringView>

namespace tv::model {

namespace {

constexpr QLatin1StringView kGreenKey("green");
constexpr QLatin1StringView kBlueKey("blue");
constexpr QLatin1StringView kCustomKey("custom");
constexpr QLatin1StringView kRedComponentKey("r");
constexpr QLatin1StringView kGreenComponentKey("g");
constexpr QLatin1StringView kBlueComponentKey("b");

// The coder's own text for a case object without exactly one case key.
const char* const kWrongCaseKeyCount = "Invalid number of keys found, expected one.";

}  // namespace

QString ChromaKeyColor::displayName() const
{
    switch (kind_) {
    case Kind::green: return QStringLiteral("Green");
    case Kind::blue: return QStringLiteral("Blue");
    case Kind::custom: return QStringLiteral("Custom");
    }
    return {};
}

Result<ChromaKeyColor> ChromaKeyColor::fromJson(const QJsonValue& value)
{
    auto object = json::expectObject(value);
    if (!object)
        return object.failure();
    // Null counts as absent here as everywhere else.
    const bool hasGreen = !json::isAbsent(object->value(kGreenKey));
    const bool hasBlue = !json::isAbsent(object->value(kBlueKey));
    const bool hasCustom = !json::isAbsent(object->value(kCustomKey));
    // Zero or several case keys both fail: {} and {"green": {}, "blue": {}} are rejected, and
    // {"green": null} counts as no key at all.
    if (int(hasGreen) + int(hasBlue) + int(hasCustom) != 1)
        return fail(QString::fromLatin1(kWrongCaseKeyCount));

    const QLatin1StringView key = hasGreen ? kGreenKey : hasBlue ? kBlueKey : kCustomKey;
    // Green and blue also need an object payload: {"green": 1} fails, with the failure placed
    // under "green".
    auto payload = json::expectObject(object->value(key));
    if (!payload)
        return payload.failure().under(QString(key));
    // Whatever a green or blue payload holds is ignored, and the standard components are used.
    if (hasGreen)
        return green();
    if (hasBlue)
        return blue();

    json::ObjectReader reader(*payload);
    const double r = reader.required<double>(kRedComponentKey);
    const double g = reader.required<double>(kGreenComponentKey);
    const double b = reader.required<double>(kBlueComponentKey);
    // A failed component read is reported under "custom", as the custom case's payload failed.
    if (!reader.ok())
        return reader.failure().under(QString(kCustomKey));
    return custom(r, g, b);
}

Result<QJsonValue> ChromaKeyColor::toJson() const
{
    json::ObjectWriter writer;
    switch (kind_) {
    case Kind::green: writer.putRaw(kGreenKey, QJsonObject()); break;
    case Kind::blue: writer.putRaw(kBlueKey, QJsonObject()); break;
    case Kind::custom: {
        json::ObjectWriter components;
        components.put(kRedComponentKey, r_);
        components.put(kGreenComponentKey, g_);
        components.put(kBlueComponentKey, b_);
        auto encoded = components.finish();
        // A component failure is recorded on the outer writer under "custom", so finish reports it
        // instead of writing a partial object.
        if (!encoded)
            writer.failAt(kCustomKey, encoded.failure());
        else
            writer.putRaw(kCustomKey, *encoded);
        break;
    }
    }
    return writer.finish();
}

}  // namespace tv::model
