/*
 * Tests CrashReportingPreference, which links the stored crashReportingEnabled default to a
 * CrashReportSink. isEnabled is true only when a stored boolean true is found. setEnabled stores
 * the choice and switches collection, and switching off also deletes unsent reports.
 * applyStoredSetting, run at launch, pushes the stored value to the sink without writing a
 * default. The fixture builds a defaults file and a sink in a temp folder, and fillSpool leaves
 * one breadcrumb and one record with collection off.
 */
#include "platform/CrashReportingPreference.h"

#include "platform/CrashReportSink.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace tv::platform {
namespace {

const QString kKey = QStringLiteral("crashReportingEnabled");

// preference is built from defaults and sink, so both must be declared above it to be set up
// first.
struct PreferenceFixture : ::testing::Test {
    test::TempFolder temp;
    QString defaultsPath = temp.filePath(QStringLiteral("defaults.json"));
    UserDefaults defaults{defaultsPath};
    CrashReportSink sink{temp.filePath(QStringLiteral("CrashReports"))};
    CrashReportingPreference preference{defaults, sink};

    // Turns collection on only long enough to write, then off again, so each test sets the switch
    // itself.
    void fillSpool()
    {
        sink.setCollectionEnabled(true);
        ASSERT_TRUE(sink.addBreadcrumb(QStringLiteral("crumb")));
        ASSERT_TRUE(sink.recordNonFatal(QStringLiteral("d"), 0, {}));
        sink.setCollectionEnabled(false);
    }
};

TEST_F(PreferenceFixture, AbsentMeansOff)
{
    EXPECT_FALSE(preference.isEnabled());
    // Collection is on beforehand, so the check shows that applyStoredSetting actively turns it
    // off.
    sink.setCollectionEnabled(true);
    preference.applyStoredSetting();
    EXPECT_FALSE(sink.isCollectionEnabled());
    EXPECT_FALSE(defaults.contains(kKey)) << "applying never writes the default";
}

TEST_F(PreferenceFixture, OtherKindsReadAsOff)
{
    // A string "true" and an integer 1 are not booleans, so both read as off.
    ASSERT_TRUE(defaults.setString(kKey, QStringLiteral("true")).ok());
    EXPECT_FALSE(preference.isEnabled());
    ASSERT_TRUE(defaults.setInteger(kKey, 1).ok());
    EXPECT_FALSE(preference.isEnabled());
}

TEST_F(PreferenceFixture, SwitchingOnStoresTheOptInAndStartsCollection)
{
    ASSERT_TRUE(preference.setEnabled(true).ok());
    EXPECT_TRUE(preference.isEnabled());
    EXPECT_TRUE(sink.isCollectionEnabled());
    // A fresh UserDefaults on the same file shows that the value reached disk.
    EXPECT_EQ(UserDefaults(defaultsPath).boolValue(kKey), true) << "kept across a restart";
}

TEST_F(PreferenceFixture, SwitchingOffStopsCollectionAndDeletesUnsentReports)
{
    fillSpool();
    ASSERT_TRUE(preference.setEnabled(true).ok());
    // One record, since breadcrumbs are not counted as reports.
    ASSERT_EQ(sink.unsentReportCount(), 1);

    ASSERT_TRUE(preference.setEnabled(false).ok());
    EXPECT_FALSE(preference.isEnabled());
    EXPECT_EQ(defaults.boolValue(kKey), false);
    EXPECT_FALSE(sink.isCollectionEnabled());
    EXPECT_EQ(sink.unsentReportCount(), 0);
    EXPECT_TRUE(sink.breadcrumbs().isEmpty());
}

TEST_F(PreferenceFixture, ApplyingTheStoredSettingAtLaunch)
{
    struct Case {
        const char* label;
        std::optional<bool> stored;
        bool collecting;
        int reportsLeft;
    };
    const Case cases[] = {
        {"stored on", true, true, 1},
        {"stored off", false, false, 0},
        {"absent", std::nullopt, false, 0},
    };
    for (const Case& c : cases) {
        fillSpool();
        if (c.stored)
            ASSERT_TRUE(defaults.setBool(kKey, *c.stored).ok());
        else
            ASSERT_TRUE(defaults.remove(kKey).ok());
        // Starts the sink in the opposite state to the one expected, so each case shows that
        // applying really changed it.
        sink.setCollectionEnabled(!c.collecting);

        // A new launch: a fresh store on the same file.
        UserDefaults relaunched(defaultsPath);
        // The preference is a temporary that lives only for this call.
        CrashReportingPreference(relaunched, sink).applyStoredSetting();
        EXPECT_EQ(sink.isCollectionEnabled(), c.collecting) << c.label;
        // Applying a stored off or an absent setting is expected to delete the spooled record as
        // well as stop collection; only "stored on" keeps it.
        EXPECT_EQ(sink.unsentReportCount(), c.reportsLeft) << c.label;
        // Clears the spool so the next case starts again from the single record fillSpool adds.
        ASSERT_TRUE(sink.deleteUnsentReports());
    }
}

TEST(CrashReportingPreference, SwitchOffTakesEffectEvenWhenTheDefaultCannotBeWritten)
{
    const test::TempFolder temp;
    const QString blocker = temp.filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The defaults path lies under a regular file, so any write to it must fail.
    UserDefaults defaults(blocker + QStringLiteral("/defaults.json"));
    CrashReportSink sink(temp.filePath(QStringLiteral("CrashReports")));
    sink.setCollectionEnabled(true);
    ASSERT_TRUE(sink.recordNonFatal(QStringLiteral("d"), 0, {}));

    CrashReportingPreference preference(defaults, sink);
    // The write is expected to fail, yet collection stops, reports are deleted and isEnabled reads
    // false all the same.
    const auto result = preference.setEnabled(false);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.error().startsWith(QStringLiteral("The defaults file"))) << result.error().toStdString();
    EXPECT_FALSE(preference.isEnabled());
    EXPECT_FALSE(sink.isCollectionEnabled());
    EXPECT_EQ(sink.unsentReportCount(), 0);
}

TEST(CrashReportingPreference, DefaultPreferenceUsesTheSharedStoreAndSink)
{
    CrashReportingPreference preference;
    ASSERT_TRUE(preference.setEnabled(true).ok());
    EXPECT_EQ(UserDefaults::standard().boolValue(kKey), true);
    EXPECT_TRUE(CrashReportSink::shared().isCollectionEnabled());
    ASSERT_TRUE(preference.setEnabled(false).ok());
    EXPECT_FALSE(CrashReportSink::shared().isCollectionEnabled());
    // Removes the key from the shared store so later tests find it absent.
    ASSERT_TRUE(UserDefaults::standard().remove(kKey).ok());
}

}  // namespace
}  // namespace tv::platform
