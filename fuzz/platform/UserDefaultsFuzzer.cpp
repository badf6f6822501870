// libFuzzer target: arbitrary bytes as the settings file ("defaults.json")
// that UserDefaults reads when the application starts. Whatever loads must
// read back by its kind; after one more setting is stored, the file the
// store wrote must load again without a complaint and give every value
// back unchanged. A file that does not load fully is set aside, never lost.

#include "platform/UserDefaults.h"
#include "support/FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>

namespace {

using tv::platform::UserDefaults;

const QString kProbeKey = QStringLiteral("fuzz.probe");

[[noreturn]] void finding(const char* what, const QString& detail = {})
{
    std::fprintf(stderr, "user defaults: %s %s\n", what, qUtf8Printable(detail));
    std::abort();
}

bool readsBack(const UserDefaults& store, const QString& key)
{
    const auto kind = store.kind(key);
    if (!kind)
        return false;
    switch (*kind) {
    case UserDefaults::Kind::boolean: return store.boolValue(key).has_value();
    case UserDefaults::Kind::integer: return store.integerValue(key).has_value();
    case UserDefaults::Kind::real: return store.doubleValue(key).has_value();
    case UserDefaults::Kind::text: return store.stringValue(key).has_value();
    case UserDefaults::Kind::data: return store.dataValue(key).has_value();
    case UserDefaults::Kind::list: return store.listValue(key).has_value();
    case UserDefaults::Kind::record: return store.recordValue(key).has_value();
    }
    return false;
}

bool sameValue(const UserDefaults& a, const UserDefaults& b, const QString& key)
{
    if (a.kind(key) != b.kind(key))
        return false;
    return a.boolValue(key) == b.boolValue(key) && a.integerValue(key) == b.integerValue(key)
           && a.doubleValue(key) == b.doubleValue(key) && a.stringValue(key) == b.stringValue(key)
           && a.dataValue(key) == b.dataValue(key) && a.listValue(key) == b.listValue(key)
           && a.recordValue(key) == b.recordValue(key);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tv::fuzz::initialiseApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A fresh folder each time: a set-aside file would change the next run.
    const QString path = tv::fuzz::writeScratchFile(std::span(data, size), QString::fromLatin1(UserDefaults::kFileName));
    const QDir folder = QFileInfo(path).dir();
    for (const QString& aside : folder.entryList({QStringLiteral("*.corrupt*")}, QDir::Files))
        QFile::remove(folder.filePath(aside));

    const auto store = std::make_unique<UserDefaults>(path);
    const QStringList keys = store->keys();
    for (const QString& key : keys) {
        if (!readsBack(*store, key))
            finding("a loaded value does not read back by its kind", key);
    }
    const bool setAside = !store->loadError().isEmpty();
    if (setAside && folder.entryList({QStringLiteral("*.corrupt*")}, QDir::Files).isEmpty()
        && !QFile::exists(path))
        finding("a file that did not load was neither kept nor set aside", store->loadError());

    const auto stored = store->setBool(kProbeKey, true);
    if (!stored)
        return 0;  // writes blocked, say, because the file could not be set aside
    const auto reloaded = std::make_unique<UserDefaults>(path);
    if (!reloaded->loadError().isEmpty())
        finding("the file the store wrote does not load again:", reloaded->loadError());
    if (reloaded->keys() != store->keys())
        finding("the keys change through a write and a load");
    for (const QString& key : store->keys()) {
        if (!sameValue(*store, *reloaded, key))
            finding("a value changes through a write and a load", key);
    }
    return 0;
}
