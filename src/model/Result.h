#pragma once
// Result<T>: a value or a failure. Failures are values in this code base.
// A failure carries a reason and, for decoded documents, the key path of the
// value that failed ("items[3].audioChannelMatrix.inputCount"); error()
// gives both as one text. Result<T, E> carries a typed error instead (a
// decoder's struct with a code and the text shown to users), which error()
// returns as it is. Any thread.

#include <QString>
#include <QStringView>

#include <cassert>
#include <concepts>
#include <optional>
#include <utility>

namespace tv::model {

struct Failure {
    QString reason;
    QString path;  // empty at the level where the failure arose

    // The same failure seen from the object that holds `key`.
    [[nodiscard]] Failure under(QStringView key) const;
    // The same failure seen from the list that holds it at `index`.
    [[nodiscard]] Failure underIndex(qsizetype index) const;
    [[nodiscard]] QString text() const { return path.isEmpty() ? reason : path + QStringLiteral(": ") + reason; }
};

[[nodiscard]] inline Failure fail(QString reason) { return Failure{std::move(reason), {}}; }

inline Failure Failure::under(QStringView key) const
{
    Failure nested{reason, key.toString()};
    if (!path.isEmpty())
        nested.path += (path.startsWith(u'[') ? QString() : QStringLiteral(".")) + path;
    return nested;
}

inline Failure Failure::underIndex(qsizetype index) const
{
    Failure nested{reason, QStringLiteral("[%1]").arg(index)};
    if (!path.isEmpty())
        nested.path += (path.startsWith(u'[') ? QString() : QStringLiteral(".")) + path;
    return nested;
}

template <typename T, typename E = Failure>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
    Result(E failure) : failure_(std::move(failure)) {}  // NOLINT(google-explicit-constructor)

    explicit operator bool() const { return value_.has_value(); }
    [[nodiscard]] bool ok() const { return value_.has_value(); }

    T& operator*() & { assert(value_); return *value_; }
    const T& operator*() const& { assert(value_); return *value_; }
    T&& operator*() && { assert(value_); return std::move(*value_); }
    T* operator->() { assert(value_); return &*value_; }
    const T* operator->() const { assert(value_); return &*value_; }

    // Meaningful only when !ok().
    [[nodiscard]] QString error() const
        requires std::same_as<E, Failure>
    {
        return failure_.text();
    }
    [[nodiscard]] const E& error() const
        requires(!std::same_as<E, Failure>)
    {
        return failure_;
    }
    [[nodiscard]] const E& failure() const { return failure_; }
    [[nodiscard]] T valueOr(T fallback) const& { return value_ ? *value_ : std::move(fallback); }

private:
    std::optional<T> value_;
    E failure_;
};

template <>
class [[nodiscard]] Result<void, Failure> {
public:
    Result() = default;
    Result(Failure failure) : failed_(true), failure_(std::move(failure)) {}  // NOLINT(google-explicit-constructor)

    explicit operator bool() const { return !failed_; }
    [[nodiscard]] bool ok() const { return !failed_; }
    [[nodiscard]] QString error() const { return failure_.text(); }
    [[nodiscard]] const Failure& failure() const { return failure_; }

private:
    bool failed_ = false;
    Failure failure_;
};

}  // namespace tv::model
