// The exported button-panel profile: the golden document with identifiers
// masked, identifiers across exports, the texts as written, the port
// fields, and the tolerant reading of a feedback.

#include "control/panel/CompanionProfileGenerator.h"
#include "support/ProgramFolder.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tv::control {
namespace {

// Replaces every uppercase, hyphenated UUID with "<id>", so a profile with freshly drawn
// identifiers can be compared byte for byte with the fixed golden text. Lowercase or braced
// identifiers would not match the pattern and would stay in the text.
QString masked(QByteArray json)
{
    // Static, so the pattern is compiled once and shared by every call.
    static const QRegularExpression uuid(
        QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"));
    return QString::fromUtf8(json).replace(uuid, QStringLiteral("<id>"));
}

// For each control, gathers either all its feedback ids or the id of the first action in the
// "down" set of its first step. Any `what` other than "feedbacks" takes the action branch. Missing
// members read as empty objects or arrays in Qt, so they give empty strings rather than failing.
QStringList idsUnder(const QJsonObject& profile, const char* what)
{
    QStringList ids;
    const QJsonObject controls = profile.value("controls").toObject();
    // QJsonObject::keys() comes back sorted, so lists built from two profiles line up control by
    // control and can be compared as whole lists.
    for (const QString& key : controls.keys()) {
        const QJsonObject control = controls.value(key).toObject();
        if (QByteArray(what) == "feedbacks") {
            for (const QJsonValue& feedback : control.value("feedbacks").toArray())
                ids << feedback.toObject().value("id").toString();
        } else {
            const QJsonObject step = control.value("steps").toArray().at(0).toObject();
            ids << step.value("action_sets").toObject().value("down").toArray().at(0).toObject().value("id").toString();
        }
    }
    return ids;
}

TEST(CompanionProfile, MatchesTheGoldenDocument)
{
    // The golden file is found through the test program's own folder, so the test does not depend
    // on the working directory.
    QFile golden(QString::fromStdString(tv::test::besideProgram(TV_CONTROL_DATA_FROM_PROGRAM))
                 + QStringLiteral("/companion-profile.json"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << qPrintable(golden.fileName());
    const QByteArray json = CompanionProfileGenerator::profileJSONData(QStringLiteral("127.0.0.1"), 53000, 53001);
    EXPECT_EQ(masked(json), QString::fromUtf8(golden.readAll()));
    // These checks pin single texts independently of the golden file: no escaped slashes, and a
    // button text holding a literal backslash followed by n, which JSON writes as a doubled
    // backslash.
    EXPECT_FALSE(json.contains("\\/"));
    EXPECT_TRUE(json.contains("\"GO\\\\n$(companion-module-tessaro-vanta:current_cue_name)\""));
    EXPECT_TRUE(json.contains("\"path\": \"/tessaro/pauseresume\""));
    EXPECT_FALSE(json.contains("\"path\": \"/tessaro/pause\""));
}

TEST(CompanionProfile, FeedbackIdsLastTheRunAndActionIdsDoNot)
{
    // Two exports that differ only in their ports, so any difference in ids comes from the run and
    // not from the input.
    const auto first = CompanionProfileGenerator::makeProfile(QStringLiteral("127.0.0.1"), 53000, 53001);
    const auto second = CompanionProfileGenerator::makeProfile(QStringLiteral("127.0.0.1"), 9000, 9001);
    EXPECT_EQ(first.value("controls").toObject().size(), 20);
    EXPECT_EQ(first.value("instances").toObject().size(), 2);
    EXPECT_FALSE(first.value("controls").toObject().contains(QStringLiteral("1_2_4")));
    EXPECT_EQ(idsUnder(first, "feedbacks").size(), 11);
    // Feedback ids match across exports, but no first action id of one export appears in the
    // other.
    EXPECT_EQ(idsUnder(first, "feedbacks"), idsUnder(second, "feedbacks"));
    const QStringList a = idsUnder(first, "actions");
    const QStringList b = idsUnder(second, "actions");
    for (const QString& id : a)
        EXPECT_FALSE(b.contains(id));
}

TEST(CompanionProfile, PortFieldsAndWriting)
{
    // An empty, non-numeric, out-of-range or negative field falls back to the given default. A
    // leading plus and a literal zero are both taken as written.
    EXPECT_EQ(CompanionProfileGenerator::portFromField(QString(), 53000), 53000);
    EXPECT_EQ(CompanionProfileGenerator::portFromField(QStringLiteral("abc"), 53000), 53000);
    EXPECT_EQ(CompanionProfileGenerator::portFromField(QStringLiteral("70000"), 53000), 53000);
    EXPECT_EQ(CompanionProfileGenerator::portFromField(QStringLiteral("+53010"), 53000), 53010);
    EXPECT_EQ(CompanionProfileGenerator::portFromField(QStringLiteral("0"), 53000), 0);
    EXPECT_EQ(CompanionProfileGenerator::portFromField(QStringLiteral("-1"), 53001), 53001);
    // The temporary folder and everything written into it are removed when `folder` leaves scope.
    QTemporaryDir folder;
    const QString path = folder.filePath(QString::fromLatin1(CompanionProfileGenerator::kFileName));
    // An empty optional means the file was written. A folder that does not exist gives an engaged
    // result.
    EXPECT_EQ(CompanionProfileGenerator::writeProfile(path, QStringLiteral("127.0.0.1"), 53000, 53001), std::nullopt);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(CompanionProfileGenerator::writeProfile(folder.filePath("missing/x"), "127.0.0.1", 1, 2).has_value());
}

TEST(CompanionProfile, AFeedbackReadsWithFallbacks)
{
    // The key "feedbackId" is read as the type. The instance takes a default name, and a
    // 36-character id is generated because none was given.
    const auto legacy = CompanionFeedback::fromJson(QJsonObject{{"feedbackId", "paused_state"}});
    ASSERT_TRUE(legacy);
    EXPECT_EQ(legacy->type, QStringLiteral("paused_state"));
    EXPECT_EQ(legacy->instanceID, QStringLiteral("companion-module-tessaro-vanta"));
    EXPECT_EQ(legacy->id.size(), 36);
    EXPECT_FALSE(legacy->hasStyle);
    EXPECT_FALSE(legacy->isInverted.has_value());
    // An empty object still yields a feedback, with an empty type; only a non-object value yields
    // none.
    EXPECT_EQ(CompanionFeedback::fromJson(QJsonObject{})->type, QString());
    EXPECT_FALSE(CompanionFeedback::fromJson(QJsonValue(3)));
    // A present but empty style sets hasStyle while leaving the colour unset.
    const auto colours = CompanionFeedback::fromJson(QJsonObject{{"style", QJsonObject{}}});
    EXPECT_TRUE(colours->hasStyle);
    EXPECT_FALSE(colours->styleColor.has_value());
}

}  // namespace
}  // namespace tv::control
