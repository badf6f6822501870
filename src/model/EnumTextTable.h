#pragma once
// EnumTextTable: an enumeration's stored texts as one table of rows, each
// naming its case and its text, from which toString/fromString are read.
// Rows may carry more columns (titles, icon names, colours) beside `value`
// and `text`. Constant data; any thread.

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

namespace tv::model {

// The plain row: a case and its stored text.
template <typename E>
struct EnumText {
    E value;
    const char16_t* text;
};

template <typename Row, std::size_t N>
class EnumTextTable {
public:
    using Enum = decltype(Row::value);

    constexpr explicit EnumTextTable(const Row (&rows)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            rows_[i] = rows[i];
    }

    // The row of `value`, or null when the table has none. Tables listed in
    // the enumeration's order find their row at its index at once.
    [[nodiscard]] constexpr const Row* find(Enum value) const
    {
        const auto index = static_cast<std::size_t>(value);
        if (index < N && rows_[index].value == value)
            return &rows_[index];
        for (const Row& row : rows_) {
            if (row.value == value)
                return &row;
        }
        return nullptr;
    }

    // The stored text of `value`; empty for a case the table lacks.
    [[nodiscard]] QString toText(Enum value) const
    {
        const Row* row = find(value);
        return row ? QString::fromUtf16(row->text) : QString();
    }
    // The same text without a copy (hashing, comparing).
    [[nodiscard]] QStringView textView(Enum value) const
    {
        const Row* row = find(value);
        return row ? QStringView(row->text) : QStringView();
    }

    // The case whose stored text is exactly `text` (case-sensitive).
    [[nodiscard]] std::optional<Enum> fromText(QStringView text) const
    {
        for (const Row& row : rows_) {
            if (text == QStringView(row.text))
                return row.value;
        }
        return std::nullopt;
    }

    // True when row i names case i: checked at compile time by tables that
    // other code reads by index.
    [[nodiscard]] constexpr bool listsEveryCaseInOrder() const
    {
        for (std::size_t i = 0; i < N; ++i) {
            if (rows_[i].value != static_cast<Enum>(i))
                return false;
        }
        return true;
    }

    [[nodiscard]] constexpr const std::array<Row, N>& rows() const { return rows_; }

private:
    std::array<Row, N> rows_{};
};

// Deduces the row count: `constexpr auto kTexts = enumTextTable<EnumText<X>>({{X::a, u"a"}, ...});`
template <typename Row, std::size_t N>
[[nodiscard]] constexpr EnumTextTable<Row, N> enumTextTable(const Row (&rows)[N])
{
    return EnumTextTable<Row, N>(rows);
}

}  // namespace tv::model
