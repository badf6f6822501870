/*
 * Holds what every clip inspector section shares: a theme that falls back to dark, a list of
 * captions that applyColors() recolours, and keyframe toggles whose clicks go to the view model
 * and whose looks come from the state. A subclass builds its widgets with the static helpers and
 * registers captions and toggles while building. Its apply() then calls applyKeyframeToggles().
 * setShown() and setTextUnlessFocused() change a widget only when its state differs, so a refresh
 * leaves unchanged widgets and focused fields alone.
 */
#include "ui/compositor/inspector/ClipSection.h"

#include "ui/common/ScrubbableNumberField.h"
#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/inspector/ClipInspectorRules.h"
#include "ui/compositor/inspector/ClipInspectorViewModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>

namespace tv::ui {

ClipSection::ClipSection(ClipInspectorViewModel& viewModel, ThemeSource theme, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), theme_(std::move(theme))
{
}

// With no theme source, as when a section passes nullptr, this always returns the dark theme.
model::AppTheme ClipSection::theme() const { return theme_ ? theme_() : model::AppTheme::darkMode; }

void ClipSection::applyColors(const ClipSectionColors& colors)
{
    // Every label registered through addCaption(), in the order added.
    for (auto* caption : captions_)
        setLabelColor(caption, colors.secondary);
}

QLabel* ClipSection::addCaption(QLabel* caption)
{
    captions_.push_back(caption);
    return caption;
}

QToolButton* ClipSection::keyframeToggle(model::KeyframeProperty property) const
{
    // A linear search in which the first entry for the property wins; nullptr means the section
    // never made a toggle for it.
    for (const KeyframeToggle& toggle : toggles_) {
        if (toggle.property == property)
            return toggle.button;
    }
    return nullptr;
}

QToolButton* ClipSection::makeKeyframeToggle(model::KeyframeProperty property, QWidget* parent)
{
    auto* toggle = makePlainButton(QString(), parent);
    toggle->setFont(inspectorFont(9, QFont::Normal));
    // The property is captured by value, so each button forwards its own property on every click.
    connect(toggle, &QToolButton::clicked, this, [this, property] { viewModel_.toggleKeyframe(property); });
    // The empty look never equals a computed look, so the first applyKeyframeToggles() always
    // draws the icon.
    toggles_.push_back({property, toggle, QString()});
    return toggle;
}

void ClipSection::applyKeyframeToggles(const ClipInspectorState& state)
{
    for (KeyframeToggle& entry : toggles_) {
        QToolButton* toggle = entry.button;
        // The state's toggles are indexed by the property's enum value.
        const auto& t = state.toggles.at(static_cast<std::size_t>(entry.property));
        setToolTipIfDifferent(toggle, t.helpText);
        setAccessibleNameIfDifferent(toggle, t.helpText);
        const QColor cyan = system_color::cyan();
        const QColor secondary = toQColor(model::secondaryTextColor(theme()));
        // On a keyframe the toggle is full cyan; with keyframes elsewhere it is cyan at alpha 0.8;
        // with none it is the secondary text colour at alpha 0.35.
        const QColor colour = t.onKeyframe ? cyan : t.hasKeyframes ? withAlpha(cyan, 0.8) : withAlpha(secondary, 0.35);
        setLabelColor(toggle, colour);
        const Symbol symbol = t.onKeyframe ? Symbol::diamondFill : Symbol::diamond;
        // The cache key joins the symbol's number with the colour's #AARRGGBB name, so a change of
        // either one redraws the icon.
        QString look = QString::number(static_cast<int>(symbol)) + colour.name(QColor::HexArgb);
        if (entry.look != look) {
            toggle->setIcon(SymbolIcon(symbol).icon(colour, 10));
            entry.look = std::move(look);
        }
    }
}

QToolButton* ClipSection::makePlainButton(const QString& text, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAutoRaise(true);
    keepOffShowKeys(button);
    return button;
}

QLabel* ClipSection::makeNotice(QWidget* parent)
{
    auto* notice = new QLabel(parent);
    notice->setWordWrap(true);
    notice->setFont(inspectorFont(9.5, QFont::Medium));
    setLabelColor(notice, system_color::orange());
    notice->setAccessibleName(QStringLiteral("Input refused"));
    notice->hide();
    return notice;
}

QHBoxLayout* ClipSection::makeHRow(int spacing)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

void ClipSection::setShown(QWidget* widget, bool shown)
{
    // setVisible runs only when the hidden state disagrees with the wanted one, so an unchanged
    // widget gets no show or hide.
    if (widget->isHidden() == shown)
        widget->setVisible(shown);
}

void ClipSection::setTextUnlessFocused(QLineEdit* field, const QString& text)
{
    // A focused field keeps what the operator is typing, and an equal text is left as it is.
    if (field->hasFocus() || field->text() == text)
        return;
    // Blocking the field's signals keeps the refresh from reaching textChanged listeners.
    const QSignalBlocker blocker(field);
    field->setText(text);
}

void ClipSection::refuseInput(QLabel* notice, ScrubbableNumberField* field, const QString& caption,
                              const QString& typed)
{
    notice->setText(refusedInputText(caption, typed));
    notice->setAccessibleDescription(notice->text());
    notice->show();
    // Selecting the refused text lets the next keystroke replace it.
    field->editor()->selectAll();
}

}  // namespace tv::ui
