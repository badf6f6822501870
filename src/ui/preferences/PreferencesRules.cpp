#include "ui/preferences/PreferencesRules.h"

#include "ui/common/ThemeColors.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tv::ui::preferences_rules {

const std::vector<AutoSaveChoice>& autoSaveChoices()
{
    static const std::vector<AutoSaveChoice> choices = {
        {QStringLiteral("Disabled"), 0},          {QStringLiteral("Every 1 min"), 1},
        {QStringLiteral("Every 5 min"), 5},       {QStringLiteral("Every 10 min"), 10},
        {QStringLiteral("Every 15 min"), 15},     {QStringLiteral("Every 30 min"), 30},
    };
    return choices;
}

std::optional<int> autoSaveChoiceIndex(std::int64_t minutes)
{
    const auto& choices = autoSaveChoices();
    for (size_t i = 0; i < choices.size(); ++i) {
        // Exact match only: 5 minutes gives row 2, while 7 minutes, not on the menu, gives nothing
        // for the caller to handle.
        if (choices[i].minutes == minutes)
            return static_cast<int>(i);
    }
    return std::nullopt;
}

const std::vector<GravityChoice>& gravityChoices()
{
    static const std::vector<GravityChoice> choices = {
        {QStringLiteral("Aspect Fit (Letterbox)"), QStringLiteral("fit")},
        {QStringLiteral("Aspect Fill (Crop)"), QStringLiteral("fill")},
        {QStringLiteral("Stretch (Fill Canvas)"), QStringLiteral("stretch")},
    };
    return choices;
}

std::optional<int> gravityChoiceIndex(const QString& stored)
{
    const auto& choices = gravityChoices();
    for (size_t i = 0; i < choices.size(); ++i) {
        // Matches the stored key case-sensitively: "fill" gives row 1, "Fill" gives nothing.
        if (choices[i].stored == stored)
            return static_cast<int>(i);
    }
    return std::nullopt;
}

QString fadeDurationText(double seconds)
{
    // Always two decimals: 1.5 shows as "1.50s", 2 as "2.00s".
    return QString::asprintf("%.2fs", seconds);
}

int fadeSliderStep(double seconds)
{
    // NaN and infinities give lround no usable step, so they map to the first step.
    if (!std::isfinite(seconds))
        return 0;
    // Rounds to the nearest whole step, with halves away from zero, then clamps: negative seconds
    // give step 0, and anything past the last step gives kFadeSteps.
    return std::clamp(static_cast<int>(std::lround(seconds / kFadeStep)), 0, kFadeSteps);
}

double fadeSecondsForStep(int step)
{
    // Clamping first keeps a stray slider value inside the same range fadeSliderStep produces, so
    // converting back and forth never leaves it.
    return std::clamp(step, 0, kFadeSteps) * kFadeStep;
}

bool passesShortcutFilter(const QString& title, const QString& currentText, const QString& filter)
{
    if (filter.isEmpty())
        return true;
    // Case-insensitive substring search on either the command's title or its current key text, so
    // "ctrl" finds a command bound to Ctrl+S.
    return title.contains(filter, Qt::CaseInsensitive) || currentText.contains(filter, Qt::CaseInsensitive);
}

QString shortcutChipText(bool isRecording, const QString& currentText)
{
    return isRecording ? QStringLiteral("Press shortcut\u2026") : currentText;
}

QString shortcutChipTooltip(bool isRecording)
{
    return isRecording ? QStringLiteral("Press the new key combination, or click to cancel")
                       : QStringLiteral("Click to change this shortcut");
}

QString restoreTooltip(const QString& defaultText)
{
    return QStringLiteral("Restore the default (") + defaultText + QLatin1Char(')');
}

bool isUpdateHold(bool isShowActive, bool isProjectOutputActive)
{
    return isShowActive || isProjectOutputActive;
}

bool isUpdateButtonEnabled(bool canCheckForUpdates, bool updateHold)
{
    return canCheckForUpdates && !updateHold;
}

QString updateButtonTooltip(bool updateHold)
{
    return updateHold
               ? QStringLiteral("Updates are paused while a show is active (Show Mode locked, program loaded, or "
                                "outputs open)")
               : QStringLiteral("Check for software updates");
}

std::optional<QString> updateWarning(bool updateHold, bool isShowModeLocked)
{
    if (!updateHold)
        return std::nullopt;
    // When updates are held, the Show Mode lock decides which of the two warnings is shown.
    return isShowModeLocked
               ? QStringLiteral("\u26A0\uFE0F Software updates are locked out while Show Mode is active.")
               : QStringLiteral("\u26A0\uFE0F Software updates are paused while a show is active \u2014 clear the "
                                "program and close outputs to update.");
}

QString versionLine(const QString& version, const QString& build)
{
    return QStringLiteral("Version ") + version + QStringLiteral(" (Build ") + build + QLatin1Char(')');
}

std::vector<ThirdPartyComponent> filteredComponents(const std::vector<ThirdPartyComponent>& components,
                                                    const QString& query)
{
    // Only this emptiness test trims. The needle keeps the query's spaces, so " mit" matches only
    // where a space comes before "mit".
    if (query.trimmed().isEmpty())
        return components;
    const QString needle = query.toLower();
    std::vector<ThirdPartyComponent> matching;
    for (const ThirdPartyComponent& component : components) {
        for (const QString* field : {&component.name, &component.licenseType, &component.category,
                                     &component.copyright, &component.summary}) {
            if (field->toLower().contains(needle)) {
                matching.push_back(component);
                // Stops at the first matching field, so each component is added at most once, in
                // the input's order.
                break;
            }
        }
    }
    return matching;
}

QColor licenseBadgeColor(const QString& licenseType)
{
    // Checks run in order and the first hit wins: "Apache or MIT" is orange, and "LGPL" contains
    // "GPL", so it is purple. Only the MIT and Expat tests ignore case.
    if (licenseType.contains(QLatin1String("Apache")))
        return system_color::orange();
    if (licenseType.contains(QLatin1String("mit"), Qt::CaseInsensitive)
        || licenseType.contains(QLatin1String("expat"), Qt::CaseInsensitive))
        return system_color::green();
    if (licenseType.contains(QLatin1String("zlib")))
        return system_color::yellow();
    if (licenseType.contains(QLatin1String("BSD")))
        return system_color::blue();
    if (licenseType.contains(QLatin1String("GPL")))
        return system_color::purple();
    return system_color::cyan();
}

QString firstCopyrightLine(const QString& notice)
{
    static const QLatin1String field("Copyright:");
    const QList<QStringView> lines = QStringView(notice).split(QLatin1Char('\n'));
    for (QStringView line : lines) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.startsWith(field)) {
            const QStringView rest = trimmed.mid(field.size()).trimmed();
            if (!rest.isEmpty())
                return rest.toString();
        }
    }
    // Copyright files older than the machine-readable format (the X.Org
    // libraries') carry plain notices: "Copyright \u00A9 2000, Compaq ...",
    // "Copyright (C) 2003 ...".
    static const QRegularExpression plain(
        QStringLiteral("^Copyright\\s+(?:\u00A9|\\([Cc]\\))\\s*(\\S.*?)[,\\s]*$"));
    for (QStringView line : lines) {
        const QRegularExpressionMatch match = plain.match(line.trimmed().toString());
        if (match.hasMatch())
            return match.captured(1);
    }
    return {};
}

QStringList ndiLicenseFileCandidates(const QString& runtimePath)
{
    static const QLatin1String name("libndi_licenses.txt");
    // Cuts at the last slash. With no slash, lastIndexOf's -1 is raised to 0 and the folder is
    // empty. For "/opt/ndi/lib/libndi.so" the folder is "/opt/ndi/lib" and the parent is
    // "/opt/ndi".
    const QString folder = runtimePath.left(std::max<qsizetype>(runtimePath.lastIndexOf(QLatin1Char('/')), 0));
    const QString parent = folder.left(std::max<qsizetype>(folder.lastIndexOf(QLatin1Char('/')), 0));
    // For that path the candidates are "/opt/ndi/lib/libndi_licenses.txt",
    // "/opt/ndi/libndi_licenses.txt" and "/opt/ndi/lib/licenses/libndi_licenses.txt", in that
    // order.
    return {folder + QLatin1Char('/') + name, parent + QLatin1Char('/') + name,
            folder + QStringLiteral("/licenses/") + name};
}

QString ndiNoRuntimeNotice()
{
    return QStringLiteral(
        "NDI\u00AE is a registered trademark of Vizrt NDI AB.\n\n"
        "Tessaro Vanta does not include the NDI runtime. NDI output and NDI sources use the NDI runtime library "
        "(libndi) when it is installed on this computer. The runtime is installed separately and is used under "
        "the NDI SDK license agreement that comes with it (libndi_licenses.txt, beside the library).\n\n"
        "No NDI runtime was found on this computer: NDI output and NDI sources are unavailable until one is "
        "installed.");
}

QString ndiRuntimeStatement(const QString& runtimePath)
{
    // arg fills %1 with the path exactly as given, without quotes.
    return QStringLiteral("The NDI runtime at %1 is installed separately and carries its own licence terms.")
        .arg(runtimePath);
}

}  // namespace tv::ui::preferences_rules
