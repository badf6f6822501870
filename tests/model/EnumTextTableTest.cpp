// The enumerations' text table: a case reads as its stored text and back,
// a text matches only exactly, a case the table lacks reads as empty text,
// and rows may carry further columns found by case.

#include "model/EnumTextTable.h"

#include <QHashFunctions>

#include <gtest/gtest.h>

#include <tuple>

namespace tv::model {
namespace {

enum class Shade { light, medium, dark, unlisted };

constexpr auto kShadeTexts = enumTextTable<EnumText<Shade>>({
    {Shade::light, u"light"},
    {Shade::medium, u"Medium Grey"},
    {Shade::dark, u"dark"},
});

// Listed out of the enumeration's order, with a further column.
struct ShadeRow {
    Shade value;
    const char16_t* text;
    int level;
};

constexpr auto kShuffledShades = enumTextTable<ShadeRow>({
    {Shade::dark, u"d", 3},
    {Shade::light, u"l", 1},
    {Shade::medium, u"m", 2},
});

TEST(EnumTextTableTest, EveryCaseReadsAsItsTextAndBack)
{
    for (const auto& row : kShadeTexts.rows()) {
        const QString text = kShadeTexts.toText(row.value);
        EXPECT_EQ(text, QString::fromUtf16(row.text));
        EXPECT_EQ(kShadeTexts.fromText(text), row.value);
    }
    EXPECT_EQ(kShadeTexts.toText(Shade::medium), QStringLiteral("Medium Grey"));
}

TEST(EnumTextTableTest, TextMatchesOnlyExactly)
{
    struct Case {
        const char* text;
    };
    for (const Case& refused : {Case{"Light"}, Case{"light "}, Case{"medium grey"}, Case{""}, Case{"unlisted"}})
        EXPECT_EQ(kShadeTexts.fromText(QString::fromLatin1(refused.text)), std::nullopt) << refused.text;
}

TEST(EnumTextTableTest, CaseTheTableLacksReadsAsEmptyText)
{
    EXPECT_TRUE(kShadeTexts.toText(Shade::unlisted).isEmpty());
    EXPECT_TRUE(kShadeTexts.textView(Shade::unlisted).isEmpty());
    EXPECT_EQ(kShadeTexts.find(Shade::unlisted), nullptr);
    // Out of range of the rows, not only absent from them.
    EXPECT_EQ(kShadeTexts.find(static_cast<Shade>(40)), nullptr);
}

TEST(EnumTextTableTest, RowsOutOfOrderAreFoundByCase)
{
    static_assert(!kShuffledShades.listsEveryCaseInOrder());
    for (const auto& [shade, text, level] : {std::tuple{Shade::light, "l", 1}, std::tuple{Shade::medium, "m", 2},
                                             std::tuple{Shade::dark, "d", 3}}) {
        EXPECT_EQ(kShuffledShades.toText(shade), QString::fromLatin1(text));
        EXPECT_EQ(kShuffledShades.fromText(QString::fromLatin1(text)), shade);
        ASSERT_NE(kShuffledShades.find(shade), nullptr);
        EXPECT_EQ(kShuffledShades.find(shade)->level, level);
    }
}

TEST(EnumTextTableTest, TextViewHashesLikeTheText)
{
    EXPECT_EQ(qHash(kShadeTexts.textView(Shade::dark), 7), qHash(kShadeTexts.toText(Shade::dark), 7));
}

static_assert(kShadeTexts.listsEveryCaseInOrder());
static_assert(kShadeTexts.find(Shade::dark)->value == Shade::dark);

}  // namespace
}  // namespace tv::model
