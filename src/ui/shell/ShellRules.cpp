/*
 * Layout arithmetic and display rules for the main window's shell. Section heights are held
 * between a minimum top height and a reserve kept for the bottom section below the divider, and
 * workAreaHeights combines those limits with the log drawer's strip. The other functions word the
 * recovery question and the project title, and they count and filter an error-log list by severity
 * and search text for the toggle button and the drawer. Each result depends only on the arguments.
 */
#include "ui/shell/ShellRules.h"

#include "diagnostics/KnownErrorCategory.h"
#include "model/SessionRecoveryData.h"
#include "platform/MediumDateFormat.h"

#include <QFileInfo>

#include <algorithm>

namespace tv::ui::shell_rules {

std::optional<double> clampedTopSectionHeight(double stored, double workAreaHeight)
{
    // The top section may grow only until the bottom section keeps its reserve, but the limit
    // never falls below the top minimum. Example: a 600-pixel area gives max(600 − 160, 260) =
    // 440, and a 380-pixel area gives 260, so on short areas the minimum wins over the reserve.
    const double limit = std::max(workAreaHeight - kBottomSectionReserve, kMinimumTopSectionHeight);
    // In a 600-pixel area, a stored 500 returns 440, a stored 200 returns 260, and a stored 300
    // returns nullopt, which leaves the stored value as it is.
    if (limit < stored)
        return limit;
    if (stored < kMinimumTopSectionHeight)
        return kMinimumTopSectionHeight;
    return std::nullopt;
}

double draggedTopSectionHeight(double startHeight, double translation, double workAreaHeight)
{
    const double limit = std::max(workAreaHeight - kBottomSectionReserve, kMinimumTopSectionHeight);
    // The result follows the pointer but stays between 260 and the limit. Example: starting at 400
    // and dragging +100 in a 600-pixel area gives min(500, 440) = 440.
    return std::max(std::min(startHeight + translation, limit), kMinimumTopSectionHeight);
}

double shownTopSectionHeight(double stored, double sectionsHeight)
{
    // This only lowers the height and never raises it: a stored 200 in 600-pixel sections stays
    // 200, because min(200, 440) = 200.
    return std::min(stored, std::max(sectionsHeight - kBottomSectionReserve, kMinimumTopSectionHeight));
}

WorkAreaHeights workAreaHeights(double workAreaHeight, double storedTop, double panelsMinimum, bool drawerOpen)
{
    WorkAreaHeights heights;
    if (drawerOpen) {
        // The drawer's room is what remains after the top section (at least its panels' need or
        // the top minimum) and the bottom reserve. It is clamped to 104–220 and then capped at the
        // whole area. Example: a 720-pixel area with panels at 300 gives 720 − 300 − 160 = 260,
        // clamped to 220. A 500-pixel area gives 40, raised to 104.
        const double room =
            workAreaHeight - std::max(panelsMinimum, kMinimumTopSectionHeight) - kBottomSectionReserve;
        heights.logDrawer =
            std::min(std::clamp(room, double(kMinimumLogDrawerHeight), double(kLogDrawerHeight)), workAreaHeight);
    }
    const double sections = workAreaHeight - heights.logDrawer;
    const double stored = drawerOpen ? shownTopSectionHeight(storedTop, sections) : storedTop;
    // Example: a 720-pixel area, drawer open at 220, stored 520, panels 300. The sections are 500
    // high, the shown height is min(520, 340) = 340, the top is min(max(340, 300), 487) = 340, and
    // the bottom is 500 − 340 − 13 = 147.
    heights.topSection = std::min(std::max(stored, panelsMinimum), std::max(sections - kDividerThickness, 0.0));
    heights.bottomSection = bottomSectionHeight(sections, heights.topSection);
    return heights;
}

double bottomSectionHeight(double workAreaHeight, double topSectionHeight)
{
    return std::max(workAreaHeight - topSectionHeight - kDividerThickness, 0.0);
}

QString recoveryAlertMessage(const model::SessionRecoveryData& data, const QLocale& locale)
{
    QString name;
    if (data.projectName)
        name = *data.projectName;
    else if (data.originalProjectURL)
        name = QFileInfo(data.originalProjectURL->path()).completeBaseName();
    else
        name = QStringLiteral("Untitled Session");
    // The cue count comes from the project data's item list.
    const qsizetype count = static_cast<qsizetype>(data.projectData.items().size());
    return QStringLiteral("Tessaro Vanta quit unexpectedly. An autosaved session '") + name
           + QStringLiteral("' from ") + platform::formatMediumDateShortTime(data.timestamp.toLocalTime(), locale)
           + QStringLiteral(" with ") + QString::number(count) + QStringLiteral(" cue")
           + (count == 1 ? QString() : QStringLiteral("s"))
           + QStringLiteral(" is available. Would you like to restore it?");
}

QString projectTitle(const std::optional<QUrl>& currentProjectURL)
{
    // An empty URL is treated the same as a missing one.
    if (!currentProjectURL || currentProjectURL->isEmpty())
        return QString::fromLatin1(kUnsavedProjectTitle);
    // completeBaseName drops only the last suffix, so "show.v2.tvp" becomes "show.v2".
    return QFileInfo(currentProjectURL->path()).completeBaseName();
}

ToggleButtonLook toggleButtonLook(const QList<diagnostics::ErrorLogEntry>& history, qint64 unreadCount)
{
    qsizetype errors = 0;
    qsizetype warnings = 0;
    for (const auto& entry : history) {
        // Each comparison adds 0 or 1. Info entries are counted in neither tally, but they still
        // count in the history size.
        errors += entry.severity == diagnostics::ErrorSeverity::error;
        warnings += entry.severity == diagnostics::ErrorSeverity::warning;
    }
    return toggleButtonLook(errors, warnings, history.size(), unreadCount);
}

ToggleButtonLook toggleButtonLook(qsizetype errors, qsizetype warnings, qsizetype historySize, qint64 unreadCount)
{
    ToggleButtonLook look;
    look.showsError = errors > 0;
    look.visible = errors > 0 || warnings > 0;
    look.badgeIsUnread = unreadCount > 0;
    // The badge shows the unread count only when it is positive; zero or a negative count falls
    // back to the history's size.
    look.badgeText = QString::number(look.badgeIsUnread ? unreadCount : historySize);
    return look;
}

bool entryMatches(const diagnostics::ErrorLogEntry& entry, std::optional<diagnostics::ErrorSeverity> severity,
                  const QString& query)
{
    if (severity && entry.severity != *severity)
        return false;
    // An empty query matches every entry of the chosen severity. Otherwise it is a
    // case-insensitive substring test on the title, the message and the category's log tag, in
    // that order.
    return query.isEmpty() || entry.title.contains(query, Qt::CaseInsensitive)
           || entry.message.contains(query, Qt::CaseInsensitive)
           || diagnostics::logTag(entry.category).contains(query, Qt::CaseInsensitive);
}

QList<qsizetype> filteredEntryIndices(const QList<diagnostics::ErrorLogEntry>& history,
                                      std::optional<diagnostics::ErrorSeverity> severity, const QString& query)
{
    QList<qsizetype> indices;
    // The returned indices point into `history` and keep its order, so the drawer can map rows
    // back to entries.
    for (qsizetype i = 0; i < history.size(); ++i) {
        if (entryMatches(history.at(i), severity, query))
            indices.append(i);
    }
    return indices;
}

QString chipTitle(const QList<diagnostics::ErrorLogEntry>& history, std::optional<diagnostics::ErrorSeverity> severity)
{
    // Without a severity, the whole history's size is used, so info entries count toward "All".
    const auto count = severity ? std::count_if(history.begin(), history.end(),
                                                [&](const auto& entry) { return entry.severity == *severity; })
                                : history.size();
    return chipTitle(severity, count);
}

QString chipTitle(std::optional<diagnostics::ErrorSeverity> severity, qsizetype count)
{
    QString prefix = QStringLiteral("All (");
    if (severity == diagnostics::ErrorSeverity::error)
        prefix = QStringLiteral("Errors (");
    else if (severity == diagnostics::ErrorSeverity::warning)
        prefix = QStringLiteral("Warnings (");
    else if (severity == diagnostics::ErrorSeverity::info)
        prefix = QStringLiteral("Info (");
    return prefix + QString::number(count) + QStringLiteral(")");
}

QString emptyDrawerText(bool historyIsEmpty)
{
    return historyIsEmpty ? QStringLiteral("No errors or diagnostic events logged during this session.")
                          : QStringLiteral("No log entries match the current search or filter.");
}

}  // namespace tv::ui::shell_rules
