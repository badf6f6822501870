#pragma once
// PreferencesViewModel: what the preferences window and its panes read: the
// theme's colours of the moment, the window's own state (the category
// shown, the shortcut filter and the two OSC port texts being typed) and
// the owners the panes write through.
// `changed` fires once per event-loop turn after the settings, the keyboard
// handler, the hub, the preview mute or the updater changed; the window's
// own state has its own signals. Main thread only.

#include "model/AppTheme.h"
#include "ui/PanelServices.h"
#include "ui/common/CoalescedRefresh.h"
#include "ui/preferences/PreferenceCategory.h"

#include <QColor>
#include <QObject>

namespace tv::ui {

// The two OSC port texts being typed, kept by the window so that they
// outlive the OSC tab (which is made again on each visit). Refilled from
// the running listener and sender each time the window is shown.
struct OSCPortTexts {
    QString port = QStringLiteral("53000");
    QString feedbackPort = QStringLiteral("53001");
};

class PreferencesViewModel final : public QObject {
    Q_OBJECT

public:
    // `services` must outlive the view model; settings are required, the
    // rest may be absent (their panes then show what they can).
    explicit PreferencesViewModel(const PanelServices& services, QObject* parent = nullptr);

    [[nodiscard]] const PanelServices& services() const { return services_; }

    [[nodiscard]] model::AppTheme theme() const;
    [[nodiscard]] double brightness() const;
    [[nodiscard]] QColor primaryTextColor() const;
    [[nodiscard]] QColor secondaryTextColor() const;
    [[nodiscard]] QColor dividerColor() const;
    [[nodiscard]] QColor panelColor() const;
    [[nodiscard]] QColor backgroundColor() const;
    // Light for Light Mode and for the other themes from 0.45 on.
    [[nodiscard]] bool isDarkScheme() const;

    // None shows the General pane.
    [[nodiscard]] std::optional<PreferenceCategory> selectedCategory() const { return selectedCategory_; }
    void setSelectedCategory(std::optional<PreferenceCategory> category);
    [[nodiscard]] const QString& shortcutSearchQuery() const { return shortcutSearchQuery_; }
    void setShortcutSearchQuery(const QString& query);
    // Edited in place by the OSC tab.
    [[nodiscard]] OSCPortTexts& oscPortTexts() { return oscPortTexts_; }

Q_SIGNALS:
    void changed();
    void selectedCategoryChanged();
    void shortcutSearchQueryChanged();

private:
    void scheduleChanged();

    PanelServices services_;
    CoalescedRefresh changedSoon_{this, [this] { Q_EMIT changed(); }};
    std::optional<PreferenceCategory> selectedCategory_ = PreferenceCategory::general;
    QString shortcutSearchQuery_;
    OSCPortTexts oscPortTexts_;
};

}  // namespace tv::ui
