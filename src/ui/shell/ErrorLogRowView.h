#pragma once
// One entry of the log drawer: its time, severity badge and category tag
// in their columns, its title over its message, and its quick fix when the
// entry has one. The message is never cut: it wraps over as many lines as
// it needs, and its text can be selected with the mouse and copied (Ctrl+C
// or the label's own menu). The quick fix runs the entry's handler, also
// once the entry's banner is gone. The drawer's list makes rows only for
// the entries in view and hands a row another entry as the list scrolls.
// Main thread only.

#include "diagnostics/ErrorLogEntry.h"

#include <QColor>
#include <QWidget>

class QLabel;

namespace tv::ui {

class QuickFixButton;

class ErrorLogRowView final : public QWidget {
    Q_OBJECT

public:
    // Column widths and paddings, pixels.
    static constexpr int kPadding = 8;
    static constexpr int kSpacing = 10;
    static constexpr int kTimeWidth = 58;
    static constexpr int kBadgeWidth = 60;  // at least; the longest badge whole
    static constexpr int kBadgePadding = 5;
    static constexpr int kTagWidth = 65;    // at least; the widest tag whole

    // The theme's text colours.
    struct Look {
        QColor text;
        QColor secondary;
        friend bool operator==(const Look&, const Look&) = default;
    };

    explicit ErrorLogRowView(QWidget* parent = nullptr);

    // Shows `entry` (a copy is kept: the quick fix runs its handler).
    void setEntry(const diagnostics::ErrorLogEntry& entry);
    void setLook(const Look& look);
    [[nodiscard]] const QUuid& entryID() const { return entry_.id; }

    [[nodiscard]] QLabel* timeLabel() const { return time_; }
    [[nodiscard]] QLabel* badge() const { return badge_; }
    [[nodiscard]] QLabel* tag() const { return tag_; }
    [[nodiscard]] QLabel* title() const { return title_; }
    [[nodiscard]] QLabel* message() const { return message_; }
    // Null while the entry has no quick fix (no title or no handler).
    [[nodiscard]] QuickFixButton* quickFix() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshLook();

    diagnostics::ErrorLogEntry entry_;
    Look look_;
    QLabel* time_ = nullptr;
    QWidget* badgeColumn_ = nullptr;  // centres the badge
    QLabel* badge_ = nullptr;
    QLabel* tag_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    QuickFixButton* quickFix_ = nullptr;
};

}  // namespace tv::ui
