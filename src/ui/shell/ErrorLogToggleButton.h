#pragma once
// The header bar's "Errors" button: a severity mark, the caption and a
// count badge (the unread count on red, else the history's size); shown
// only while the history holds an error or a warning; opens and closes the
// log drawer. Main thread only.

#include "ui/shell/ShellRules.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QStaticText>
#include <QUuid>

namespace tv::app {
class SettingsManager;
}
namespace tv::diagnostics {
class ErrorManager;
}

namespace tv::ui {

class ErrorLogToggleButton final : public QAbstractButton {
    Q_OBJECT

public:
    ErrorLogToggleButton(diagnostics::ErrorManager& errors, app::SettingsManager& settings, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void countNewEntries();
    [[nodiscard]] int badgeTextWidth() const;

    diagnostics::ErrorManager& errors_;
    app::SettingsManager& settings_;
    // Running counts of the history: the manager only puts new entries in
    // front or clears it, so a new entry is counted alone instead of the
    // whole history being gone over for every change and every paint.
    qsizetype seenCount_ = 0;
    QUuid seenNewestID_;
    qsizetype errorCount_ = 0;
    qsizetype warningCount_ = 0;
    shell_rules::ToggleButtonLook look_;
    // Measured once: a metrics object made per change costs more than the
    // rest of the button's work.
    QFontMetrics captionMetrics_;
    QFontMetrics badgeMetrics_;        // read
    QFontMetrics unreadBadgeMetrics_;  // unread, bold
    int captionWidth_ = 0;
    // Laid out once, and the badge once per new text: each entry repaints
    // the button, which drew both texts anew every time.
    QStaticText caption_;
    QStaticText badge_;
    QString badgeShown_;
    QFont captionLaidOutWith_;
    QFont badgeLaidOutWith_;
    QSize sizeHint_;
};

}  // namespace tv::ui
