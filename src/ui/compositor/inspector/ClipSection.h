#pragma once
// ClipSection: one block of the compositor's clip inspector (the header,
// media and source, timing, transform and layout, visual effects, audio,
// animation). A section lays out its controls once (build(), from its
// constructor) and writes through the inspector's view model. Once per
// event-loop turn after a change, the clip inspector hands every section
// the same plain state (apply(), which sets the controls in place, so a
// held slider or a focused field keeps its value), and the theme's colours
// when they changed (applyColors()). Main thread only.

#include "model/AppTheme.h"
#include "model/KeyframeProperty.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;

namespace tv::ui {

class ClipInspectorViewModel;
struct ClipInspectorState;
class ScrubbableNumberField;

// The colours the sections paint with, and the two states that recolour
// them; the inspector applies them again only when one of these changes.
struct ClipSectionColors {
    QColor primary;
    QColor secondary;
    QColor divider;
    QColor panel;
    QColor surface;
    bool locked = false;  // the lock button turns red
    bool muted = false;   // the speaker is crossed out
};

class ClipSection : public QWidget {
public:
    using ThemeSource = std::function<model::AppTheme()>;

    // `theme` none: the dark theme.
    ClipSection(ClipInspectorViewModel& viewModel, ThemeSource theme, QWidget* parent);

    // Sets the controls from `state`; called only while a clip is shown.
    virtual void apply(const ClipInspectorState& state) = 0;
    // Paints the section's captions in the secondary colour; sections add their own.
    virtual void applyColors(const ClipSectionColors& colors);

    // The section's keyframe toggle of `property`; none when it has none.
    [[nodiscard]] QToolButton* keyframeToggle(model::KeyframeProperty property) const;

protected:
    static constexpr int kSliderSteps = 1000;  // of a 0 ... 1 slider (opacity, volume) and the effect sliders

    [[nodiscard]] model::AppTheme theme() const;
    // A caption of the section, painted in the secondary colour.
    QLabel* addCaption(QLabel* caption);
    // A keyframe toggle of the section, set by applyKeyframeToggles().
    QToolButton* makeKeyframeToggle(model::KeyframeProperty property, QWidget* parent);
    // Each toggle's help text, tint and diamond from the state.
    void applyKeyframeToggles(const ClipInspectorState& state);

    // ---- widget pieces shared by the sections ----
    static QToolButton* makePlainButton(const QString& text, QWidget* parent);
    // A line that tells the operator why a typed value was not taken.
    static QLabel* makeNotice(QWidget* parent);
    static QHBoxLayout* makeHRow(int spacing);
    static void setShown(QWidget* widget, bool shown);
    static void setTextUnlessFocused(QLineEdit* field, const QString& text);
    // Says in `notice` why the text typed into `field` was refused, and selects it.
    static void refuseInput(QLabel* notice, ScrubbableNumberField* field, const QString& caption, const QString& typed);

    ClipInspectorViewModel& viewModel_;

private:
    struct KeyframeToggle {
        model::KeyframeProperty property;
        QToolButton* button = nullptr;
        // The symbol and colour its icon was drawn with: a refresh that
        // changes neither keeps the icon and repaints nothing.
        QString look;
    };

    ThemeSource theme_;
    std::vector<QLabel*> captions_;
    std::vector<KeyframeToggle> toggles_;
};

}  // namespace tv::ui
