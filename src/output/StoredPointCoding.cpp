/*
 * Reads and writes a stored 2-D point as JSON. Reading tries the strict two-number array first. If
 * that fails, it records why and tries migrating an object with x/y (or X/Y) members or an array
 * of numbers and booleans, and otherwise keeps the fallback. It returns the point together with
 * the log messages of each step. Writing refuses non-finite coordinates and emits a compact
 * two-element array; every message carries one shared prefix.
 */
#include "output/StoredPointCoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>

#include <cmath>

namespace tv::output {

namespace {

const QString kPrefix = QStringLiteral("[OutputRoutingManager] ");

// The strict form: an array whose first two elements are numbers (more
// elements are ignored, as the writer of older releases did).
std::optional<QPointF> decodePoint(const QJsonDocument& document, QString& why)
{
    if (!document.isArray()) {
        why = QStringLiteral("expected an array of two numbers");
        return std::nullopt;
    }
    const QJsonArray array = document.array();
    if (array.size() < 2) {
        why = QStringLiteral("expected two numbers, found %1 values").arg(array.size());
        return std::nullopt;
    }
    if (!array[0].isDouble() || !array[1].isDouble()) {
        why = QStringLiteral("expected numbers");
        return std::nullopt;
    }
    return QPointF(array[0].toDouble(), array[1].toDouble());
}

// Numbers, and booleans as 1 and 0.
std::optional<double> looseNumber(const QJsonValue& value)
{
    // Strings, null, arrays and objects are refused. True counts as 1, so {"x": true, "y": 2}
    // migrates to (1, 2).
    if (value.isDouble())
        return value.toDouble();
    if (value.isBool())
        return value.toBool() ? 1.0 : 0.0;
    return std::nullopt;
}

// The lower-case member wins; the upper-case one is read only when the lower-case one is absent or
// neither number nor boolean. Example: {"x": "a", "X": 3} gives 3.
std::optional<double> memberEither(const QJsonObject& object, const QString& lower, const QString& upper)
{
    if (const std::optional<double> value = looseNumber(object.value(lower)))
        return value;
    return looseNumber(object.value(upper));
}

// Every element must be a number or boolean, even those past the second, so [1, 2, "z"] fails
// while [true, 4] migrates to (1, 4).
std::optional<QPointF> migrateArray(const QJsonArray& array)
{
    if (array.size() < 2)
        return std::nullopt;
    QList<double> numbers;
    for (const QJsonValue& element : array) {
        const std::optional<double> number = looseNumber(element);
        if (!number)
            return std::nullopt;
        numbers.append(*number);
    }
    return QPointF(numbers[0], numbers[1]);
}

QString coordinateText(double value)
{
    // Shortest round-trip text; a finite value with no point or exponent gains ".0", so 3 prints
    // "3.0", 2.5 stays "2.5" and 1e+20 is left as is.
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

}  // namespace

QString pointDescription(QPointF point)
{
    return u'(' + coordinateText(point.x()) + QStringLiteral(", ") + coordinateText(point.y()) + u')';
}

StoredPointReading readStoredPoint(const QString& key, const std::optional<QByteArray>& data, QPointF fallback)
{
    // Absent data yields the fallback with no messages at all.
    if (!data)
        return StoredPointReading{fallback, {}};
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*data, &parseError);
    // A parse error's text becomes the reason and decodePoint is skipped; a document that parses
    // but has the wrong shape gets its reason from decodePoint.
    QString why = parseError.error == QJsonParseError::NoError ? QString() : parseError.errorString();
    if (why.isEmpty()) {
        if (const std::optional<QPointF> point = decodePoint(document, why))
            return StoredPointReading{*point, {}};
    }
    StoredPointReading reading{fallback, {}};
    reading.messages.append(kPrefix + QStringLiteral("Error decoding ") + key + QStringLiteral(": ") + why
                            + QStringLiteral(". Attempting migration..."));
    // After a parse error the document is neither object nor array, so reading goes straight to
    // the "Could not migrate" message.
    if (document.isObject()) {
        const QJsonObject object = document.object();
        const std::optional<double> x = memberEither(object, QStringLiteral("x"), QStringLiteral("X"));
        const std::optional<double> y = memberEither(object, QStringLiteral("y"), QStringLiteral("Y"));
        if (x && y) {
            reading.point = QPointF(*x, *y);
            reading.messages.append(kPrefix + QStringLiteral("Successfully migrated ") + key
                                    + QStringLiteral(" from dictionary schema."));
            return reading;
        }
    } else if (document.isArray()) {
        if (const std::optional<QPointF> point = migrateArray(document.array())) {
            reading.point = *point;
            reading.messages.append(kPrefix + QStringLiteral("Successfully migrated ") + key
                                    + QStringLiteral(" from array schema."));
            return reading;
        }
    }
    reading.messages.append(kPrefix + QStringLiteral("Could not migrate ") + key
                            + QStringLiteral(". Falling back to default ") + pointDescription(fallback)
                            + u'.');
    return reading;
}

model::Result<QByteArray> encodeStoredPoint(const QString& key, QPointF point)
{
    // NaN or infinity fails here with the point in the message; otherwise (1, 2.5) encodes as
    // [1,2.5].
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
        return model::fail(kPrefix + QStringLiteral("Error encoding ") + key
                           + QStringLiteral(" to UserDefaults: the point ") + pointDescription(point)
                           + QStringLiteral(" is not finite"));
    return QJsonDocument(QJsonArray{point.x(), point.y()}).toJson(QJsonDocument::Compact);
}

}  // namespace tv::output
