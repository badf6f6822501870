#include "model/JsonCoding.h"

#include <QVariant>

namespace tv::model::json {

namespace {

// Largest integer a double holds exactly.
constexpr double kExactDoubleLimit = 9007199254740992.0;  // 2^53

}  // namespace

QString typeName(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("Boolean");
    case QJsonValue::Double: return QStringLiteral("number");
    case QJsonValue::String: return QStringLiteral("string");
    case QJsonValue::Array: return QStringLiteral("array");
    case QJsonValue::Object: return QStringLiteral("object");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("nothing");
}

Failure typeMismatch(const char* expected, const QJsonValue& found)
{
    return fail(QStringLiteral("expected %1 but found %2").arg(QLatin1StringView(expected), typeName(found)));
}

Failure missingKey() { return fail(QStringLiteral("required key is missing or null")); }

Failure invalidValue(const QString& text, const char* typeName)
{
    return fail(QStringLiteral("\"%1\" is not a valid %2").arg(text, QLatin1StringView(typeName)));
}

Failure nonFinite() { return fail(QStringLiteral("cannot encode a non-finite number")); }

Result<qint64> decodeInteger(const QJsonValue& value, qint64 min, qint64 max)
{
    if (!value.isDouble())
        return typeMismatch("integer", value);
    // Integers in the text stay integers in Qt's tree, exact beyond 2^53;
    // a double that large cannot be trusted to be the integer that was meant.
    const double d = value.toDouble();
    qint64 integer = 0;
    if (std::fabs(d) < kExactDoubleLimit) {
        if (std::trunc(d) != d)
            return fail(QStringLiteral("expected an integer but found %1").arg(d, 0, 'g', 17));
        integer = static_cast<qint64>(d);
    } else {
        const QVariant exact = value.toVariant();
        if (exact.typeId() != QMetaType::LongLong)
            return fail(QStringLiteral("number %1 is not an exact integer").arg(d, 0, 'g', 17));
        integer = exact.toLongLong();
    }
    if (integer < min || integer > max)
        return fail(QStringLiteral("integer %1 is outside %2...%3").arg(integer).arg(min).arg(max));
    return integer;
}

Result<quint64> decodeUnsigned64(const QJsonValue& value)
{
    // Qt parses integers up to 2^63 - 1 exactly; larger ones become doubles,
    // which cannot hold them exactly and are refused above 2^53.
    auto r = decodeInteger(value, 0, std::numeric_limits<qint64>::max());
    if (!r)
        return r.failure();
    return static_cast<quint64>(*r);
}

Result<QJsonValue> Coding<quint64>::encode(quint64 i)
{
    if (i > static_cast<quint64>(std::numeric_limits<qint64>::max()))
        return fail(QStringLiteral("integer %1 is too large to encode").arg(i));
    return QJsonValue(static_cast<qint64>(i));
}

Result<float> Coding<float>::decode(const QJsonValue& v)
{
    if (!v.isDouble())
        return typeMismatch("number", v);
    // A number beyond float range would become infinity, which could then
    // never be written back.
    const double d = v.toDouble();
    if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
        return fail(QStringLiteral("number %1 is out of range for a 32-bit float").arg(d, 0, 'g', 17));
    return static_cast<float>(d);
}

QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

std::optional<QUuid> parseUuid(QStringView text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != u'-' : !std::isxdigit(static_cast<unsigned char>(c.toLatin1())) || c.unicode() > 0x7f)
            return std::nullopt;
    }
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != u"00000000-0000-0000-0000-000000000000")
        return std::nullopt;
    return id;
}

Result<QUuid> Coding<QUuid>::decode(const QJsonValue& v)
{
    if (!v.isString())
        return typeMismatch("UUID string", v);
    const QString text = v.toString();
    if (auto id = parseUuid(text))
        return *id;
    return fail(QStringLiteral("\"%1\" is not a valid UUID").arg(text));
}

Result<QByteArray> Coding<QByteArray>::decode(const QJsonValue& v)
{
    if (!v.isString())
        return typeMismatch("Base64 string", v);
    const QByteArray text = v.toString().toLatin1();
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return fail(QStringLiteral("data is not valid Base64"));
    return std::move(*decoded);
}

Result<QUrl> Coding<QUrl>::decode(const QJsonValue& v)
{
    if (!v.isString())
        return typeMismatch("URL string", v);
    const QString text = v.toString();
    // An empty URL (a cue without media) encodes as "" and must read back.
    if (text.isEmpty())
        return QUrl();
    const QUrl parsed(text, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.isEmpty())
        return fail(QStringLiteral("\"%1\" is not a valid URL").arg(text));
    // A query or fragment is taken in the form we write, so the URL equals
    // itself after a save and load (a raw '#' inside a fragment comes back
    // as "%23"). Paths need no such care, and most URLs are plain paths.
    if (!text.contains(u'#') && !text.contains(u'?'))
        return parsed;
    return QUrl(parsed.toString(QUrl::FullyEncoded), QUrl::StrictMode);
}

Result<QJsonValue> Coding<QUrl>::encode(const QUrl& url)
{
    return QJsonValue(QString::fromUtf8(url.toEncoded(QUrl::FullyEncoded)));
}

Result<QJsonObject> expectObject(const QJsonValue& value)
{
    if (!value.isObject())
        return typeMismatch("object", value);
    return value.toObject();
}

}  // namespace tv::model::json
