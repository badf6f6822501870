/*
 * Checks how AppPaths resolves the application's support, config and log folders. Normally they
 * come from Qt's standard locations, and the log folder from XDG_STATE_HOME. When a root override
 * is set, all three sit under that root. Two helpers, ScopedEnv and ScopedRootOverride, change
 * process-wide state for one scope and put it back afterwards, so each test leaves the environment
 * and the override as it found them. ensureFolder is tested for nested creation and for the
 * wording of its failures. A threaded test checks that reads racing setRootOverride see one whole
 * value.
 */
#include "platform/AppPaths.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace tv::platform {
namespace {

// Sets or unsets one environment variable for the life of the object.
class ScopedEnv {
public:
    // Saves the old value only if the variable is set, so the destructor can tell an unset
    // variable from an empty one; a null value unsets the variable for the scope.
    ScopedEnv(const char* name, std::optional<QByteArray> value) : name_(name)
    {
        if (qEnvironmentVariableIsSet(name))
            saved_ = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    // Puts back the saved value, or unsets the variable when it was unset before.
    ~ScopedEnv()
    {
        if (saved_)
            qputenv(name_, *saved_);
        else
            qunsetenv(name_);
    }
    // Not copyable: each copy's destructor would restore the variable again.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    // Empty when the variable was unset at construction.
    std::optional<QByteArray> saved_;
};

// Sets the AppPaths root override for one scope; the destructor clears it with an empty string,
// which returns the folders to their usual places.
class ScopedRootOverride {
public:
    explicit ScopedRootOverride(const QString& root) { AppPaths::setRootOverride(root); }
    ~ScopedRootOverride() { AppPaths::setRootOverride(QString()); }
    ScopedRootOverride(const ScopedRootOverride&) = delete;
    ScopedRootOverride& operator=(const ScopedRootOverride&) = delete;
};

TEST(AppPaths, RealFoldersComeFromStandardLocations)
{
    // The real locations are reached only when no override is left over from another test.
    ASSERT_TRUE(AppPaths::rootOverride().isEmpty());
    // Compared after QDir::cleanPath, so AppPaths must return a normalised path with no trailing
    // slash or doubled separator.
    EXPECT_EQ(AppPaths::applicationSupportFolder(),
              QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
    EXPECT_EQ(AppPaths::configFolder(),
              QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)));
    EXPECT_TRUE(QDir::isAbsolutePath(AppPaths::applicationSupportFolder()));
    EXPECT_TRUE(QDir::isAbsolutePath(AppPaths::configFolder()));
    EXPECT_TRUE(QDir::isAbsolutePath(AppPaths::logFolder()));
}

TEST(AppPaths, LogFolderFollowsXdgStateHome)
{
    const QString home = QDir::homePath();
    struct Case {
        const char* label;
        std::optional<QByteArray> stateHome;
        QString expected;
    };
    // A trailing slash gives the same folder as without it. An empty or relative value falls back
    // to the same ~/.local/state path used when the variable is unset.
    const Case cases[] = {
        {"set", QByteArray("/srv/state"), QStringLiteral("/srv/state/Tessaro Vanta")},
        {"set with trailing slash", QByteArray("/srv/state/"), QStringLiteral("/srv/state/Tessaro Vanta")},
        {"unset", std::nullopt, home + QStringLiteral("/.local/state/Tessaro Vanta")},
        {"empty", QByteArray(""), home + QStringLiteral("/.local/state/Tessaro Vanta")},
        {"relative is ignored", QByteArray("state"), home + QStringLiteral("/.local/state/Tessaro Vanta")},
    };
    for (const Case& c : cases) {
        // A fresh ScopedEnv per case, so each case's variable is restored before the next case
        // sets its own.
        const ScopedEnv env("XDG_STATE_HOME", c.stateHome);
        EXPECT_EQ(AppPaths::logFolder(), c.expected) << c.label;
    }
}

TEST(AppPaths, RootOverrideRelocatesEveryFolderWithoutCreatingThem)
{
    const test::TempFolder temp;
    const QString root = temp.filePath(QStringLiteral("root"));
    {
        const ScopedRootOverride override(root);
        EXPECT_EQ(AppPaths::rootOverride(), root);
        EXPECT_EQ(AppPaths::applicationSupportFolder(), root + QStringLiteral("/ApplicationSupport"));
        EXPECT_EQ(AppPaths::logFolder(), root + QStringLiteral("/Logs"));
        EXPECT_EQ(AppPaths::configFolder(), root + QStringLiteral("/Config"));
        // Only paths are computed; the override does not create the root on disk.
        EXPECT_FALSE(QFileInfo::exists(root));
    }
    // Once the override's scope ends, the config folder no longer sits under the root.
    EXPECT_NE(AppPaths::configFolder(), root + QStringLiteral("/Config"));
}

TEST(AppPaths, RelativeRootOverrideBecomesAbsolute)
{
    const ScopedRootOverride override(QStringLiteral("relative/root"));
    // A relative root is resolved against the current working directory.
    EXPECT_EQ(AppPaths::configFolder(), QDir::current().filePath(QStringLiteral("relative/root/Config")));
}

TEST(AppPaths, EnsureFolderCreatesNestedFolders)
{
    const test::TempFolder temp;
    const QString nested = temp.filePath(QStringLiteral("a/b/c"));
    const auto created = AppPaths::ensureFolder(nested);
    ASSERT_TRUE(created.ok()) << created.error().toStdString();
    EXPECT_TRUE(QFileInfo(nested).isDir());
    // A second call on a folder that already exists still succeeds.
    EXPECT_TRUE(AppPaths::ensureFolder(nested).ok()) << "an existing folder is fine";
}

TEST(AppPaths, EnsureFolderFailuresSayWhy)
{
    const test::TempFolder temp;
    // A plain file, so neither that path nor any path below it can be made a folder.
    const QString file = temp.filePath(QStringLiteral("plain"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    struct Case {
        QString path;
        QString message;
    };
    // Three failures, each with its own message: no path at all, a path that is a file, and a path
    // under a file.
    const Case cases[] = {
        {QString(), QStringLiteral("No folder was given to create.")},
        {file, QStringLiteral("\"%1\" exists and is not a folder.").arg(file)},
        {file + QStringLiteral("/below"), QStringLiteral("The folder \"%1/below\" could not be created.").arg(file)},
    };
    for (const Case& c : cases) {
        const auto result = AppPaths::ensureFolder(c.path);
        ASSERT_FALSE(result.ok()) << c.path.toStdString();
        EXPECT_EQ(result.error().toStdString(), (c.message).toStdString());
    }
}

// Four reader threads check every read against the two whole values while the main thread flips
// the override 2000 times; any other string counts as torn.
TEST(AppPaths, ReadsDuringOverrideChangesSeeOneWholeValue)
{
    const QString real = AppPaths::configFolder();
    const QString overridden = QStringLiteral("/override/root/Config");
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (!stop.load()) {
                const QString seen = AppPaths::configFolder();
                if (seen != real && seen != overridden)
                    ++torn;
            }
        });
    // Even i sets the override and odd i clears it.
    for (int i = 0; i < 2000; ++i)
        AppPaths::setRootOverride(i % 2 ? QString() : QStringLiteral("/override/root"));
    // An explicit clear, so no override is left for later tests whatever step the loop ended on.
    AppPaths::setRootOverride(QString());
    // Readers stop only after the override is cleared, and are joined before torn is read.
    stop = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(torn.load(), 0);
}

}  // namespace
}  // namespace tv::platform
