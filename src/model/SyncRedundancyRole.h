#pragma once
// SyncRedundancyRole: the stage-sync role of this machine. The raw text is
// what the user sees and what a project's external-control block stores.
// Any thread.

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

namespace tv::model {

enum class SyncRedundancyRole {
    standalone,
    master,
    backup,
};

inline constexpr std::array<SyncRedundancyRole, 3> kAllSyncRedundancyRoles{
    SyncRedundancyRole::standalone,
    SyncRedundancyRole::master,
    SyncRedundancyRole::backup,
};

[[nodiscard]] QString toString(SyncRedundancyRole value);
// Exactly one of the raw texts, case-sensitive; anything else is none.
[[nodiscard]] std::optional<SyncRedundancyRole> fromString(QStringView text, SyncRedundancyRole* /*tag*/);
[[nodiscard]] const char* enumTypeName(SyncRedundancyRole* /*tag*/);
// Follows the raw text, so equal values hash alike.
[[nodiscard]] size_t qHash(SyncRedundancyRole value, size_t seed = 0) noexcept;

}  // namespace tv::model
