#pragma once
// The components the acknowledgements list: the Debian packages the
// executable links, as gathered at configure time into :/notices/
// (components.json and one notice per row, the package's copyright file
// followed by the licence texts it names). Main thread only.

#include "ui/preferences/PreferencesRules.h"

#include <optional>
#include <vector>

namespace tv::ui {

// The rows in table order; read once, then kept.
[[nodiscard]] const std::vector<preferences_rules::ThirdPartyComponent>& thirdPartyComponents();
// The NDI row for the runtime at `runtimePath`: its licence file's text
// when one lies near it and reads as UTF-8 of at most 1 MiB, else a line
// naming the runtime. Without a runtime the row stays, with a notice of
// our own that says where the NDI terms come from and that no runtime was
// found, and no licence file.
[[nodiscard]] preferences_rules::ThirdPartyComponent ndiComponent(const std::optional<QString>& runtimePath);
// The full notice of a row; empty when its resource cannot be read.
[[nodiscard]] QString noticeText(const preferences_rules::ThirdPartyComponent& component);

}  // namespace tv::ui
