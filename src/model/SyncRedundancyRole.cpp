/*
 * Maps each SyncRedundancyRole to its raw text through one table. That table drives printing,
 * parsing and hashing alike.
 */
#include "model/SyncRedundancyRole.h"

#include "model/EnumTextTable.h"

#include <QHashFunctions>

namespace tv::model {

namespace {

// These texts are what a project stores, so renaming one makes fromString refuse projects saved
// with the old text.
constexpr auto kSyncRedundancyRoleRawTexts = enumTextTable<EnumText<SyncRedundancyRole>>({
    {SyncRedundancyRole::standalone, u"Standalone"},
    {SyncRedundancyRole::master, u"Master (Primary)"},
    {SyncRedundancyRole::backup, u"Backup (Hot Standby)"},
});

}  // namespace

QString toString(SyncRedundancyRole value) { return kSyncRedundancyRoleRawTexts.toText(value); }

std::optional<SyncRedundancyRole> fromString(QStringView text, SyncRedundancyRole*)
{
    return kSyncRedundancyRoleRawTexts.fromText(text);
}

const char* enumTypeName(SyncRedundancyRole*) { return "SyncRedundancyRole"; }

// The hash is taken over the raw text rather than the enum number, so it follows the stored text.
size_t qHash(SyncRedundancyRole value, size_t seed) noexcept
{
    return ::qHash(kSyncRedundancyRoleRawTexts.textView(value), seed);
}

}  // namespace tv::model
