#include "model/SyncRedundancyRole.h"

#include <QHashFunctions>

namespace tv::model {

namespace {

struct SyncRedundancyRoleRawText {
    SyncRedundancyRole value;
    const char16_t* text;
};

constexpr SyncRedundancyRoleRawText kSyncRedundancyRoleRawTexts[] = {
    {SyncRedundancyRole::standalone, u"Standalone"},
    {SyncRedundancyRole::master, u"Master (Primary)"},
    {SyncRedundancyRole::backup, u"Backup (Hot Standby)"},
};

}  // namespace

QString toString(SyncRedundancyRole value)
{
    for (const auto& entry : kSyncRedundancyRoleRawTexts) {
        if (entry.value == value)
            return QString::fromUtf16(entry.text);
    }
    return {};
}

std::optional<SyncRedundancyRole> fromString(QStringView text, SyncRedundancyRole*)
{
    for (const auto& entry : kSyncRedundancyRoleRawTexts) {
        if (text == QStringView(entry.text))
            return entry.value;
    }
    return std::nullopt;
}

const char* enumTypeName(SyncRedundancyRole*) { return "SyncRedundancyRole"; }

size_t qHash(SyncRedundancyRole value, size_t seed) noexcept
{
    return ::qHash(QStringView(toString(value)), seed);
}

}  // namespace tv::model
