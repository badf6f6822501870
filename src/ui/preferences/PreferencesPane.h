#pragma once
// The base of the preferences panes and their shared blocks: labels that
// follow the theme's text colours through the window's palette, the section header (a blue symbol and a
// title) and the settings card (the panel colour in a rounded rectangle).
// A pane refreshes its controls in place when the view model changes, so a
// control being dragged or typed into is never rebuilt under the operator.
// Main thread only.

#include "ui/common/SymbolIcon.h"
#include "ui/preferences/PreferencesViewModel.h"

#include <QWidget>

class QBoxLayout;
class QLabel;

namespace tv::ui {

enum class TextTone { primary, secondary };

class PreferencesPane : public QWidget {
    Q_OBJECT

public:
    explicit PreferencesPane(PreferencesViewModel& model, QWidget* parent = nullptr);

    [[nodiscard]] PreferencesViewModel& model() const { return model_; }

protected:
    // Re-reads the owners into the controls.
    virtual void refresh() {}

    QLabel* addLabel(const QString& text, TextTone tone, int pixelSize, QFont::Weight weight = QFont::Normal,
                     QWidget* parent = nullptr);
    // The blue symbol and the title, 6 px apart.
    QWidget* sectionHeader(Symbol symbol, const QString& title);
    // A horizontal line in the divider colour.
    QWidget* divider();

private:
    PreferencesViewModel& model_;
};

// A vertical stack padded 14 px on the panel colour, corners of 8 px.
class SettingsCard final : public QWidget {
public:
    SettingsCard(PreferencesViewModel& model, int spacing, QWidget* parent = nullptr);
    [[nodiscard]] QBoxLayout* column() const { return column_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PreferencesViewModel& model_;
    QBoxLayout* column_;
};

[[nodiscard]] QFont preferencesFont(int pixelSize, QFont::Weight weight = QFont::Normal, bool monospaced = false);

}  // namespace tv::ui
