#pragma once
// The rules of the main window's shell views as plain functions: the
// work area's section heights and the divider drag, the session-restore
// question, the header bar's project title, and what the error-log toggle
// button and drawer show. Pure, any thread (recoveryAlertMessage formats
// in the given locale).

#include "diagnostics/ErrorLogEntry.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QUrl>

#include <optional>

namespace tv::model {
struct SessionRecoveryData;
}

namespace tv::ui::shell_rules {

// Layout of the work area, in pixels (one point is one pixel here).
inline constexpr double kDefaultTopSectionHeight = 520;
inline constexpr double kMinimumTopSectionHeight = 260;
inline constexpr double kBottomSectionReserve = 160;
inline constexpr double kDividerThickness = 13;
inline constexpr double kInspectorWidth = 380;
inline constexpr int kMinimumWindowWidth = 1100;
inline constexpr int kMinimumWindowHeight = 720;
// The open log drawer's strip, and what it keeps where the work area is
// short: its header and one row of a one-line entry.
inline constexpr int kLogDrawerHeight = 220;
inline constexpr int kMinimumLogDrawerHeight = 104;

// The top section's new height when the work area becomes `workAreaHeight`
// high: shrunk to leave the bottom its room, raised to the minimum; none
// when it stays.
[[nodiscard]] std::optional<double> clampedTopSectionHeight(double stored, double workAreaHeight);
// The top section's height during a drag that started at `startHeight`.
[[nodiscard]] double draggedTopSectionHeight(double startHeight, double translation, double workAreaHeight);
[[nodiscard]] double bottomSectionHeight(double workAreaHeight, double topSectionHeight);
// The top section's height as laid out in sections `sectionsHeight` high:
// the stored height, lowered to leave the bottom section its room (never
// below the minimum). The stored height is not changed.
[[nodiscard]] double shownTopSectionHeight(double stored, double sectionsHeight);

// The heights the work area's parts are laid out at.
struct WorkAreaHeights {
    double topSection = 0;
    double bottomSection = 0;
    double logDrawer = 0;  // 0 while it is closed
};
// `panelsMinimum`: what the top section's panels need to be shown whole
// (the monitors with GO, and the controls row below them). The top section
// is the stored height (lowered beside the open drawer as
// shownTopSectionHeight says), never less than the panels need while the
// area holds them. The open drawer takes its strip along the bottom where
// the bottom section keeps its room beside it; where the area is short it
// gives way first, down to its minimum, and the bottom section after it.
[[nodiscard]] WorkAreaHeights workAreaHeights(double workAreaHeight, double storedTop, double panelsMinimum,
                                              bool drawerOpen);

// "Tessaro Vanta quit unexpectedly. An autosaved session 'Show A' from ... with 3 cues is available. ..."
[[nodiscard]] QString recoveryAlertMessage(const model::SessionRecoveryData& data, const QLocale& locale);

// The file name without its extension; "unsaved project" without a URL.
[[nodiscard]] QString projectTitle(const std::optional<QUrl>& currentProjectURL);
inline constexpr const char* kUnsavedProjectTitle = "unsaved project";

// ---- the error-log toggle button ----
struct ToggleButtonLook {
    bool visible = false;        // some error or warning is in the history
    bool showsError = false;     // red octagon, else yellow triangle
    QString badgeText;           // the unread count, else the history's size
    bool badgeIsUnread = false;  // red badge and outline
};
[[nodiscard]] ToggleButtonLook toggleButtonLook(const QList<diagnostics::ErrorLogEntry>& history, qint64 unreadCount);
// The same from the history's counts: its errors, its warnings and its size.
[[nodiscard]] ToggleButtonLook toggleButtonLook(qsizetype errors, qsizetype warnings, qsizetype historySize,
                                                qint64 unreadCount);

// ---- the drawer ----
// Entries (newest first) of the severity, when one is chosen, whose title,
// message or category tag holds `query` (as typed, any case).
[[nodiscard]] QList<qsizetype> filteredEntryIndices(const QList<diagnostics::ErrorLogEntry>& history,
                                                    std::optional<diagnostics::ErrorSeverity> severity,
                                                    const QString& query);
// Whether the drawer lists `entry` under that severity and search.
[[nodiscard]] bool entryMatches(const diagnostics::ErrorLogEntry& entry,
                                std::optional<diagnostics::ErrorSeverity> severity, const QString& query);
// "All (12)", "Errors (3)": counted over the whole history.
[[nodiscard]] QString chipTitle(const QList<diagnostics::ErrorLogEntry>& history,
                                std::optional<diagnostics::ErrorSeverity> severity);
// The same for a count kept elsewhere.
[[nodiscard]] QString chipTitle(std::optional<diagnostics::ErrorSeverity> severity, qsizetype count);
[[nodiscard]] QString emptyDrawerText(bool historyIsEmpty);

}  // namespace tv::ui::shell_rules
