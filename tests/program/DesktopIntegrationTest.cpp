// The launcher passes desktop-file-validate. The MIME types the
// application installs: after update-mime-database,
// Qt's MIME database names both document types, each under JSON. Qt reads
// the MIME data once per process, so a child run of this program looks
// at a private data folder.

#include "support/ProgramFolder.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Set only by the parent test, so the child test runs in the spawned process and skips everywhere
// else.
constexpr const char* kChildVariable = "TV_MIME_TYPES_CHILD";

TEST(DesktopLauncher, PassesDesktopFileValidate)
{
    const QString validate = QStandardPaths::findExecutable(u"desktop-file-validate"_s);
    if (validate.isEmpty())
        GTEST_SKIP() << "needs desktop-file-validate (desktop-file-utils)";
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    // The launcher's path is resolved beside the test program from a build-time define; output is
    // merged so that hints count as output.
    run.start(validate, {QString::fromStdString(tv::test::besideProgram(TV_DESKTOP_FILE_FROM_PROGRAM))});
    // Waits up to 60 s for the validator to finish before checking its exit code and text.
    ASSERT_TRUE(run.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(run.readAll());
    EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
    // Hints are not failures, but a clean file gives none.
    EXPECT_TRUE(output.trimmed().isEmpty()) << output.toStdString();
}

// The launcher claimed only the project type: a file manager offered no
// way to open a composition with the program.
TEST(DesktopLauncher, ClaimsEveryDocumentTypeTheApplicationInstalls)
{
    const QString update = QStandardPaths::findExecutable(u"update-desktop-database"_s);
    if (update.isEmpty())
        GTEST_SKIP() << "needs update-desktop-database (desktop-file-utils)";
    QFile types(QString::fromStdString(tv::test::besideProgram(TV_MIME_XML_FROM_PROGRAM)));
    ASSERT_TRUE(types.open(QIODevice::ReadOnly));
    QStringList installed;
    // Collects the type attribute of every mime-type element in the installed XML.
    for (QXmlStreamReader xml(&types); !xml.atEnd();) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"mime-type"_s)
            installed << xml.attributes().value(u"type"_s).toString();
    }
    ASSERT_EQ(installed.size(), 2) << "a project and a composition type";

    // The desktop's own index of which program opens which type.
    tv::test::TempFolder applications;
    // update-desktop-database indexes launchers by file name, so the copy must carry the
    // launcher's expected name.
    const QString launcher = applications.filePath(u"com.tessaro.vanta.desktop"_s);
    ASSERT_TRUE(QFile::copy(QString::fromStdString(tv::test::besideProgram(TV_DESKTOP_FILE_FROM_PROGRAM)), launcher));
    ASSERT_EQ(QProcess::execute(update, {applications.path()}), 0);
    QFile cache(applications.filePath(u"mimeinfo.cache"_s));
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(cache.readAll()).split(u'\n');
    for (const QString& type : installed) {
        // Each installed type must appear as a whole line of the form "type=launcher;".
        const QString line = type + u"=com.tessaro.vanta.desktop;"_s;
        EXPECT_TRUE(lines.contains(line)) << "no program opens " << type.toStdString();
    }
}

TEST(DesktopMimeTypes, BothDocumentTypesAreNamedAfterTheDatabaseUpdate)
{
    if (QStandardPaths::findExecutable(u"update-mime-database"_s).isEmpty())
        GTEST_SKIP() << "needs update-mime-database (shared-mime-info)";
    tv::test::TempFolder data;
    // update-mime-database reads package XML from mime/packages under the folder it is given and
    // writes the database beside it.
    const QString packages = data.filePath(u"mime/packages"_s);
    ASSERT_TRUE(QDir().mkpath(packages));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(tv::test::besideProgram(TV_MIME_XML_FROM_PROGRAM)),
                            packages + u"/com.tessaro.vanta.xml"_s));
    ASSERT_EQ(QProcess::execute(u"update-mime-database"_s, {data.filePath(u"mime"_s)}), 0);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_DATA_HOME"_s, data.path());
    // The private folder comes first, with the system share folder after it, so the child sees the
    // new types on top of the standard ones such as application/json.
    env.insert(u"XDG_DATA_DIRS"_s, data.path() + u":/usr/share"_s);
    env.insert(QString::fromLatin1(kChildVariable), u"1"_s);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // The child is this same executable, filtered to the child test, so it loads MIME data fresh
    // from the private folder.
    child.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=DesktopMimeTypesChild.*"_s});
    ASSERT_TRUE(child.waitForFinished(60000));
    // A zero exit code means every gtest check in the child passed.
    EXPECT_EQ(child.exitCode(), 0) << "the child's checks failed (see its output above)";
}

TEST(DesktopMimeTypesChild, NamesBothTypes)
{
    if (qEnvironmentVariable(kChildVariable) != u"1"_s)
        GTEST_SKIP() << "run by DesktopMimeTypes in a private data folder";
    const QMimeDatabase database;
    const struct {
        const char* file;
        const char* type;
    } cases[] = {{"show.tsvq", "application/x-tessarovanta-project"},
                 {"look.tsvqc", "application/x-tessarovanta-composition"}};
    for (const auto& c : cases) {
        // Matching by extension only, so the files need not exist.
        const QMimeType type = database.mimeTypeForFile(QString::fromLatin1(c.file), QMimeDatabase::MatchExtension);
        EXPECT_EQ(type.name(), QString::fromLatin1(c.type)) << c.file;
        // Each document type must be a subtype of JSON.
        EXPECT_TRUE(type.inherits(u"application/json"_s)) << c.file;
    }
}

}  // namespace
