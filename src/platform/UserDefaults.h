#pragma once
// UserDefaults: the application's typed key-value store, kept as one JSON file
// ("defaults.json" in AppPaths::configFolder()) and rewritten atomically after
// each change. Every value keeps its kind (bool, integer, double, text, data,
// list, record) across restarts: each is stored with a kind tag, because plain
// JSON cannot tell 3 from 3.0 or bytes from text. Reading a value as another
// kind reads as absent.
//
// The file is read once, when the store is made; reads never touch the disk.
// A file that cannot be read or parsed is set aside as "defaults.json.corrupt"
// and the store starts empty (loadError() says what happened). A failed write
// keeps the new value in memory and returns the failure.
//
// Any thread: every member takes an internal mutex; setters block on the
// file write, except the ...Soon setters, whose write is left to the store's
// writer thread.

#include "model/Result.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <variant>

class QTemporaryDir;

namespace tv::platform {

class UserDefaults {
public:
    enum class Kind { boolean, integer, real, text, data, list, record };

    // A store on `filePath`, loaded now. An empty path makes a store that
    // lives in memory only.
    explicit UserDefaults(QString filePath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The process-wide store, made on first use from any thread. Under a
    // test harness (TV_TEST_HARNESS=1) it is a temporary store (see
    // temporary()), never the user's file.
    [[nodiscard]] static UserDefaults& standard();
    // A store on a file in a new temporary folder that is removed, file and
    // all, with the store. Memory-only when no temporary folder can be made.
    [[nodiscard]] static std::unique_ptr<UserDefaults> temporary();
    // AppPaths::configFolder() + "/defaults.json".
    [[nodiscard]] static QString defaultFilePath();

    [[nodiscard]] QString filePath() const;
    // What went wrong reading the file when the store was made; empty when
    // nothing did.
    [[nodiscard]] QString loadError() const;
    // The failure of the latest write, empty after a write that succeeded.
    [[nodiscard]] QString lastWriteError() const;

    [[nodiscard]] std::optional<bool> boolValue(const QString& key) const;
    [[nodiscard]] std::optional<qint64> integerValue(const QString& key) const;
    [[nodiscard]] std::optional<double> doubleValue(const QString& key) const;
    [[nodiscard]] std::optional<QString> stringValue(const QString& key) const;
    [[nodiscard]] std::optional<QByteArray> dataValue(const QString& key) const;
    [[nodiscard]] std::optional<QJsonArray> listValue(const QString& key) const;
    [[nodiscard]] std::optional<QJsonObject> recordValue(const QString& key) const;

    [[nodiscard]] bool contains(const QString& key) const;
    [[nodiscard]] std::optional<Kind> kind(const QString& key) const;
    [[nodiscard]] QStringList keys() const;

    // Each setter stores the value in memory and writes the file. On a
    // failed write the value stays set in memory and the failure is
    // returned. Non-finite doubles are refused (JSON cannot hold them).
    model::Result<void> setBool(const QString& key, bool value);
    model::Result<void> setInteger(const QString& key, qint64 value);
    model::Result<void> setDouble(const QString& key, double value);
    model::Result<void> setString(const QString& key, const QString& value);
    model::Result<void> setData(const QString& key, const QByteArray& value);
    model::Result<void> setList(const QString& key, const QJsonArray& value);
    model::Result<void> setRecord(const QString& key, const QJsonObject& value);
    model::Result<void> remove(const QString& key);

    // For a number that changes many times a second under the operator's
    // hand (a dragged slider): stores it in memory at once and leaves the
    // file to the store's writer thread, which writes the latest values a
    // tenth of a second later, so changes in quick succession cost one write and
    // the caller never waits for the disk. Refuses non-finite numbers at
    // once, like setDouble; otherwise returns the failure of the latest
    // file write, when it failed. flush() and the destructor write what is
    // still pending.
    model::Result<void> setDoubleSoon(const QString& key, double value);
    // The same for a whole number stepped in quick succession (a stepper
    // clicked again and again); it stays an integer.
    model::Result<void> setIntegerSoon(const QString& key, qint64 value);
    // The same for a value the main thread must not wait for the disk to
    // store (a theme chosen, a list of outputs encoded after an edit).
    model::Result<void> setStringSoon(const QString& key, const QString& value);
    model::Result<void> setDataSoon(const QString& key, const QByteArray& value);
    // Writes the file now when memory is ahead of it (a write left to the
    // writer thread, or one that failed), after any write in progress.
    // Returns the failure of that write; success when nothing was pending.
    model::Result<void> flush();

    [[nodiscard]] static QString kindName(Kind kind);
    [[nodiscard]] static std::optional<Kind> kindFromName(const QString& name);

    static constexpr const char* kFileName = "defaults.json";
    static constexpr const char* kCorruptSuffix = ".corrupt";

private:
    UserDefaults(QString filePath, std::unique_ptr<QTemporaryDir> ownedFolder);

    // Alternatives in the order of Kind.
    using Value = std::variant<bool, qint64, double, QString, QByteArray, QJsonArray, QJsonObject>;

    template <typename T>
    [[nodiscard]] std::optional<T> read(const QString& key) const;
    model::Result<void> store(const QString& key, Value value);
    // Stores in memory now and wakes the writer thread for the file.
    model::Result<void> storeSoon(const QString& key, Value value);
    // Writes memory's values to the file when it lags them: one write at a
    // time (fileMutex_), each of the values at its start.
    model::Result<void> writeFile();
    void runWriter();
    void stopWriter();

    void load();                               // constructor only
    void setAside(const QString& problem, bool keepOriginal);  // constructor only
    [[nodiscard]] bool fileIsStaleLocked() const { return writtenGeneration_ != generation_; }  // mutex_ held

    const QString filePath_;
    std::unique_ptr<QTemporaryDir> ownedFolder_;  // set by temporary(); removed with the store
    std::mutex fileMutex_;  // taken before mutex_, never after
    mutable std::mutex mutex_;
    QHash<QString, Value> values_;
    QString loadError_;
    QString writeBlockedReason_;  // set when an unreadable file could not be set aside
    QString lastWriteError_;
    // Counts changes to values_; the file holds writtenGeneration_'s values.
    quint64 generation_ = 0;
    quint64 writtenGeneration_ = 0;
    // The writer thread, started by the first ...Soon setter.
    struct Writer;
    const std::unique_ptr<Writer> writer_;
};

}  // namespace tv::platform
