// The inspectors' small fields: the number field's format, parse and clamp
// tables across locales, its commits and drags through events; the time
// field's edit cycle. Bad input (garbage, NaN, inf, a total that overflows)
// puts the stored value back at once and stores nothing.

#include "ui/common/NumberFieldRules.h"
#include "ui/common/ScrubbableNumberField.h"
#include "ui/common/TimeFieldRules.h"
#include "ui/common/TimecodeEditor.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {
namespace {

namespace nf = number_field;

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);

TEST(NumberFieldRules, FormatsWithTheLocaleAndAtMostTheGivenDigits)
{
    const struct {
        double value;
        int places;
        const QLocale* locale;
        const char* text;
    } cases[] = {
        {1.5, 2, &kEnglish, "1.5"},     {1.23456, 2, &kEnglish, "1.23"}, {2.5, 0, &kEnglish, "2"},
        {3.5, 0, &kEnglish, "4"},       {1920, 2, &kEnglish, "1,920"},   {1920.25, 1, &kGerman, "1.920,2"},
        {-1234567.5, 1, &kEnglish, "-1,234,567.5"}, {-0.001, 2, &kEnglish, "0"}, {100, 2, &kEnglish, "100"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nf::formatValue(c.value, c.places, *c.locale), QString::fromLatin1(c.text)) << c.value;
}

TEST(NumberFieldRules, ParsesFiniteNumbersOnly)
{
    const struct {
        const char* text;
        const QLocale* locale;
        std::optional<double> value;
    } cases[] = {
        {"150", &kEnglish, 150},         {"1,920", &kEnglish, 1920},     {"1.920", &kGerman, 1920},
        {"2,5", &kGerman, 2.5},          {"1.23456", &kEnglish, 1.23456}, {"abc", &kEnglish, std::nullopt},
        {"", &kEnglish, std::nullopt},   {"5 px", &kEnglish, std::nullopt}, {"NaN", &kEnglish, std::nullopt},
        {"nan", &kGerman, std::nullopt}, {"inf", &kEnglish, std::nullopt}, {"-inf", &kEnglish, std::nullopt},
        {"1e400", &kEnglish, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nf::parseText(QString::fromLatin1(c.text), *c.locale), c.value) << c.text;
}

TEST(NumberFieldRules, ClampsAndScrubs)
{
    EXPECT_EQ(nf::clampToRange(150, 0, 100), 100);
    EXPECT_EQ(nf::clampToRange(-3, 0, 100), 0);
    EXPECT_DOUBLE_EQ(nf::scrubbedValue(10, 37, 0.1, 0, 100), 13.7);
    EXPECT_DOUBLE_EQ(nf::scrubbedValue(10, 0, 0.1, 0, 100), 10);
    EXPECT_EQ(nf::scrubbedValue(95, 200, 0.1, 0, 100), 100);
}

class SmallFields : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    }
    static void typeAndReturn(QLineEdit* editor, const QString& text)
    {
        editor->setFocus();
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
    }
};

TEST_F(SmallFields, TheNumberFieldCommitsClampedAndRefusesWhatIsNoNumber)
{
    ScrubbableNumberField field(10, {0, 100, 0.1, 2, u"px"_s, 90});
    field.setLocale(kEnglish);
    field.setValue(10);
    field.show();
    field.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&field));
    QSignalSpy edited(&field, &ScrubbableNumberField::valueEdited);

    typeAndReturn(field.editor(), u"150"_s);
    EXPECT_EQ(field.text(), u"100"_s) << "at once";
    EXPECT_EQ(edited.count(), 0) << "the value follows on the next turn";
    QTest::qWait(0);
    ASSERT_EQ(edited.count(), 1) << edited.last().at(0).toDouble();
    EXPECT_EQ(edited.at(0).at(0).toDouble(), 100.0);

    for (const QString& bad : {u"abc"_s, u"NaN"_s, u"inf"_s, u"12 px"_s, QString()}) {
        typeAndReturn(field.editor(), bad);
        QTest::qWait(0);
        EXPECT_EQ(field.text(), u"100"_s) << "the stored value back for " << bad.toStdString();
        EXPECT_EQ(field.value(), 100.0);
    }
    EXPECT_EQ(edited.count(), 1) << "nothing stored";
}

// Refreshes set the stored value again and again: its text is kept between
// them, but a new locale, or a text typed in between, still shows.
TEST_F(SmallFields, TheNumberFieldShowsTheStoredValueAgainAfterALocaleChangeOrACommit)
{
    ScrubbableNumberField field(0, {0, 4000, 1, 2, u"px"_s, 90});
    field.setLocale(kEnglish);
    field.setValue(1920.5);
    EXPECT_EQ(field.text(), u"1,920.5"_s);
    field.setLocale(kGerman);
    field.setValue(1920.5);
    EXPECT_EQ(field.text(), u"1.920,5"_s) << "the new locale's separators";
    field.show();
    field.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&field));
    typeAndReturn(field.editor(), u"40"_s);
    ASSERT_EQ(field.text(), u"40"_s);
    field.setValue(1920.5);
    EXPECT_EQ(field.text(), u"1.920,5"_s) << "an edit the model refused shows the stored value again";
}

TEST_F(SmallFields, LeavingTheNumberFieldCommitsOnlyTextTypedSinceItsLastCommit)
{
    // Before, a field that kept the focus after Return wrote its old text
    // again on losing it, over a value a button had set meanwhile.
    QWidget window;
    auto* field = new ScrubbableNumberField(10, {0, 100, 0.1, 2, u"px"_s, 90}, &window);
    field->setLocale(kEnglish);
    auto* elsewhere = new QLineEdit(&window);
    elsewhere->move(0, 40);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy edited(field, &ScrubbableNumberField::valueEdited);

    typeAndReturn(field->editor(), u"40"_s);
    QTest::qWait(0);
    ASSERT_EQ(edited.count(), 1);
    field->setValue(70);
    EXPECT_EQ(field->text(), u"70"_s) << "a value set from outside shows once the typing is committed";
    elsewhere->setFocus();
    QTest::qWait(0);
    EXPECT_EQ(edited.count(), 1) << "leaving wrote " << edited.last().at(0).toDouble();
    EXPECT_EQ(field->text(), u"70"_s);

    // Typed text still commits when the focus leaves without Return.
    field->editor()->setFocus();
    field->editor()->selectAll();
    QTest::keyClicks(field->editor(), u"25"_s);
    field->setValue(80);
    EXPECT_EQ(field->text(), u"25"_s) << "what the operator types is kept while typing";
    elsewhere->setFocus();
    QTest::qWait(0);
    ASSERT_EQ(edited.count(), 2);
    EXPECT_EQ(edited.last().at(0).toDouble(), 25.0);
}

TEST_F(SmallFields, DraggingScrubsFromTheValueAtTheDragsStart)
{
    ScrubbableNumberField field(10, {0, 100, 0.1, 2, {}, 90});
    field.setLocale(kEnglish);
    field.setValue(10);
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    QSignalSpy edited(&field, &ScrubbableNumberField::valueEdited);
    QWidget* surface = field.editor();
    const QPoint start(20, surface->height() / 2);
    QTest::mousePress(surface, Qt::LeftButton, {}, start);
    QTest::mouseMove(surface, start + QPoint(1, 0));
    EXPECT_EQ(edited.count(), 0) << "below the drag threshold";
    for (int x = 5; x <= 37; x += 8)
        QTest::mouseMove(surface, start + QPoint(x, 3));
    QTest::mouseMove(surface, start + QPoint(37, 5));
    QTest::qWait(0);
    EXPECT_EQ(field.text(), u"13.7"_s);
    EXPECT_DOUBLE_EQ(edited.last().at(0).toDouble(), 13.7);
    QTest::mouseMove(surface, start);
    QTest::qWait(0);
    EXPECT_DOUBLE_EQ(edited.last().at(0).toDouble(), 10.0) << "back at the start point";
    QTest::mouseRelease(surface, Qt::LeftButton, {}, start);
}

TEST_F(SmallFields, TheTimeFieldsEditCycle)
{
    TimecodeEditor field(61.25, Qt::white);
    field.show();
    field.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&field));
    QSignalSpy edited(&field, &TimecodeEditor::timeEdited);
    EXPECT_EQ(field.shownText(), u"01:01.2"_s);
    const struct {
        const char* typed;
        double stored;
        bool valid;
    } cases[] = {{"1:30", 90, true},  {"1.5:90", 180, true}, {"1e308:0", 180, false}, {"inf", 180, false},
                 {"90:", 180, false}, {"1::30", 90, true},   {" 5", 90, false}};
    for (const auto& c : cases) {
        field.beginEditing();
        // The field focuses and selects its editor on a timer; the selection
        // shows that timer has run (setText clears it), whatever the load.
        QLineEdit* editor = field.editor();
        ASSERT_TRUE(QTest::qWaitFor([editor] { return editor->hasFocus() && editor->hasSelectedText(); }, 10000))
            << c.typed;
        typeAndReturn(field.editor(), QString::fromLatin1(c.typed));
        EXPECT_FALSE(field.isEditing()) << c.typed;
        EXPECT_EQ(field.time(), c.stored) << c.typed;
        EXPECT_EQ(field.shownText(), time_field::formatTime(c.stored)) << c.typed;
    }
    EXPECT_EQ(edited.count(), 3);
}

}  // namespace
}  // namespace tv::ui
