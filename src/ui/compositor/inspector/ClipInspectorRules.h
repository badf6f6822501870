#pragma once
// The clip inspector's and the Canvas tab's small rules: read-out texts,
// fonts and the shared widget pieces (captions, section headers, the
// once-per-turn refresh). Texts and conversions are pure; widgets are made
// and touched on the main thread only.

#include "ui/common/Restyle.h"
#include "model/CueColor.h"
#include "model/LayerBlendMode.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <array>
#include <functional>
#include <optional>

class QLabel;
class QToolButton;
class QWidget;

namespace tv::ui {

// "--" for a value that is no finite number; past 64 bits the integer
// saturates. Truncation toward zero, as the read-outs count.
[[nodiscard]] QString percentText(double fraction);     // 0.999 -> "99%"
[[nodiscard]] QString degreesText(double degrees);      // -12.7 -> "-12°"
[[nodiscard]] QString pixelsText(double pixels);        // 4.9 -> "4px"
[[nodiscard]] qint64 saturatingTruncate(double value);  // NaN: 0
// What the inspectors say when typed text is no finite number and the
// field `caption` keeps its value.
[[nodiscard]] QString refusedInputText(const QString& caption, const QString& typed);

// The name of the track holding the layer, or "—".
inline constexpr const char* kNoTrackName = "\u2014";

struct BlendModeEntry {
    model::LayerBlendMode mode;
    const char* label;
};
// In declaration order, as the segments show them.
inline constexpr std::array<BlendModeEntry, 5> kBlendModeEntries{{
    {model::LayerBlendMode::normal, "Normal"},
    {model::LayerBlendMode::add, "Add"},
    {model::LayerBlendMode::screen, "Screen"},
    {model::LayerBlendMode::multiply, "Multiply"},
    {model::LayerBlendMode::overlay, "Overlay"},
}};

// Every colour label in declaration order, `none` first.
inline constexpr std::array<model::CueColor, 8> kSwatchColors{
    model::CueColor::none,   model::CueColor::red,  model::CueColor::orange, model::CueColor::yellow,
    model::CueColor::green,  model::CueColor::blue, model::CueColor::purple, model::CueColor::pink,
};
[[nodiscard]] QString swatchName(model::CueColor color);  // "Red", ..., "No Color"

// ---- colour grading ----
enum class GradingControl { brightness, contrast, saturation, hue, temperature, blur };
struct GradingRow {
    GradingControl control;
    const char* caption;
    double minimum;
    double maximum;
    int steps;  // of the slider; hue is finer
};
inline constexpr std::array<GradingRow, 6> kGradingRows{{
    {GradingControl::brightness, "Brightness", -0.5, 0.5, 1000},
    {GradingControl::contrast, "Contrast", 0.2, 2.0, 1000},
    {GradingControl::saturation, "Saturation", 0.0, 2.0, 1000},
    {GradingControl::hue, "Hue", -180.0, 180.0, 3600},
    {GradingControl::temperature, "Temp / Tint", -1.0, 1.0, 1000},
    {GradingControl::blur, "Blur", 0.0, 30.0, 1000},
}};
// "+0.10", "1.50x", "-12°", "Warm" / "Cool" / "Neutral", "4px"; "--" for no number.
[[nodiscard]] QString gradingValueText(GradingControl control, double value);

// ---- the source section ----
// "%.1fs" of a known length, else "—".
[[nodiscard]] QString sourceLengthText(const std::optional<double>& seconds);
// "25 fps", "59.940 fps".
[[nodiscard]] QString frameRateLabel(double rate);
inline constexpr std::array<double, 9> kSequenceFrameRates{23.976, 24, 25, 29.97, 30, 48, 50, 59.94, 60};
// frameCount / frameRate, 0 without frames or rate.
[[nodiscard]] double sequenceRunningTime(qint64 frameCount, double frameRate);
// The colour text the pattern renderer reads; others draw its default colour.
[[nodiscard]] bool isReadableHexColor(const QString& text);
// "App - Server", or the server's name alone without an application.
[[nodiscard]] QString frameShareServerLabel(const QString& appName, const QString& name);
inline constexpr const char* kHexColorHelp = "#RRGGBB or #RRGGBBAA";

// The inspector's type sizes, given in points, set as pixel sizes: DejaVu
// Sans, or DejaVu Sans Mono.
[[nodiscard]] QFont inspectorFont(double points, int weight, bool monospaced = false);

// ---- widget pieces (main thread) ----
// A 9-pt semibold monospaced caption.
QLabel* makeInspectorCaption(const QString& text, QWidget* parent);
void setTextIfDifferent(QLabel* label, const QString& text);
// Qt announces every tool tip and accessible text set, even an unchanged
// one, to the widget and the accessibility layer: a refresh after each edit
// step sets only the texts that changed.
void setToolTipIfDifferent(QWidget* widget, const QString& text);
void setAccessibleNameIfDifferent(QWidget* widget, const QString& text);
void setAccessibleDescriptionIfDifferent(QWidget* widget, const QString& text);
// A flat button that takes no Return or Space (those are the show's keys).
void keepOffShowKeys(QWidget* control);

}  // namespace tv::ui
