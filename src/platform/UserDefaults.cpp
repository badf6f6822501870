/*
 * Holds typed settings in memory and mirrors them to one JSON file. The file is read once at
 * construction, and a file that cannot be read in full is set aside. Setters change `values_`
 * under `mutex_` and bump `generation_`. The set methods write at once through writeFile; the Soon
 * ones hand the write to a writer thread, started on first use, that waits kWriteDelay to gather
 * further changes. writeFile runs one write at a time under `fileMutex_` from a snapshot and
 * records the generation it wrote. The destructor stops the writer and flushes what is left.
 */
#include "platform/UserDefaults.h"

#include "model/JsonCoding.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSaveFile>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <thread>
#include <type_traits>
#include <utility>

namespace tv::platform {

namespace {

// File layout: one JSON object; each key maps to {"kind": <kind name>,
// "value": <value>}. Data is Base64 text.
const QString kKindKey = QStringLiteral("kind");
const QString kValueKey = QStringLiteral("value");

// "defaults.json.corrupt", then "defaults.json.corrupt.2" ... so that an
// earlier set-aside file is never replaced.
constexpr int kMaxAsideNames = 100;

// How long the writer thread gathers changes before it writes them: a slider
// dragged at 60 changes a second costs ten writes, not sixty.
constexpr std::chrono::milliseconds kWriteDelay{100};

// Only the exact value "1" selects the temporary store; any other value, or none, uses the user's
// file.
bool harnessActive() { return qEnvironmentVariable("TV_TEST_HARNESS") == QLatin1String("1"); }

struct KindName {
    UserDefaults::Kind kind;
    const char* name;
};
// Stored files carry these names, so kindFromName can read an existing file back only while each
// name stays as it is.
constexpr KindName kKindNames[] = {
    {UserDefaults::Kind::boolean, "bool"},  {UserDefaults::Kind::integer, "integer"},
    {UserDefaults::Kind::real, "double"},   {UserDefaults::Kind::text, "text"},
    {UserDefaults::Kind::data, "data"},     {UserDefaults::Kind::list, "list"},
    {UserDefaults::Kind::record, "record"},
};

// Attempt 1 is the bare ".corrupt" name, attempt 2 adds ".2", attempt 3 adds ".3", and so on.
QString asideName(const QString& filePath, int attempt)
{
    const QString base = filePath + QString::fromUtf8(UserDefaults::kCorruptSuffix);
    return attempt == 1 ? base : base + QStringLiteral(".%1").arg(attempt);
}

QString freeAsideName(const QString& filePath)
{
    for (int attempt = 1; attempt <= kMaxAsideNames; ++attempt) {
        const QString candidate = asideName(filePath, attempt);
        // A dangling symlink does not count as existing, so it is checked on its own and never
        // taken as a free name.
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
    // Empty when all kMaxAsideNames candidates are taken; setAside then leaves the file alone and
    // blocks writes.
    return {};
}

}  // namespace

// ---- construction ------------------------------------------------------------

UserDefaults::UserDefaults(QString filePath) : UserDefaults(std::move(filePath), nullptr) {}

// `requested` is set by storeSoon and cleared by the thread before each write; `stop` is set once
// by stopWriter and ends the thread.
struct UserDefaults::Writer {
    std::mutex mutex;
    std::condition_variable wake;
    bool requested = false;
    bool stop = false;
    std::thread thread;  // started by the first request
};

UserDefaults::UserDefaults(QString filePath, std::unique_ptr<QTemporaryDir> ownedFolder)
    : filePath_(std::move(filePath)), ownedFolder_(std::move(ownedFolder)), writer_(std::make_unique<Writer>())
{
    // Runs in the constructor, before any other thread can reach the store, which is why load
    // fills `values_` and `loadError_` without taking `mutex_`.
    load();
}

UserDefaults::~UserDefaults()
{
    // Whatever the writer thread had not written yet goes now: a quit right
    // after a drag keeps its last value.
    stopWriter();
    (void)flush();
}

UserDefaults& UserDefaults::standard()
{
    // Function-local statics are made once, thread-safely. Under the harness
    // the temporary folder goes away when the store is destroyed at exit.
    static const std::unique_ptr<UserDefaults> shared =
        harnessActive() ? temporary() : std::make_unique<UserDefaults>(defaultFilePath());
    return *shared;
}

std::unique_ptr<UserDefaults> UserDefaults::temporary()
{
    auto folder = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("tessaro-vanta-defaults-XXXXXX")));
    // Without a usable temporary folder the store gets an empty path: load and writeFile return
    // early on it, so values live only in memory.
    if (!folder->isValid())
        return std::unique_ptr<UserDefaults>(new UserDefaults(QString(), nullptr));
    const QString path = folder->filePath(QString::fromUtf8(kFileName));
    return std::unique_ptr<UserDefaults>(new UserDefaults(path, std::move(folder)));
}

QString UserDefaults::defaultFilePath()
{
    return QDir(AppPaths::configFolder()).filePath(QString::fromUtf8(kFileName));
}

// ---- kinds ---------------------------------------------------------------------

QString UserDefaults::kindName(Kind kind)
{
    // An unknown kind gives an empty name.
    for (const auto& entry : kKindNames)
        if (entry.kind == kind)
            return QString::fromUtf8(entry.name);
    return {};
}

std::optional<UserDefaults::Kind> UserDefaults::kindFromName(const QString& name)
{
    for (const auto& entry : kKindNames)
        if (name == QLatin1String(entry.name))
            return entry.kind;
    return std::nullopt;
}

// ---- coding of one entry ---------------------------------------------------------

namespace {

using Value = std::variant<bool, qint64, double, QString, QByteArray, QJsonArray, QJsonObject>;

QJsonValue encodeValue(const Value& value)
{
    return std::visit(
        [](const auto& v) -> QJsonValue {
            using T = std::decay_t<decltype(v)>;
            // Data goes out as Base64 text, as JSON has no byte strings; every other alternative
            // maps directly to a JSON value.
            if constexpr (std::is_same_v<T, QByteArray>)
                return QString::fromLatin1(v.toBase64());
            else
                return QJsonValue(v);
        },
        value);
}

// Decodes one stored entry into `out`; returns what is wrong with it, or an
// empty text. (Assigning into an existing variant rather than returning one
// keeps GCC's uninitialised-use analysis quiet under the sanitizers.)
QString decodeEntry(const QJsonValue& entry, Value& out)
{
    // Each failure names the first check that did not pass; the integer case takes its message
    // from decodeInteger.
    if (!entry.isObject())
        return QStringLiteral("not a record with a kind and a value");
    const QJsonObject object = entry.toObject();
    const auto kind = UserDefaults::kindFromName(object.value(kKindKey).toString());
    if (!kind)
        return QStringLiteral("unknown kind \"%1\"").arg(object.value(kKindKey).toString());
    const QJsonValue v = object.value(kValueKey);
    const QString mismatch = QStringLiteral("value is not of kind \"%1\"").arg(UserDefaults::kindName(*kind));
    switch (*kind) {
    case UserDefaults::Kind::boolean:
        if (!v.isBool())
            return mismatch;
        out = v.toBool();
        return {};
    case UserDefaults::Kind::integer: {
        // The full qint64 range is accepted; the type and range checks are left to decodeInteger.
        const auto integer = model::json::decodeInteger(v, std::numeric_limits<qint64>::min(),
                                                        std::numeric_limits<qint64>::max());
        if (!integer)
            return integer.error();
        out = *integer;
        return {};
    }
    case UserDefaults::Kind::real:
        if (!v.isDouble())
            return mismatch;
        out = v.toDouble();
        return {};
    case UserDefaults::Kind::text:
        if (!v.isString())
            return mismatch;
        out = v.toString();
        return {};
    case UserDefaults::Kind::data: {
        if (!v.isString())
            return mismatch;
        // AbortOnBase64DecodingErrors makes malformed text a failure instead of whatever bytes
        // could be decoded.
        auto bytes = QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes)
            return QStringLiteral("value is not Base64 text");
        out = *bytes;
        return {};
    }
    case UserDefaults::Kind::list:
        if (!v.isArray())
            return mismatch;
        out = v.toArray();
        return {};
    case UserDefaults::Kind::record:
        if (!v.isObject())
            return mismatch;
        out = v.toObject();
        return {};
    }
    // Reached only for a Kind value that none of the cases lists.
    return mismatch;
}

}  // namespace

// ---- loading ---------------------------------------------------------------------

void UserDefaults::load()
{
    // An empty path is a memory-only store: nothing to read.
    if (filePath_.isEmpty())
        return;
    const QFileInfo info(filePath_);
    // A symlink to a missing target still counts as present; it then fails to open and is set
    // aside instead of being overwritten later.
    if (!info.exists() && !info.isSymLink())
        return;

    QFile file(filePath_);
    if (!file.open(QIODevice::ReadOnly)) {
        // Failing to open or read renames the file aside (keepOriginal false), and the store
        // starts empty.
        setAside(QStringLiteral("could not be opened (%1)").arg(file.errorString()), false);
        return;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        setAside(QStringLiteral("could not be read (%1)").arg(file.errorString()), false);
        return;
    }
    file.close();

    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        setAside(QStringLiteral("is not valid JSON (%1 at offset %2)").arg(parseError.errorString()).arg(parseError.offset),
                 false);
        return;
    }
    if (!document.isObject()) {
        setAside(QStringLiteral("does not hold a JSON object"), false);
        return;
    }

    const QJsonObject root = document.object();
    QStringList badKeys;
    QString firstProblem;
    // Good entries are loaded even when others are bad; the message gives the count and describes
    // only the first bad key.
    for (auto it = root.begin(); it != root.end(); ++it) {
        Value value;
        const QString problem = decodeEntry(it.value(), value);
        if (problem.isEmpty()) {
            values_.insert(it.key(), std::move(value));
            continue;
        }
        if (badKeys.isEmpty())
            firstProblem = QStringLiteral("\"%1\": %2").arg(it.key(), problem);
        badKeys.append(it.key());
    }
    // keepOriginal true copies the file aside, because the next write replaces it with only the
    // readable values.
    if (!badKeys.isEmpty())
        setAside(QStringLiteral("holds %1 unreadable value(s), first %2").arg(badKeys.size()).arg(firstProblem), true);
}

// The original bytes are kept under a free "….corrupt" name: moved there when
// the store starts empty, copied there when the readable values were loaded
// (the next write replaces the file with those). If that fails, writes are
// refused so that the file is never silently overwritten.
void UserDefaults::setAside(const QString& problem, bool keepOriginal)
{
    // Example: with ".corrupt" and ".corrupt.2" taken, the file goes to ".corrupt.3".
    const QString aside = freeAsideName(filePath_);
    bool keptAside = false;
    QString asideFailure;
    if (aside.isEmpty()) {
        asideFailure = QStringLiteral("no free name for a copy");
    } else {
        // A copy leaves the original in place for the next write to replace; a rename clears the
        // path, so a later write starts a new file.
        keptAside = keepOriginal ? QFile::copy(filePath_, aside) : QFile::rename(filePath_, aside);
        if (!keptAside)
            asideFailure = QStringLiteral("it could not be moved to \"%1\"").arg(aside);
    }

    const QString outcome = keepOriginal ? QStringLiteral("the other values were loaded")
                                         : QStringLiteral("the defaults start empty");
    if (keptAside) {
        loadError_ = QStringLiteral("The defaults file \"%1\" %2; it was kept as \"%3\" and %4.")
                         .arg(filePath_, problem, aside, outcome);
        return;
    }
    loadError_ = QStringLiteral("The defaults file \"%1\" %2 and was not set aside (%3); %4, and the file will not be overwritten.")
                     .arg(filePath_, problem, asideFailure, outcome);
    // Once this is set, every later writeFile fails with this text and leaves the file untouched.
    writeBlockedReason_ = QStringLiteral("The defaults file \"%1\" was not written because its unreadable contents could not be set aside.")
                              .arg(filePath_);
}

// ---- accessors ---------------------------------------------------------------------

QString UserDefaults::filePath() const { return filePath_; }

QString UserDefaults::loadError() const
{
    const std::lock_guard lock(mutex_);
    return loadError_;
}

QString UserDefaults::lastWriteError() const
{
    const std::lock_guard lock(mutex_);
    return lastWriteError_;
}

template <typename T>
std::optional<T> UserDefaults::read(const QString& key) const
{
    const std::lock_guard lock(mutex_);
    const auto it = values_.constFind(key);
    if (it == values_.constEnd())
        return std::nullopt;
    // A key holding another kind reads as absent: an integer asked for as a double gives nullopt,
    // not a conversion.
    if (const T* value = std::get_if<T>(&*it))
        return *value;
    return std::nullopt;
}

std::optional<bool> UserDefaults::boolValue(const QString& key) const { return read<bool>(key); }
std::optional<qint64> UserDefaults::integerValue(const QString& key) const { return read<qint64>(key); }
std::optional<double> UserDefaults::doubleValue(const QString& key) const { return read<double>(key); }
std::optional<QString> UserDefaults::stringValue(const QString& key) const { return read<QString>(key); }
std::optional<QByteArray> UserDefaults::dataValue(const QString& key) const { return read<QByteArray>(key); }
std::optional<QJsonArray> UserDefaults::listValue(const QString& key) const { return read<QJsonArray>(key); }
std::optional<QJsonObject> UserDefaults::recordValue(const QString& key) const { return read<QJsonObject>(key); }

bool UserDefaults::contains(const QString& key) const
{
    const std::lock_guard lock(mutex_);
    return values_.contains(key);
}

std::optional<UserDefaults::Kind> UserDefaults::kind(const QString& key) const
{
    const std::lock_guard lock(mutex_);
    const auto it = values_.constFind(key);
    if (it == values_.constEnd())
        return std::nullopt;
    // The cast takes the variant's alternative index as the Kind, so Kind's values must follow
    // Value's alternatives in order: bool, qint64, double, QString, QByteArray, QJsonArray,
    // QJsonObject.
    return static_cast<Kind>(it->index());
}

QStringList UserDefaults::keys() const
{
    const std::lock_guard lock(mutex_);
    QStringList result = values_.keys();
    // Sorted, because QHash order is arbitrary.
    result.sort();
    return result;
}

// ---- writing -------------------------------------------------------------------------

model::Result<void> UserDefaults::setBool(const QString& key, bool value) { return store(key, value); }
model::Result<void> UserDefaults::setInteger(const QString& key, qint64 value) { return store(key, value); }

model::Result<void> UserDefaults::setDouble(const QString& key, double value)
{
    // Qt writes NaN and infinity as null, which would read back as nothing.
    if (!std::isfinite(value))
        return model::fail(QStringLiteral("The value for \"%1\" is not a finite number and was not stored.").arg(key));
    return store(key, value);
}

model::Result<void> UserDefaults::setString(const QString& key, const QString& value) { return store(key, value); }
model::Result<void> UserDefaults::setData(const QString& key, const QByteArray& value) { return store(key, value); }
model::Result<void> UserDefaults::setList(const QString& key, const QJsonArray& value) { return store(key, value); }
model::Result<void> UserDefaults::setRecord(const QString& key, const QJsonObject& value) { return store(key, value); }

model::Result<void> UserDefaults::store(const QString& key, Value value)
{
    {
        const std::lock_guard lock(mutex_);
        const auto it = values_.constFind(key);
        // An unchanged value costs no write unless the file is already behind, so storing any
        // value again retries a write that failed earlier.
        if (it != values_.constEnd() && *it == value && !fileIsStaleLocked())
            return {};
        values_.insert(key, std::move(value));
        // writeFile records the generation it wrote; a change made after its snapshot leaves the
        // file behind again.
        ++generation_;
    }
    return writeFile();
}

model::Result<void> UserDefaults::remove(const QString& key)
{
    {
        const std::lock_guard lock(mutex_);
        // Removing a missing key still writes when the file is behind.
        if (values_.remove(key))
            ++generation_;
        else if (!fileIsStaleLocked())
            return {};
    }
    return writeFile();
}

model::Result<void> UserDefaults::setDoubleSoon(const QString& key, double value)
{
    // Non-finite numbers go through setDouble, so they fail at once instead of being queued.
    if (!std::isfinite(value))
        return setDouble(key, value);
    return storeSoon(key, Value(value));
}

model::Result<void> UserDefaults::setIntegerSoon(const QString& key, qint64 value)
{
    return storeSoon(key, Value(value));
}

model::Result<void> UserDefaults::setStringSoon(const QString& key, const QString& value)
{
    return storeSoon(key, Value(value));
}

model::Result<void> UserDefaults::setDataSoon(const QString& key, const QByteArray& value)
{
    return storeSoon(key, Value(value));
}

model::Result<void> UserDefaults::storeSoon(const QString& key, Value value)
{
    QString failure;
    {
        const std::lock_guard lock(mutex_);
        const auto it = values_.constFind(key);
        // Memory changes at once and readers see the value straight away; only the file write is
        // put off.
        if (it == values_.constEnd() || *it != value) {
            values_.insert(key, std::move(value));
            ++generation_;
        }
        // Nothing to queue when there is no file or the file already matches memory.
        if (filePath_.isEmpty() || !fileIsStaleLocked())
            return {};
        // Asked for again all the same: the folder may be back by now.
        failure = lastWriteError_;
    }
    {
        const std::lock_guard lock(writer_->mutex);
        writer_->requested = true;
        // The thread starts with the first request, and never again once stopWriter has set
        // `stop`.
        if (!writer_->thread.joinable() && !writer_->stop)
            writer_->thread = std::thread([this] { runWriter(); });
    }
    writer_->wake.notify_one();
    // What is returned is the last write's failure; the new write has only been queued.
    if (!failure.isEmpty())
        return model::fail(failure);
    return {};
}

model::Result<void> UserDefaults::flush()
{
    {
        const std::lock_guard lock(mutex_);
        // Writes synchronously, and only when memory is ahead of the file.
        if (!fileIsStaleLocked())
            return {};
    }
    return writeFile();
}

void UserDefaults::runWriter()
{
    std::unique_lock lock(writer_->mutex);
    for (;;) {
        // First wait, until a request or stop; the gathering wait follows.
        writer_->wake.wait(lock, [this] { return writer_->stop || writer_->requested; });
        // Gathers the changes that follow; the destructor writes them when
        // it stops the thread meanwhile.
        if (writer_->wake.wait_for(lock, kWriteDelay, [this] { return writer_->stop; }))
            return;
        // Cleared before writing, so a request that arrives during the write causes one more
        // round.
        writer_->requested = false;
        lock.unlock();
        (void)writeFile();
        lock.lock();
    }
}

void UserDefaults::stopWriter()
{
    {
        const std::lock_guard lock(writer_->mutex);
        // Also ends the gathering wait in runWriter early; that thread then returns without
        // writing, leaving the last changes to the destructor's flush.
        writer_->stop = true;
        writer_->wake.notify_one();
    }
    // Not joinable when no Soon setter ever ran.
    if (writer_->thread.joinable())
        writer_->thread.join();
}

model::Result<void> UserDefaults::writeFile()
{
    // One write at a time, each of the values as they stand when it starts:
    // a later write never puts older values in the file.
    const std::lock_guard fileLock(fileMutex_);
    QHash<QString, Value> values;
    quint64 generation = 0;
    QString blocked;
    {
        const std::lock_guard lock(mutex_);
        if (!fileIsStaleLocked())
            return {};  // written meanwhile, by another thread
        // The values are copied under `mutex_` and encoded after it is released, so readers and
        // setters do not wait for the disk.
        values = values_;
        generation = generation_;
        blocked = writeBlockedReason_;
    }
    // On failure this sets `lastWriteError_` and leaves `writtenGeneration_` where it was, so the
    // file stays behind and the next store or flush tries again. On success it records the
    // snapshot's generation, which is older than `generation_` when values changed during the
    // write.
    const auto finished = [this, generation](const QString& failure) -> model::Result<void> {
        const std::lock_guard lock(mutex_);
        lastWriteError_ = failure;
        if (!failure.isEmpty())
            return model::fail(failure);
        writtenGeneration_ = generation;
        return {};
    };
    // A memory-only store counts as written.
    if (filePath_.isEmpty())
        return finished({});
    if (!blocked.isEmpty())
        return finished(blocked);

    // The folder is made first, as it may not exist yet.
    if (auto folder = AppPaths::ensureFolder(QFileInfo(filePath_).absolutePath()); !folder)
        return finished(QStringLiteral("The defaults file \"%1\" could not be written: %2").arg(filePath_, folder.error()));

    QJsonObject root;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        root.insert(it.key(), QJsonObject{{kKindKey, kindName(static_cast<Kind>(it->index()))},
                                          {kValueKey, encodeValue(*it)}});
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);

    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves the old file whole.
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        const QString reason = QStringLiteral("The defaults file \"%1\" could not be written: %2.").arg(filePath_, file.errorString());
        // Discards the unfinished temporary file.
        file.cancelWriting();
        return finished(reason);
    }
    return finished({});
}

}  // namespace tv::platform
