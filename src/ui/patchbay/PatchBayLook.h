#pragma once
// The colours of the patch-bay window, worked out afresh at every drawing
// from the theme and its brightness (none is cached), and the fonts it
// draws with. Pure functions.

#include "model/AppTheme.h"

#include <QColor>
#include <QFont>

namespace tv::ui {

struct PatchBayColors {
    QColor background;     // window
    QColor surface;        // bars and side column
    QColor panel;          // inspector box, chips, switched-off option buttons
    QColor secondaryText;  // labels, hints
    QColor primaryText;    // titles and main texts
    QColor border;         // 1-px outlines and separators
    bool lightAppearance = false;  // standard controls drawn light

    friend bool operator==(const PatchBayColors&, const PatchBayColors&) = default;
};

[[nodiscard]] PatchBayColors patchBayColors(model::AppTheme theme, double brightness);

// DejaVu Sans (or Sans Mono for `monospaced`) at `pixels`.
[[nodiscard]] QFont patchBayFont(int pixels, QFont::Weight weight = QFont::Normal, bool monospaced = false);

}  // namespace tv::ui
