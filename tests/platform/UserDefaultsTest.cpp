/*
 * Tests UserDefaults, a store of typed values (bool, integer, real, text, data, list and record)
 * kept in a JSON file. Each value can be read only through its own kind's getter. Plain setters
 * write the file at once by replacing it whole, while the Soon setters change memory and leave the
 * write to a writer thread, which a flush, a plain setter or destruction also brings forward. A
 * damaged or unreadable file is moved or copied aside under a .corrupt name with a free number,
 * and the load error says what happened. The file helpers read and write raw bytes, and kindCases
 * gives a setter and a typed check for each kind.
 */
#include "platform/UserDefaults.h"

#include "platform/AppPaths.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace tv::platform {
namespace {

using Kind = UserDefaults::Kind;

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty bytes, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A fatal assertion in this helper only leaves the helper; the calling test goes on running.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// One stored value of each kind, with a check that reads it back typed.
struct KindCase {
    const char* label;
    Kind kind;
    // set returns the store's Result so that a failure's reason can be printed.
    std::function<model::Result<void>(UserDefaults&, const QString&)> set;
    std::function<bool(const UserDefaults&, const QString&)> readsBack;
};

std::vector<KindCase> kindCases()
{
    // The length is passed explicitly because the bytes begin with a NUL, which would end a char*
    // length count.
    const QByteArray bytes("\x00\xff\xfe text\n", 10);
    // The list mixes every JSON type, including null and a nested object.
    const QJsonArray list{1, 2.5, QStringLiteral("x"), true, QJsonValue(), QJsonObject{{QStringLiteral("k"), 1}}};
    const QJsonObject record{{QStringLiteral("name"), QStringLiteral("Main")},
                             {QStringLiteral("size"), 3},
                             {QStringLiteral("nested"), QJsonArray{1, 2}}};
    // The qint64 extremes and 2^53+1, which a double cannot hold exactly, show that integers are
    // kept without passing through a double.
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    return {
        {"bool true", Kind::boolean, [](auto& d, auto& k) { return d.setBool(k, true); },
         [](auto& d, auto& k) { return d.boolValue(k) == true; }},
        {"bool false", Kind::boolean, [](auto& d, auto& k) { return d.setBool(k, false); },
         [](auto& d, auto& k) { return d.boolValue(k) == false; }},
        {"integer 3", Kind::integer, [](auto& d, auto& k) { return d.setInteger(k, 3); },
         [](auto& d, auto& k) { return d.integerValue(k) == 3; }},
        {"integer -42", Kind::integer, [](auto& d, auto& k) { return d.setInteger(k, -42); },
         [](auto& d, auto& k) { return d.integerValue(k) == -42; }},
        {"integer max", Kind::integer, [=](auto& d, auto& k) { return d.setInteger(k, kMax); },
         [=](auto& d, auto& k) { return d.integerValue(k) == kMax; }},
        {"integer min", Kind::integer, [=](auto& d, auto& k) { return d.setInteger(k, kMin); },
         [=](auto& d, auto& k) { return d.integerValue(k) == kMin; }},
        {"integer 2^53+1", Kind::integer, [](auto& d, auto& k) { return d.setInteger(k, (qint64(1) << 53) + 1); },
         [](auto& d, auto& k) { return d.integerValue(k) == (qint64(1) << 53) + 1; }},
        {"double 3.0", Kind::real, [](auto& d, auto& k) { return d.setDouble(k, 3.0); },
         [](auto& d, auto& k) { return d.doubleValue(k) == 3.0; }},
        {"double 0.1", Kind::real, [](auto& d, auto& k) { return d.setDouble(k, 0.1); },
         [](auto& d, auto& k) { return d.doubleValue(k) == 0.1; }},
        {"double -2.5e300", Kind::real, [](auto& d, auto& k) { return d.setDouble(k, -2.5e300); },
         [](auto& d, auto& k) { return d.doubleValue(k) == -2.5e300; }},
        {"text", Kind::text, [](auto& d, auto& k) { return d.setString(k, QStringLiteral("Héllo \"show\"\n")); },
         [](auto& d, auto& k) { return d.stringValue(k) == QStringLiteral("Héllo \"show\"\n"); }},
        {"empty text", Kind::text, [](auto& d, auto& k) { return d.setString(k, QString()); },
         [](auto& d, auto& k) { return d.stringValue(k) == QString(); }},
        {"data", Kind::data, [=](auto& d, auto& k) { return d.setData(k, bytes); },
         [=](auto& d, auto& k) { return d.dataValue(k) == bytes; }},
        {"data that looks like text", Kind::data, [](auto& d, auto& k) { return d.setData(k, "abc"); },
         [](auto& d, auto& k) { return d.dataValue(k) == QByteArray("abc"); }},
        {"empty data", Kind::data, [](auto& d, auto& k) { return d.setData(k, QByteArray()); },
         [](auto& d, auto& k) { return d.dataValue(k) == QByteArray(); }},
        {"list", Kind::list, [=](auto& d, auto& k) { return d.setList(k, list); },
         [=](auto& d, auto& k) { return d.listValue(k) == list; }},
        {"record", Kind::record, [=](auto& d, auto& k) { return d.setRecord(k, record); },
         [=](auto& d, auto& k) { return d.recordValue(k) == record; }},
    };
}

// Which getters find a value: one flag per kind, in the order of Kind.
std::vector<bool> presentAs(const UserDefaults& d, const QString& key)
{
    return {d.boolValue(key).has_value(),   d.integerValue(key).has_value(), d.doubleValue(key).has_value(),
            d.stringValue(key).has_value(), d.dataValue(key).has_value(),    d.listValue(key).has_value(),
            d.recordValue(key).has_value()};
}

TEST(UserDefaults, EveryKindSurvivesARestartAsItsOwnKind)
{
    const test::TempFolder temp;
    const QString path = temp.filePath(QStringLiteral("defaults.json"));
    const auto cases = kindCases();
    {
        // The first store is destroyed before the second opens the file.
        UserDefaults first(path);
        for (const auto& c : cases) {
            // Each case's label doubles as its key.
            const auto stored = c.set(first, QString::fromUtf8(c.label));
            ASSERT_TRUE(stored.ok()) << c.label << ": " << stored.error().toStdString();
        }
    }
    const UserDefaults second(path);
    EXPECT_TRUE(second.loadError().isEmpty()) << second.loadError().toStdString();
    for (const auto& c : cases) {
        const QString key = QString::fromUtf8(c.label);
        EXPECT_EQ(second.kind(key), c.kind) << c.label;
        EXPECT_TRUE(c.readsBack(second, key)) << c.label;
        // One flag for each of the seven kinds, with only the stored kind set.
        std::vector<bool> expected(7, false);
        expected[static_cast<size_t>(c.kind)] = true;
        EXPECT_EQ(presentAs(second, key), expected) << c.label << ": only its own kind reads it";
    }
}

TEST(UserDefaults, WrongKindReadsAsAbsentInMemory)
{
    // The store is built with an empty path, and the checks here read memory only.
    UserDefaults defaults{QString()};
    for (const auto& c : kindCases()) {
        const QString key = QString::fromUtf8(c.label);
        ASSERT_TRUE(c.set(defaults, key).ok());
        std::vector<bool> expected(7, false);
        expected[static_cast<size_t>(c.kind)] = true;
        EXPECT_EQ(presentAs(defaults, key), expected) << c.label;
        EXPECT_TRUE(defaults.contains(key));
    }
    EXPECT_EQ(presentAs(defaults, QStringLiteral("missing")), std::vector<bool>(7, false));
    EXPECT_FALSE(defaults.contains(QStringLiteral("missing")));
}

TEST(UserDefaults, SettingAnotherKindReplacesTheValue)
{
    const test::TempFolder temp;
    const QString path = temp.filePath(QStringLiteral("defaults.json"));
    {
        UserDefaults defaults(path);
        ASSERT_TRUE(defaults.setInteger(QStringLiteral("volume"), 3).ok());
        // Setting a double on a key that holds an integer replaces the integer, so the integer
        // getter finds nothing.
        ASSERT_TRUE(defaults.setDouble(QStringLiteral("volume"), 0.5).ok());
    }
    const UserDefaults reopened(path);
    EXPECT_EQ(reopened.doubleValue(QStringLiteral("volume")), 0.5);
    EXPECT_FALSE(reopened.integerValue(QStringLiteral("volume")));
}

TEST(UserDefaults, RemoveIsPersisted)
{
    const test::TempFolder temp;
    const QString path = temp.filePath(QStringLiteral("defaults.json"));
    {
        UserDefaults defaults(path);
        ASSERT_TRUE(defaults.setBool(QStringLiteral("a"), true).ok());
        ASSERT_TRUE(defaults.setBool(QStringLiteral("b"), true).ok());
        ASSERT_TRUE(defaults.remove(QStringLiteral("a")).ok());
        EXPECT_FALSE(defaults.contains(QStringLiteral("a")));
        // Removing a key that was never set still succeeds.
        EXPECT_TRUE(defaults.remove(QStringLiteral("never set")).ok());
    }
    const UserDefaults reopened(path);
    EXPECT_EQ(reopened.keys(), QStringList{QStringLiteral("b")});
}

TEST(UserDefaults, MissingFileStartsEmptyWithoutErrorAndCreatesNothing)
{
    const test::TempFolder temp;
    const QString path = temp.filePath(QStringLiteral("sub/defaults.json"));
    const UserDefaults defaults(path);
    EXPECT_TRUE(defaults.keys().isEmpty());
    EXPECT_TRUE(defaults.loadError().isEmpty());
    // Loading from a missing file creates neither the file nor its folder; only the first write
    // creates them.
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("sub"))));
}

TEST(UserDefaults, FirstWriteCreatesTheFolder)
{
    const test::TempFolder temp;
    const QString path = temp.filePath(QStringLiteral("a/b/defaults.json"));
    UserDefaults defaults(path);
    ASSERT_TRUE(defaults.setInteger(QStringLiteral("n"), 1).ok());
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST(UserDefaults, NonFiniteDoublesAreRefused)
{
    UserDefaults defaults{QString()};
    // Both NaN and infinity are refused; JSON has no way to write either.
    for (const double value : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        const auto result = defaults.setDouble(QStringLiteral("gain"), value);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().toStdString(), (QStringLiteral("The value for \"gain\" is not a finite number and was not stored.")).toStdString());
        EXPECT_FALSE(defaults.contains(QStringLiteral("gain")));
    }
}

TEST(UserDefaults, WritesLeaveOnlyTheFinishedFile)
{
    const test::TempFolder temp;
    const QString path = temp.filePath(QStringLiteral("defaults.json"));
    UserDefaults defaults(path);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(defaults.setInteger(QStringLiteral("k%1").arg(i), i).ok());
    // Hidden entries are listed too, so a temporary file left over from a write would show up.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("defaults.json")});
}

// A reader racing the writer must always find a complete document: the file
// is replaced by rename, never rewritten in place.
TEST(UserDefaults, ConcurrentReaderNeverSeesAPartialFile)
{
    const test::TempFolder temp;
    const QString path = temp.filePath(QStringLiteral("defaults.json"));
    UserDefaults defaults(path);
    // 200000 characters make each write long enough for the reader to catch a file half-written in
    // place.
    const QString big(200000, QLatin1Char('x'));
    ASSERT_TRUE(defaults.setString(QStringLiteral("big"), big).ok());

    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 100; ++i)
            (void)defaults.setString(QStringLiteral("big"), big + QString::number(i));
        done = true;
    });
    int partial = 0;
    int reads = 0;
    // The reader keeps parsing until the writer is done, and every read must parse.
    while (!done.load()) {
        const QByteArray bytes = readBytes(path);
        QJsonParseError error{};
        QJsonDocument::fromJson(bytes, &error);
        ++reads;
        if (error.error != QJsonParseError::NoError)
            ++partial;
    }
    writer.join();
    EXPECT_EQ(partial, 0) << "of " << reads << " reads";
    // The last write, i = 99, is the one the file must hold.
    EXPECT_EQ(UserDefaults(path).stringValue(QStringLiteral("big")), big + QStringLiteral("99"));
}

TEST(UserDefaults, FailedWriteKeepsTheValueInMemoryAndSaysWhy)
{
    const test::TempFolder temp;
    const QString blocker = temp.filePath(QStringLiteral("blocker"));
    // A plain file stands where the store's folder must go, so creating the folder fails.
    writeBytes(blocker, "a plain file where a folder should be");
    const QString path = blocker + QStringLiteral("/defaults.json");
    UserDefaults defaults(path);

    const auto result = defaults.setInteger(QStringLiteral("n"), 7);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().toStdString(),
              QStringLiteral("The defaults file \"%1\" could not be written: \"%2\" exists and is not a folder.")
                  .arg(path, blocker)
                  .toStdString());
    EXPECT_EQ(defaults.lastWriteError(), result.error());
    // The value stays in memory even though the write failed.
    EXPECT_EQ(defaults.integerValue(QStringLiteral("n")), 7);
    // The blocking file is left untouched.
    EXPECT_EQ(readBytes(blocker), QByteArray("a plain file where a folder should be"));
}

TEST(UserDefaults, UnchangedValueIsRewrittenAfterAFailedWrite)
{
    const test::TempFolder temp;
    const QString folder = temp.filePath(QStringLiteral("later"));
    const QString path = folder + QStringLiteral("/defaults.json");
    writeBytes(folder, "blocks the folder for now");
    UserDefaults defaults(path);
    ASSERT_FALSE(defaults.setBool(QStringLiteral("flag"), true).ok());

    ASSERT_TRUE(QFile::remove(folder));
    // The setter must not skip the write just because memory already holds the value, since the
    // failed write left the file behind memory.
    ASSERT_TRUE(defaults.setBool(QStringLiteral("flag"), true).ok()) << "the same value again must reach the file";
    EXPECT_TRUE(defaults.lastWriteError().isEmpty());
    EXPECT_EQ(UserDefaults(path).boolValue(QStringLiteral("flag")), true);
}

// ---- damaged files -------------------------------------------------------------

struct DamagedCase {
    const char* label;
    QByteArray contents;
    QString problem;  // the middle of the load error
};

TEST(UserDefaults, DamagedFileIsSetAsideAndTheStoreStartsEmpty)
{
    const DamagedCase cases[] = {
        {"not JSON", "{\"a\": {\"kind\": \"bool\", \"value\": tru",
         QStringLiteral("is not valid JSON (illegal value at offset 33)")},
        {"empty file", "", QStringLiteral("is not valid JSON (illegal value at offset 0)")},
        {"array", "[1, 2]", QStringLiteral("does not hold a JSON object")},
    };
    for (const DamagedCase& c : cases) {
        const test::TempFolder temp;
        const QString path = temp.filePath(QStringLiteral("defaults.json"));
        // Each case gets its own temporary folder, so no earlier .corrupt copy affects the next
        // case.
        writeBytes(path, c.contents);
        UserDefaults defaults(path);
        EXPECT_TRUE(defaults.keys().isEmpty()) << c.label;
        EXPECT_EQ(defaults.loadError().toStdString(), (QStringLiteral("The defaults file \"%1\" %2; it was kept as \"%1.corrupt\" and "
                                                       "the defaults start empty.")
                                            .arg(path, c.problem)).toStdString())
            << c.label;
        EXPECT_EQ(readBytes(path + QStringLiteral(".corrupt")), c.contents) << c.label;
        // The damaged file is renamed, not copied, so its path is free afterwards.
        EXPECT_FALSE(QFileInfo::exists(path)) << c.label;

        // The first write makes a fresh file and leaves the copy as it was.
        ASSERT_TRUE(defaults.setBool(QStringLiteral("fresh"), true).ok()) << c.label;
        EXPECT_EQ(readBytes(path + QStringLiteral(".corrupt")), c.contents) << c.label << ": the copy stays";
        EXPECT_EQ(UserDefaults(path).boolValue(QStringLiteral("fresh")), true) << c.label;
    }
}

TEST(UserDefaults, UnreadableFileIsSetAside)
{
    const test::TempFolder temp;
    const QString path = temp.filePath(QStringLiteral("defaults.json"));
    // A folder in the file's place cannot be opened as a file, even by root.
    ASSERT_TRUE(QDir().mkpath(path));
    const UserDefaults defaults(path);
    EXPECT_TRUE(defaults.loadError().startsWith(QStringLiteral("The defaults file \"%1\" could not be opened (").arg(path)))
        << defaults.loadError().toStdString();
    EXPECT_TRUE(defaults.loadError().endsWith(
        QStringLiteral("; it was kept as \"%1.corrupt\" and the defaults start empty.").arg(path)));
    // The folder itself was renamed to the .corrupt name.
    EXPECT_TRUE(QFileInfo(path + QStringLiteral(".corrupt")).isDir());
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(UserDefaults, AnEarlierSetAsideFileIsNeverReplaced)
{
    const test::TempFolder temp;
    const QString path = temp.filePath(QStringLiteral("defaults.json"));
    writeBytes(path + QStringLiteral(".corrupt"), "first damage");
    // .corrupt is already taken, so this damage goes to .corrupt.2.
    writeBytes(path, "second damage");
    const UserDefaults defaults(path);
    EXPECT_EQ(readBytes(path + QStringLiteral(".corrupt")), QByteArray("first damage"));
    EXPECT_EQ(readBytes(path + QStringLiteral(".corrupt.2")), QByteArray("second damage"));
    EXPECT_TRUE(defaults.loadError().endsWith(
        QStringLiteral("; it was kept as \"%1.corrupt.2\" and the defaults start empty.").arg(path)));
}

TEST(UserDefaults, UnreadableEntriesAreSkippedAndTheFileIsCopiedAside)
{
    const test::TempFolder temp;
    const QString path = temp.filePath(QStringLiteral("defaults.json"));
    // Four of the five entries are bad: a fraction for an integer, an unknown kind, data that is
    // not base64, and a value that is not a record.
    const QByteArray contents = R"({
        "good": {"kind": "integer", "value": 5},
        "fraction": {"kind": "integer", "value": 2.5},
        "mystery": {"kind": "colour", "value": "red"},
        "bytes": {"kind": "data", "value": "not base64!"},
        "bare": true
    })";
    writeBytes(path, contents);
    UserDefaults defaults(path);
    EXPECT_EQ(defaults.keys(), QStringList{QStringLiteral("good")});
    EXPECT_EQ(defaults.integerValue(QStringLiteral("good")), 5);
    // Keys are visited in sorted order; "bare" comes first.
    EXPECT_EQ(defaults.loadError().toStdString(), (QStringLiteral("The defaults file \"%1\" holds 4 unreadable value(s), first \"bare\": not a record with a "
                             "kind and a value; it was kept as \"%1.corrupt\" and the other values were loaded.")
                  .arg(path)).toStdString());
    // With only some entries bad, the file is copied aside, not moved.
    EXPECT_EQ(readBytes(path + QStringLiteral(".corrupt")), contents);
    EXPECT_EQ(readBytes(path), contents) << "the original stays until the next write";
}

TEST(UserDefaults, WhenTheDamagedFileCannotBeSetAsideItIsNeverOverwritten)
{
    const test::TempFolder temp;
    const QString path = temp.filePath(QStringLiteral("defaults.json"));
    writeBytes(path + QStringLiteral(".corrupt"), "old");
    for (int i = 2; i <= 100; ++i)
        writeBytes(path + QStringLiteral(".corrupt.%1").arg(i), "old");
    writeBytes(path, "damaged");

    UserDefaults defaults(path);
    EXPECT_EQ(defaults.loadError().toStdString(), (QStringLiteral("The defaults file \"%1\" is not valid JSON (illegal value at offset 1) and was not set "
                             "aside (no free name for a copy); the defaults start empty, and the file will not be "
                             "overwritten.")
                  .arg(path)).toStdString());
    const auto write = defaults.setBool(QStringLiteral("x"), true);
    // Writes are refused so that the damaged file, which was not set aside, is never overwritten;
    // memory still takes the value.
    ASSERT_FALSE(write.ok());
    EXPECT_EQ(write.error().toStdString(), (QStringLiteral("The defaults file \"%1\" was not written because its unreadable contents "
                                            "could not be set aside.")
                                 .arg(path)).toStdString());
    EXPECT_EQ(defaults.boolValue(QStringLiteral("x")), true);
    EXPECT_EQ(readBytes(path), QByteArray("damaged"));
}

// ---- process-wide and temporary stores -------------------------------------------

TEST(UserDefaults, StandardStoreUnderTheHarnessIsATemporaryFile)
{
    // The harness sets this variable to 1, and under it the standard store uses a temporary file.
    ASSERT_EQ(qEnvironmentVariable("TV_TEST_HARNESS"), QStringLiteral("1"));
    UserDefaults& standard = UserDefaults::standard();
    const QString path = standard.filePath();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_NE(path, UserDefaults::defaultFilePath());
    // It must never point into the real config folder.
    EXPECT_FALSE(path.startsWith(AppPaths::configFolder()));
    EXPECT_TRUE(path.startsWith(QDir::tempPath() + QLatin1Char('/'))) << path.toStdString();

    ASSERT_TRUE(standard.setString(QStringLiteral("UserDefaultsTest.marker"), QStringLiteral("here")).ok());
    EXPECT_TRUE(QFileInfo::exists(path));
    // The marker is removed so the shared store is left as it was found.
    ASSERT_TRUE(standard.remove(QStringLiteral("UserDefaultsTest.marker")).ok());
}

TEST(UserDefaults, StandardIsOneStoreForEveryThread)
{
    std::vector<UserDefaults*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &UserDefaults::standard(); });
    for (auto& t : threads)
        t.join();
    for (UserDefaults* s : seen)
        EXPECT_EQ(s, &UserDefaults::standard());
}

TEST(UserDefaults, TemporaryStoreRemovesItsFileWhenDestroyed)
{
    auto store = UserDefaults::temporary();
    const QString path = store->filePath();
    ASSERT_TRUE(store->setInteger(QStringLiteral("n"), 1).ok());
    ASSERT_TRUE(QFileInfo::exists(path));
    store.reset();
    EXPECT_FALSE(QFileInfo::exists(path));
    // The temporary store's containing folder goes too.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(path).absolutePath()));
}

TEST(UserDefaults, DefaultFileFollowsTheConfigFolder)
{
    const test::TempFolder temp;
    AppPaths::setRootOverride(temp.path());
    const QString path = UserDefaults::defaultFilePath();
    // The override is cleared at once, so other tests see the usual root.
    AppPaths::setRootOverride(QString());
    EXPECT_EQ(path, temp.path() + QStringLiteral("/Config/defaults.json"));
}

TEST(UserDefaults, ConcurrentWritersAllReachTheFile)
{
    const test::TempFolder temp;
    const QString path = temp.filePath(QStringLiteral("defaults.json"));
    {
        UserDefaults defaults(path);
        std::vector<std::thread> writers;
        // Four writers with 25 keys each make 100 distinct keys.
        for (int t = 0; t < 4; ++t)
            writers.emplace_back([&defaults, t] {
                for (int i = 0; i < 25; ++i)
                    (void)defaults.setInteger(QStringLiteral("t%1.%2").arg(t).arg(i), t * 100 + i);
            });
        for (auto& w : writers)
            w.join();
    }
    const UserDefaults reopened(path);
    EXPECT_EQ(reopened.keys().size(), 100);
    // t3.24 holds 3 * 100 + 24 = 324.
    EXPECT_EQ(reopened.integerValue(QStringLiteral("t3.24")), 324);
}


// ---- numbers written by the writer thread ----------------------------------------------

TEST(UserDefaults, ADraggedNumberReachesTheFileWhicheverWayTheDragEnds)
{
    const struct {
        const char* label;
        // Each case ends the drag in a different way before the file is checked.
        std::function<void(std::unique_ptr<UserDefaults>&)> end;
    } cases[] = {
        {"the store goes (the application quits)", [](auto& d) { d.reset(); }},
        {"a flush", [](auto& d) { ASSERT_TRUE(d->flush().ok()); }},
        {"a setter that writes at once", [](auto& d) { ASSERT_TRUE(d->setBool(QStringLiteral("other"), true).ok()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const test::TempFolder temp;
        const QString path = temp.filePath(QStringLiteral("defaults.json"));
        auto defaults = std::make_unique<UserDefaults>(path);
        // 61 steps from 0/60 to 60/60, so the last value is exactly 1.0.
        for (int step = 0; step <= 60; ++step)
            ASSERT_TRUE(defaults->setDoubleSoon(QStringLiteral("level"), step / 60.0).ok());
        EXPECT_EQ(defaults->doubleValue(QStringLiteral("level")), 1.0) << "memory has it at once";
        c.end(defaults);
        EXPECT_EQ(UserDefaults(path).doubleValue(QStringLiteral("level")), 1.0);
        // In the first case the store is already gone.
        if (defaults) {
            // The end already wrote the pending value, so a flush has nothing to do.
            EXPECT_TRUE(defaults->flush().ok()) << "nothing left to write";
        }
    }
}

TEST(UserDefaults, AWholeNumberLeftToTheWriterStaysAWholeNumber)
{
    const test::TempFolder temp;
    const QString path = temp.filePath(QStringLiteral("defaults.json"));
    {
        UserDefaults defaults(path);
        for (const qint64 columns : {8, 7, 8, 7})
            ASSERT_TRUE(defaults.setIntegerSoon(QStringLiteral("columns"), columns).ok());
        EXPECT_EQ(defaults.integerValue(QStringLiteral("columns")), 7) << "memory has it at once";
        // Left to the writer thread, the value is still an integer, not a real.
        EXPECT_EQ(defaults.kind(QStringLiteral("columns")), UserDefaults::Kind::integer);
    }
    const UserDefaults reread(path);
    EXPECT_EQ(reread.kind(QStringLiteral("columns")), UserDefaults::Kind::integer);
    EXPECT_EQ(reread.integerValue(QStringLiteral("columns")), 7);
    EXPECT_FALSE(reread.doubleValue(QStringLiteral("columns")).has_value());
}

TEST(UserDefaults, TextAndDataLeftToTheWriterKeepTheirKindInTheFile)
{
    const test::TempFolder temp;
    const QString path = temp.filePath(QStringLiteral("defaults.json"));
    auto defaults = std::make_unique<UserDefaults>(path);
    ASSERT_TRUE(defaults->setStringSoon(QStringLiteral("theme"), QStringLiteral("Dusk")).ok());
    // The length is given explicitly because the data holds a NUL.
    ASSERT_TRUE(defaults->setDataSoon(QStringLiteral("outputs"), QByteArray("\x00\x01plist", 7)).ok());
    EXPECT_EQ(defaults->stringValue(QStringLiteral("theme")), QStringLiteral("Dusk")) << "memory has it at once";
    // Destroying the store writes its pending values.
    defaults.reset();
    const UserDefaults reloaded(path);
    EXPECT_EQ(reloaded.stringValue(QStringLiteral("theme")), QStringLiteral("Dusk"));
    EXPECT_EQ(reloaded.dataValue(QStringLiteral("outputs")), QByteArray("\x00\x01plist", 7));
    EXPECT_EQ(reloaded.kind(QStringLiteral("outputs")), UserDefaults::Kind::data);
}

TEST(UserDefaults, TheWriterThreadCatchesTheFileUpWithoutAFlush)
{
    const test::TempFolder temp;
    const QString path = temp.filePath(QStringLiteral("defaults.json"));
    UserDefaults defaults(path);
    // 31 steps ending at 30/10 = 3.0.
    for (int step = 0; step <= 30; ++step)
        ASSERT_TRUE(defaults.setDoubleSoon(QStringLiteral("level"), step / 10.0).ok());
    // The thread writes a tenth of a second after the first change; the
    // deadline only bounds a stalled machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // A fresh store on each poll reads what is in the file now.
    while (UserDefaults(path).doubleValue(QStringLiteral("level")) != 3.0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(UserDefaults(path).doubleValue(QStringLiteral("level")), 3.0);
}

TEST(UserDefaults, ANumberLeftToTheWriterReportsAFailedWriteAndIsWrittenWhenTheFolderIsBack)
{
    const test::TempFolder temp;
    const QString folder = temp.filePath(QStringLiteral("later"));
    const QString path = folder + QStringLiteral("/defaults.json");
    writeBytes(folder, "blocks the folder for now");
    UserDefaults defaults(path);

    EXPECT_FALSE(defaults.setDoubleSoon(QStringLiteral("level"), std::numeric_limits<double>::infinity()).ok())
        << "a non-finite number is refused at once";
    // The refused number changes nothing in memory either.
    EXPECT_FALSE(defaults.contains(QStringLiteral("level")));
    // This succeeds because no write has failed yet; the queued write only fails at the flush.
    ASSERT_TRUE(defaults.setDoubleSoon(QStringLiteral("level"), 0.25).ok()) << "no write has failed yet";
    const auto flushed = defaults.flush();
    ASSERT_FALSE(flushed.ok());
    EXPECT_EQ(defaults.lastWriteError(), flushed.error());
    const auto next = defaults.setDoubleSoon(QStringLiteral("level"), 0.5);
    ASSERT_FALSE(next.ok()) << "the next change says the file is not being kept";
    EXPECT_EQ(next.error(), flushed.error());
    // The failed write is reported, yet memory still takes the new value.
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("level")), 0.5);

    ASSERT_TRUE(QFile::remove(folder));
    // With the folder possible again, the flush writes the pending 0.5 and clears the error.
    EXPECT_TRUE(defaults.flush().ok());
    EXPECT_TRUE(defaults.lastWriteError().isEmpty());
    EXPECT_EQ(UserDefaults(path).doubleValue(QStringLiteral("level")), 0.5);
}

}  // namespace
}  // namespace tv::platform
