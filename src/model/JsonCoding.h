#pragma once
// The JSON coding rules shared by every persisted value:
// - Coding<T>::decode / encode for scalars, identifiers, dates, bytes, file
//   URLs, lists and every model type with static fromJson / member toJson;
// - ObjectReader, which reads keys under one of the decoding regimes
//   (required, tolerant with a default, optional) and keeps the first
//   failure with its key path;
// - ObjectWriter, which writes keys and refuses non-finite numbers.
// Null always counts as absent; unknown keys are ignored by construction.
// Any thread; no shared state.

#include "model/ReferenceDate.h"
#include "model/Result.h"
#include "model/SharedVector.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

namespace tv::model::json {

// ---- reasons ---------------------------------------------------------------

[[nodiscard]] QString typeName(const QJsonValue& value);
[[nodiscard]] Failure typeMismatch(const char* expected, const QJsonValue& found);
[[nodiscard]] Failure missingKey();
[[nodiscard]] Failure invalidValue(const QString& text, const char* typeName);
[[nodiscard]] Failure nonFinite();

// ---- scalar decoding --------------------------------------------------------

// A JSON number that is integral and within [min, max]. Doubles with a
// fraction fail; integers beyond 2^53 are taken exactly when the text held
// them as integers.
[[nodiscard]] Result<qint64> decodeInteger(const QJsonValue& value, qint64 min, qint64 max);
[[nodiscard]] Result<quint64> decodeUnsigned64(const QJsonValue& value);

// Text form of identifiers: upper-case, 36 characters, no braces.
[[nodiscard]] QString uuidText(const QUuid& id);
// Canonical 36-character text in either case.
[[nodiscard]] std::optional<QUuid> parseUuid(QStringView text);

// ---- Coding<T> -----------------------------------------------------------

template <typename T>
struct Coding;

template <typename T>
concept ModelCodable = requires(const QJsonValue& v, const T& t) {
    { T::fromJson(v) } -> std::same_as<Result<T>>;
    { t.toJson() } -> std::same_as<Result<QJsonValue>>;
};

// Enumerations stored by name provide, next to the type:
//   QString toString(E);  std::optional<E> fromString(QStringView, E* /*tag*/);
// and name themselves with enumTypeName(E*).
template <typename E>
concept NamedEnum = std::is_enum_v<E> && requires(E e, QStringView s) {
    { toString(e) } -> std::convertible_to<QString>;
    { fromString(s, static_cast<E*>(nullptr)) } -> std::same_as<std::optional<E>>;
    { enumTypeName(static_cast<E*>(nullptr)) } -> std::convertible_to<const char*>;
};

template <ModelCodable T>
struct Coding<T> {
    static Result<T> decode(const QJsonValue& v) { return T::fromJson(v); }
    static Result<QJsonValue> encode(const T& t) { return t.toJson(); }
};

template <NamedEnum E>
struct Coding<E> {
    static Result<E> decode(const QJsonValue& v)
    {
        if (!v.isString())
            return typeMismatch("string", v);
        const QString text = v.toString();
        if (auto e = fromString(text, static_cast<E*>(nullptr)))
            return *e;
        return invalidValue(text, enumTypeName(static_cast<E*>(nullptr)));
    }
    static Result<QJsonValue> encode(const E& e) { return QJsonValue(toString(e)); }
};

template <>
struct Coding<bool> {
    static Result<bool> decode(const QJsonValue& v)
    {
        if (!v.isBool())
            return typeMismatch("Boolean", v);
        return v.toBool();
    }
    static Result<QJsonValue> encode(bool b) { return QJsonValue(b); }
};

template <typename I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && sizeof(I) <= 8
             && !(std::is_unsigned_v<I> && sizeof(I) == 8))
struct Coding<I> {
    static Result<I> decode(const QJsonValue& v)
    {
        auto r = decodeInteger(v, static_cast<qint64>(std::numeric_limits<I>::min()),
                               static_cast<qint64>(std::numeric_limits<I>::max()));
        if (!r)
            return r.failure();
        return static_cast<I>(*r);
    }
    static Result<QJsonValue> encode(I i) { return QJsonValue(static_cast<qint64>(i)); }
};

template <>
struct Coding<quint64> {
    static Result<quint64> decode(const QJsonValue& v) { return decodeUnsigned64(v); }
    static Result<QJsonValue> encode(quint64 i);
};

template <>
struct Coding<double> {
    static Result<double> decode(const QJsonValue& v)
    {
        if (!v.isDouble())
            return typeMismatch("number", v);
        return v.toDouble();
    }
    static Result<QJsonValue> encode(double d)
    {
        if (!std::isfinite(d))
            return nonFinite();
        return QJsonValue(d);
    }
};

template <>
struct Coding<float> {
    static Result<float> decode(const QJsonValue& v);
    static Result<QJsonValue> encode(float f)
    {
        if (!std::isfinite(f))
            return nonFinite();
        return QJsonValue(static_cast<double>(f));
    }
};

template <>
struct Coding<QString> {
    static Result<QString> decode(const QJsonValue& v)
    {
        if (!v.isString())
            return typeMismatch("string", v);
        return v.toString();
    }
    static Result<QJsonValue> encode(const QString& s) { return QJsonValue(s); }
};

template <>
struct Coding<QUuid> {
    static Result<QUuid> decode(const QJsonValue& v);
    static Result<QJsonValue> encode(const QUuid& id) { return QJsonValue(uuidText(id)); }
};

// Bytes as standard Base64 text.
template <>
struct Coding<QByteArray> {
    static Result<QByteArray> decode(const QJsonValue& v);
    static Result<QJsonValue> encode(const QByteArray& bytes) { return QJsonValue(QString::fromLatin1(bytes.toBase64())); }
};

// URLs as absolute, percent-encoded text ("file:///path/with%20space").
template <>
struct Coding<QUrl> {
    static Result<QUrl> decode(const QJsonValue& v);
    static Result<QJsonValue> encode(const QUrl& url);
};

// Dates as seconds since 2001-01-01 UTC.
template <>
struct Coding<ReferenceDate> {
    static Result<ReferenceDate> decode(const QJsonValue& v)
    {
        if (!v.isDouble())
            return typeMismatch("number", v);
        return ReferenceDate{v.toDouble()};
    }
    static Result<QJsonValue> encode(const ReferenceDate& d) { return Coding<double>::encode(d.secondsSinceReference); }
};

// An array of the elements of `list`, in order; a failure names the index.
template <typename T, typename List>
Result<QJsonValue> encodeElements(const List& list)
{
    QJsonArray array;
    qsizetype index = 0;
    for (const T& item : list) {
        auto element = Coding<T>::encode(item);
        if (!element)
            return element.failure().underIndex(index);
        array.append(*element);
        ++index;
    }
    return QJsonValue(array);
}

template <typename T>
struct Coding<std::vector<T>> {
    static Result<std::vector<T>> decode(const QJsonValue& v)
    {
        if (!v.isArray())
            return typeMismatch("array", v);
        const QJsonArray array = v.toArray();
        std::vector<T> out;
        out.reserve(static_cast<size_t>(array.size()));
        for (qsizetype i = 0; i < array.size(); ++i) {
            auto element = Coding<T>::decode(array.at(i));
            if (!element)
                return element.failure().underIndex(i);
            out.push_back(std::move(*element));
        }
        return out;
    }
    static Result<QJsonValue> encode(const std::vector<T>& list) { return encodeElements<T>(list); }
};

// Written and read as a plain list; nothing of the sharing is stored.
template <typename T>
struct Coding<SharedVector<T>> {
    static Result<SharedVector<T>> decode(const QJsonValue& v)
    {
        auto list = Coding<std::vector<T>>::decode(v);
        if (!list)
            return list.failure();
        return SharedVector<T>(std::move(*list));
    }
    static Result<QJsonValue> encode(const SharedVector<T>& list) { return encodeElements<T>(list); }
};

template <typename T>
concept Codable = requires(const QJsonValue& v, const T& t) {
    { Coding<T>::decode(v) } -> std::same_as<Result<T>>;
    { Coding<T>::encode(t) } -> std::same_as<Result<QJsonValue>>;
};

template <Codable T>
[[nodiscard]] Result<T> decode(const QJsonValue& v) { return Coding<T>::decode(v); }
template <Codable T>
[[nodiscard]] Result<QJsonValue> encode(const T& t) { return Coding<T>::encode(t); }

// Checks that a value is an object, for fromJson of record types.
[[nodiscard]] Result<QJsonObject> expectObject(const QJsonValue& value);

[[nodiscard]] inline bool isAbsent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

// ---- ObjectReader ------------------------------------------------------------

// Reads the keys of one JSON object. Every read after the first failure is
// skipped and returns a default-made value; check ok() (or failure()) at the
// end. Keys are Latin-1 literals: QLatin1StringView("name") or u"name"_s.
class ObjectReader {
public:
    explicit ObjectReader(const QJsonObject& object) : object_(object) {}

    // Present and not null.
    [[nodiscard]] bool has(QLatin1StringView key) const { return !isAbsent(object_.value(key)); }
    [[nodiscard]] QJsonValue raw(QLatin1StringView key) const { return object_.value(key); }
    [[nodiscard]] const QJsonObject& object() const { return object_; }

    // Must be present and not null.
    template <Codable T>
    T required(QLatin1StringView key)
    {
        if (failed_)
            return T{};
        const QJsonValue v = object_.value(key);
        if (isAbsent(v)) {
            failAt(key, missingKey());
            return T{};
        }
        return take<T>(key, v, T{});
    }

    // Absent or null gives `fallback`; a present value must decode.
    template <Codable T>
    T value(QLatin1StringView key, T fallback)
    {
        if (failed_)
            return fallback;
        const QJsonValue v = object_.value(key);
        if (isAbsent(v))
            return fallback;
        return take<T>(key, v, std::move(fallback));
    }

    // Absent or null stays absent; a present value must decode.
    template <Codable T>
    std::optional<T> optional(QLatin1StringView key)
    {
        if (failed_)
            return std::nullopt;
        const QJsonValue v = object_.value(key);
        if (isAbsent(v))
            return std::nullopt;
        auto r = Coding<T>::decode(v);
        if (!r) {
            failAt(key, r.failure());
            return std::nullopt;
        }
        return std::move(*r);
    }

    void failAt(QLatin1StringView key, const Failure& inner)
    {
        if (failed_)
            return;
        failed_ = true;
        failure_ = inner.under(QString(key));
    }
    void failAt(QLatin1StringView key, const QString& reason) { failAt(key, fail(reason)); }

    [[nodiscard]] bool ok() const { return !failed_; }
    [[nodiscard]] const Failure& failure() const { return failure_; }

private:
    template <Codable T>
    T take(QLatin1StringView key, const QJsonValue& v, T fallback)
    {
        auto r = Coding<T>::decode(v);
        if (!r) {
            failAt(key, r.failure());
            return fallback;
        }
        return std::move(*r);
    }

    QJsonObject object_;
    bool failed_ = false;
    Failure failure_;
};

// ---- ObjectWriter ------------------------------------------------------------

// Builds one JSON object. The first failure (a non-finite number, a nested
// value that cannot be encoded) is kept with its key path; later writes are
// skipped.
class ObjectWriter {
public:
    template <Codable T>
    void put(QLatin1StringView key, const T& value)
    {
        if (failed_)
            return;
        auto r = Coding<T>::encode(value);
        if (!r) {
            failAt(key, r.failure());
            return;
        }
        object_.insert(key, *r);
    }

    // Omitted when absent; never written as null.
    template <Codable T>
    void putOptional(QLatin1StringView key, const std::optional<T>& value)
    {
        if (value)
            put(key, *value);
    }

    void putRaw(QLatin1StringView key, const QJsonValue& value)
    {
        if (!failed_)
            object_.insert(key, value);
    }

    void failAt(QLatin1StringView key, const Failure& inner)
    {
        if (failed_)
            return;
        failed_ = true;
        failure_ = inner.under(QString(key));
    }

    [[nodiscard]] bool ok() const { return !failed_; }
    [[nodiscard]] const Failure& failure() const { return failure_; }
    [[nodiscard]] QJsonObject& object() { return object_; }

    // The finished object as a JSON value, or the first failure.
    [[nodiscard]] Result<QJsonValue> finish() const
    {
        if (failed_)
            return failure_;
        return QJsonValue(object_);
    }
    [[nodiscard]] Result<QJsonObject> finishObject() const
    {
        if (failed_)
            return failure_;
        return object_;
    }

private:
    QJsonObject object_;
    bool failed_ = false;
    Failure failure_;
};

}  // namespace tv::model::json
