// The help actions: the manual is looked for in a fixed order and the web
// site stands in for it; the support mail's address, subject and body are
// exact; an unconfigured address tells the operator so.

#include "app/HelpManager.h"
#include "diagnostics/AppLogger.h"
#include "support/RecordingWorkspace.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tv::app {
namespace {

// Fixture that points every folder the help manager searches at a fresh temporary tree. Each test
// builds its own HelpManager from these options, so any option changed before construction takes
// effect.
class HelpActions : public ::testing::Test {
protected:
    HelpActions()
    {
        options.workspace = &workspace;
        // The installed, program and current folders all sit under the temporary root, so the
        // manual search never reaches an installed copy on the machine.
        options.installedFolder = root.filePath(u"prefix/share/tessaro-vanta"_s);
        options.programFolder = root.filePath(u"prefix/bin"_s);
        options.currentFolder = root.filePath(u"work"_s);
        options.websiteURL = u"https://tessaro.example/"_s;
        options.supportAddress = u"help@tessaro.example"_s;
        options.version = u"2.4.1"_s;
        options.build = u"77"_s;
        options.systemDescription = u"OS: Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64"_s;
        // Notices are collected instead of shown, so a test can compare the operator's exact
        // message.
        options.notice = [this](const QString& message) { notices << message; };
        // The candidate folders exist from the start because manualAt only writes a file and
        // cannot create the folder it goes in.
        for (const char* folder : {"prefix/share/tessaro-vanta", "prefix/bin", "work/Tessaro Vanta", "work/Manuals"})
            EXPECT_TRUE(QDir().mkpath(root.filePath(QString::fromLatin1(folder))));
    }
    // Writes a minimal manual into a folder relative to the root and returns its full path, for
    // comparison with the URL the manager yields.
    QString manualAt(const QString& folder)
    {
        const QString path = root.filePath(folder + u"/USER_MANUAL.html"_s);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<html></html>");
        return path;
    }

    tv::test::TempFolder root;
    tv::test::RecordingWorkspace workspace;
    HelpManager::Options options;
    QStringList notices;
};

TEST_F(HelpActions, TheManualIsLookedForInOrderAndTheFirstThatExistsIsOpened)
{
    // Each row adds a manual at a place earlier in the order than the last.
    const char* const places[] = {"work/Tessaro Vanta", "work", "prefix", "prefix/bin", "prefix/share/tessaro-vanta"};
    manualAt(u"work/Manuals"_s);  // a folder of another name is never looked in
    // Nothing is in any searched place yet, so no URL is found.
    EXPECT_EQ(HelpManager(options).userManualURL(), std::nullopt);
    // The places run from last to first in the search order, so each new file has to beat every
    // file written before it. A result left over from an earlier row would still name the previous
    // path.
    for (const char* place : places) {
        const QString path = manualAt(QString::fromLatin1(place));
        EXPECT_EQ(HelpManager(options).userManualURL(), QUrl::fromLocalFile(QDir::cleanPath(path))) << place;
    }
}

TEST_F(HelpActions, OpeningTheManualLogsItsPathAndFallsBackToTheWebSite)
{
    QStringList lines;
    // The sink keeps only messages of the Render category, so the opening line checked below has
    // to be logged under that category. It is reset to null before the test ends so later tests
    // never write into this list.
    diagnostics::AppLogger::setSink([&](const diagnostics::AppLogger::Record& record) {
        if (record.category == u"Render"_s)
            lines << record.message;
    });
    const QString path = manualAt(u"prefix/share/tessaro-vanta"_s);
    EXPECT_TRUE(HelpManager(options).openUserManual());
    ASSERT_EQ(workspace.opened.size(), 1);
    EXPECT_EQ(workspace.opened.at(0), QUrl::fromLocalFile(path));
    EXPECT_EQ(lines, QStringList{u"[HelpManager] Opened User Manual at "_s + path});

    // The desktop refuses the manual: the web site, and its answer.
    workspace.opened.clear();
    // With the workspace refusing everything, openUserManual tries the manual and then the web
    // site. It returns false because the last attempt failed too.
    workspace.accepts = false;
    EXPECT_FALSE(HelpManager(options).openUserManual());
    EXPECT_EQ(workspace.opened, (QList<QUrl>{QUrl::fromLocalFile(path), QUrl(u"https://tessaro.example/"_s)}));
    diagnostics::AppLogger::setSink(nullptr);
    // The list still holds only the first run's line, so the refused attempt added no "Opened"
    // entry.
    EXPECT_EQ(lines.size(), 1) << "a refused manual is not logged as opened";
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(HelpActions, WithoutAManualOrAWebSiteTheOperatorIsTold)
{
    const struct {
        const char* website;
        bool opens;
    } cases[] = {{"", false}, {"not a url", false}, {"https://tessaro.example/", true}};
    for (const auto& c : cases) {
        workspace.opened.clear();
        notices.clear();
        options.websiteURL = QString::fromLatin1(c.website);
        EXPECT_EQ(HelpManager(options).openUserManual(), c.opens) << c.website;
        EXPECT_EQ(workspace.opened.size(), c.opens ? 1 : 0) << c.website;
        EXPECT_EQ(notices, c.opens ? QStringList{} : QStringList{u"No web site is configured in this build."_s})
            << c.website;
    }
}

TEST_F(HelpActions, TheSupportMailCarriesTheVersionsInItsSubjectAndBody)
{
    const HelpManager help(options);
    // The expected mailto text is fully encoded: spaces become %20, parentheses %28 and %29,
    // newlines %0A. The body starts with two blank lines and a separator line, followed by the
    // version and system lines.
    const std::optional<QUrl> mail = help.supportMailURL(QString::fromLatin1(HelpManager::kSupportSubject));
    ASSERT_TRUE(mail.has_value());
    EXPECT_EQ(mail->toString(QUrl::FullyEncoded),
              u"mailto:help@tessaro.example?subject=Tessaro%20Vanta%20Support%20%28v2.4.1%20build%2077%29"
              "&body=%0A%0A---%0AApp%3A%20Tessaro%20Vanta%202.4.1%20%28Build%2077%29%0A"
              "OS%3A%20Debian%20GNU%2FLinux%2012%20%28bookworm%29%2C%20Linux%206.1.0-18-amd64"_s);
    // A subject holding characters that mean something inside a query must decode back unchanged,
    // with the version suffix appended.
    help.contactSupport(u"A+B & C=D"_s);
    ASSERT_EQ(workspace.opened.size(), 1);
    EXPECT_EQ(QUrlQuery(workspace.opened.at(0)).queryItemValue(u"subject"_s, QUrl::FullyDecoded),
              u"A+B & C=D (v2.4.1 build 77)"_s)
        << "a plus, an ampersand and an equals sign survive the mail client's reading";
}

TEST_F(HelpActions, TheRunningSystemIsNamedWithItsKernel)
{
    // The expectation is built from the live system instead of a fixed string, because the text
    // depends on the machine running the test.
    const QString line = HelpManager::runningSystemDescription();
    EXPECT_TRUE(line.startsWith(u"OS: "_s + QSysInfo::prettyProductName() + u", Linux "_s)) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QSysInfo::kernelVersion())) << line.toStdString();
}

TEST_F(HelpActions, MissingValuesFallBackAndAnUnsetAddressIsSaid)
{
    // With all three values cleared, the version and build fall back to defaults. The empty
    // address yields no mail URL, and a notice instead of an opened URL.
    options.version.clear();
    options.build.clear();
    options.supportAddress.clear();
    const HelpManager help(options);
    EXPECT_EQ(help.appVersion(), u"1.0"_s);
    EXPECT_EQ(help.buildNumber(), u"1"_s);
    EXPECT_EQ(help.supportMailURL(u"x"_s), std::nullopt);
    help.contactSupport(u"x"_s);
    EXPECT_TRUE(workspace.opened.isEmpty());
    EXPECT_EQ(notices, QStringList{u"No support address is configured in this build."_s});
}

}  // namespace
}  // namespace tv::app
