#pragma once
// The small pieces the inspector sections are made of: the divider and
// header row of a media section, captions, the orange multi-select note and
// a label that sets its text only when it changed. Main thread only.

#include <QColor>
#include <QLabel>
#include <QString>

class QBoxLayout;
class QWidget;

namespace tv::ui::inspector {

// The inspector's accent colours, beside the system colours of ThemeColors.
[[nodiscard]] inline QColor accentOrange() { return QColor(255, 149, 0); }
[[nodiscard]] inline QColor accentPurple() { return QColor(175, 82, 222); }

inline constexpr const char* kMultiSelectNote = "(Disabled in Multi-Select)";

// A 1-pt rule in `color` with 6 pt above it.
QWidget* makeDivider(QWidget* parent);
void paintDivider(QWidget* divider, const QColor& color);
// The glyph standing for the symbol and the upper-case bold 11-pt title in `accent`.
QWidget* makeSectionHeader(const QString& symbol, const QString& title, const QColor& accent, QWidget* parent);
// A caption in the small caption font.
QLabel* makeCaption(const QString& text, QWidget* parent, int pointSize = 9, int weight = 500);
QLabel* makeMultiSelectNote(QWidget* parent, const QString& text = QString::fromLatin1(kMultiSelectNote),
                            const QColor& color = accentOrange());
void setTextColor(QWidget* widget, const QColor& color);
// Sets the text only when it differs, so an unchanged redraw costs nothing.
void setTextIfChanged(QLabel* label, const QString& text);
// A row of `widgets` (nullptr: a flexible space), vertically centred.
QBoxLayout* makeRow(QWidget* parent, std::initializer_list<QWidget*> widgets, int spacing = 6);
QFont monospaceFont(int pointSize, int weight);

}  // namespace tv::ui::inspector
