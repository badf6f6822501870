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
// file write.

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

    void load();                               // constructor only
    void setAside(const QString& problem, bool keepOriginal);  // constructor only
    model::Result<void> writeLocked();         // mutex_ held

    const QString filePath_;
    std::unique_ptr<QTemporaryDir> ownedFolder_;  // set by temporary(); removed with the store
    mutable std::mutex mutex_;
    QHash<QString, Value> values_;
    QString loadError_;
    QString writeBlockedReason_;  // set when an unreadable file could not be set aside
    QString lastWriteError_;
    bool fileIsStale_ = false;    // the file lags memory after a failed write
};

}  // namespace tv::platform
