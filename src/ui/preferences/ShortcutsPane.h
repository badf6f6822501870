#pragma once
// The Shortcuts pane: the 21 show actions in their three groups, filtered
// by the window's filter text, each with its shortcut chip (click to
// record), clear and restore buttons; "Reset All to Defaults"; the keyboard
// handler's notice; and the fixed menu shortcuts. The bindings, recording
// and notice live in the keyboard handler, which also takes the recorded
// key press; the rows are made once and shown, hidden and relabelled in
// place. Leaving the pane ends a recording. Main thread only.

#include "app/KeyboardAction.h"
#include "ui/preferences/PreferencesPane.h"

#include <array>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tv::ui {

class ShortcutsPane final : public PreferencesPane {
    Q_OBJECT

public:
    static constexpr const char* kResetAllTitle = "Reset All to Defaults";
    static constexpr const char* kFixedTitle = "Menu command shortcuts (fixed)";

    explicit ShortcutsPane(PreferencesViewModel& model, QWidget* parent = nullptr);
    ~ShortcutsPane() override;

    [[nodiscard]] QLineEdit* filterField() const { return filter_; }
    [[nodiscard]] QPushButton* resetAllButton() const { return resetAll_; }
    [[nodiscard]] QLabel* noticeText() const { return noticeText_; }
    [[nodiscard]] QWidget* noticeBox() const { return notice_; }
    [[nodiscard]] QPushButton* chip(app::KeyboardAction action) const;
    [[nodiscard]] QToolButton* clearButton(app::KeyboardAction action) const;
    [[nodiscard]] QToolButton* restoreButton(app::KeyboardAction action) const;
    // Shown (not hidden by the filter).
    [[nodiscard]] bool isRowShown(app::KeyboardAction action) const;
    [[nodiscard]] bool isSectionShown(app::KeyboardActionCategory category) const;
    [[nodiscard]] QToolButton* fixedListToggle() const { return fixedToggle_; }
    [[nodiscard]] QWidget* fixedList() const { return fixedList_; }

protected:
    void refresh() override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Row {
        QWidget* row = nullptr;
        QWidget* dividerAfter = nullptr;
        QPushButton* chip = nullptr;
        QToolButton* clear = nullptr;
        QToolButton* restore = nullptr;
    };
    struct Section {
        QWidget* section = nullptr;
        std::vector<app::KeyboardAction> actions;
    };
    QWidget* makeSection(app::KeyboardActionCategory category);
    QWidget* makeRow(app::KeyboardAction action, QWidget* parent);
    QWidget* makeFixedList();
    void applyFilter();

    QPushButton* resetAll_ = nullptr;
    QWidget* notice_ = nullptr;
    QLabel* noticeText_ = nullptr;
    QLineEdit* filter_ = nullptr;
    std::array<Row, app::kAllKeyboardActions.size()> rows_{};
    std::array<Section, 3> sections_{};
    QToolButton* fixedToggle_ = nullptr;
    QWidget* fixedList_ = nullptr;
};

}  // namespace tv::ui
