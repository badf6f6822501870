#pragma once
// Where the application keeps its files: the application-support folder
// (data, crash-report spool), the log folder and the configuration folder
// (user defaults). Every function returns an absolute path and creates
// nothing; ensureFolder creates a folder on request. Tests relocate all three
// folders under one root with setRootOverride. Any thread.

#include "model/Result.h"

#include <QString>

namespace tv::platform {

class AppPaths {
public:
    AppPaths() = delete;

    // QStandardPaths::AppDataLocation, e.g. ~/.local/share/<organisation>/<application>.
    [[nodiscard]] static QString applicationSupportFolder();
    // $XDG_STATE_HOME (when set to an absolute path, else ~/.local/state),
    // then "Tessaro Vanta".
    [[nodiscard]] static QString logFolder();
    // QStandardPaths::AppConfigLocation, e.g. ~/.config/<organisation>/<application>.
    [[nodiscard]] static QString configFolder();

    // With a non-empty root, the three folders become root/"ApplicationSupport",
    // root/"Logs" and root/"Config"; an empty root restores the real folders.
    // A relative root is taken relative to the current folder.
    static void setRootOverride(const QString& root);
    [[nodiscard]] static QString rootOverride();

    // Creates `path` and its missing parents; succeeds when it already exists
    // as a folder.
    [[nodiscard]] static model::Result<void> ensureFolder(const QString& path);

    static constexpr const char* kLogFolderName = "Tessaro Vanta";
};

}  // namespace tv::platform
