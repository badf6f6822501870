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

#include <cmath>
#include <limits>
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

bool harnessActive() { return qEnvironmentVariable("TV_TEST_HARNESS") == QLatin1String("1"); }

struct KindName {
    UserDefaults::Kind kind;
    const char* name;
};
constexpr KindName kKindNames[] = {
    {UserDefaults::Kind::boolean, "bool"},  {UserDefaults::Kind::integer, "integer"},
    {UserDefaults::Kind::real, "double"},   {UserDefaults::Kind::text, "text"},
    {UserDefaults::Kind::data, "data"},     {UserDefaults::Kind::list, "list"},
    {UserDefaults::Kind::record, "record"},
};

QString asideName(const QString& filePath, int attempt)
{
    const QString base = filePath + QString::fromUtf8(UserDefaults::kCorruptSuffix);
    return attempt == 1 ? base : base + QStringLiteral(".%1").arg(attempt);
}

QString freeAsideName(const QString& filePath)
{
    for (int attempt = 1; attempt <= kMaxAsideNames; ++attempt) {
        const QString candidate = asideName(filePath, attempt);
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
    return {};
}

}  // namespace

// ---- construction ------------------------------------------------------------

UserDefaults::UserDefaults(QString filePath) : UserDefaults(std::move(filePath), nullptr) {}

UserDefaults::UserDefaults(QString filePath, std::unique_ptr<QTemporaryDir> ownedFolder)
    : filePath_(std::move(filePath)), ownedFolder_(std::move(ownedFolder))
{
    load();
}

UserDefaults::~UserDefaults() = default;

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
    return mismatch;
}

}  // namespace

// ---- loading ---------------------------------------------------------------------

void UserDefaults::load()
{
    if (filePath_.isEmpty())
        return;
    const QFileInfo info(filePath_);
    if (!info.exists() && !info.isSymLink())
        return;

    QFile file(filePath_);
    if (!file.open(QIODevice::ReadOnly)) {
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
    if (!badKeys.isEmpty())
        setAside(QStringLiteral("holds %1 unreadable value(s), first %2").arg(badKeys.size()).arg(firstProblem), true);
}

// The original bytes are kept under a free "….corrupt" name: moved there when
// the store starts empty, copied there when the readable values were loaded
// (the next write replaces the file with those). If that fails, writes are
// refused so that the file is never silently overwritten.
void UserDefaults::setAside(const QString& problem, bool keepOriginal)
{
    const QString aside = freeAsideName(filePath_);
    bool keptAside = false;
    QString asideFailure;
    if (aside.isEmpty()) {
        asideFailure = QStringLiteral("no free name for a copy");
    } else {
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
    return static_cast<Kind>(it->index());
}

QStringList UserDefaults::keys() const
{
    const std::lock_guard lock(mutex_);
    QStringList result = values_.keys();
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
    const std::lock_guard lock(mutex_);
    const auto it = values_.constFind(key);
    if (it != values_.constEnd() && *it == value && !fileIsStale_)
        return {};
    values_.insert(key, std::move(value));
    return writeLocked();
}

model::Result<void> UserDefaults::remove(const QString& key)
{
    const std::lock_guard lock(mutex_);
    if (!values_.remove(key) && !fileIsStale_)
        return {};
    return writeLocked();
}

model::Result<void> UserDefaults::writeLocked()
{
    if (filePath_.isEmpty())
        return {};
    const auto failed = [this](const QString& reason) -> model::Result<void> {
        fileIsStale_ = true;
        lastWriteError_ = reason;
        return model::fail(reason);
    };
    if (!writeBlockedReason_.isEmpty())
        return failed(writeBlockedReason_);

    if (auto folder = AppPaths::ensureFolder(QFileInfo(filePath_).absolutePath()); !folder)
        return failed(QStringLiteral("The defaults file \"%1\" could not be written: %2").arg(filePath_, folder.error()));

    QJsonObject root;
    for (auto it = values_.constBegin(); it != values_.constEnd(); ++it)
        root.insert(it.key(), QJsonObject{{kKindKey, kindName(static_cast<Kind>(it->index()))},
                                          {kValueKey, encodeValue(*it)}});
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);

    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        const QString reason = QStringLiteral("The defaults file \"%1\" could not be written: %2.").arg(filePath_, file.errorString());
        file.cancelWriting();
        return failed(reason);
    }
    fileIsStale_ = false;
    lastWriteError_.clear();
    return {};
}

}  // namespace tv::platform
