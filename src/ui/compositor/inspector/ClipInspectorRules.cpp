// Read-out texts, fonts and widget pieces of the compositor inspector.

#include "ui/compositor/inspector/ClipInspectorRules.h"

#include "media/GeneratorPatternRenderer.h"

#include <QLabel>
#include <QPalette>
#include <QWidget>

#include <cmath>
#include <limits>

namespace tv::ui {

// NaN maps to 0. Values at or past the qint64 limits, infinities included, clamp to `max()` or
// `min()` before reaching a cast that could not represent them. For example, 1e19 gives `max()`,
// and -3.7 truncates to -3.
qint64 saturatingTruncate(double value)
{
    if (std::isnan(value))
        return 0;
    const double truncated = std::trunc(value);
    if (truncated >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (truncated <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(truncated);
}

// Surrounding whitespace is dropped before quoting. For example, "  abc " with caption "Opacity"
// gives "“abc” is not a finite number: Opacity is unchanged." Blank input reads "An empty field is
// not a finite number: …".
QString refusedInputText(const QString& caption, const QString& typed)
{
    const QString trimmed = typed.trimmed();
    const QString shown = trimmed.isEmpty() ? QStringLiteral("An empty field")
                                            : QStringLiteral("\u201C%1\u201D").arg(trimmed);
    return shown + QStringLiteral(" is not a finite number: ") + caption + QStringLiteral(" is unchanged.");
}

namespace {

// `format` must consume exactly one `long long`. Non-finite input never reaches it.
QString finiteOrDashes(double value, const char* format)
{
    if (!std::isfinite(value))
        return QStringLiteral("--");
    return QString::asprintf(format, static_cast<long long>(saturatingTruncate(value)));
}

}  // namespace

// 0.999 × 100 = 99.9, truncated to 99, giving "99%". `%%` prints the literal sign. A finite
// fraction large enough to overflow when scaled becomes infinite and shows "--".
QString percentText(double fraction) { return finiteOrDashes(fraction * 100.0, "%lld%%"); }

QString degreesText(double degrees) { return finiteOrDashes(degrees, "%lld°"); }

QString pixelsText(double pixels) { return finiteOrDashes(pixels, "%lldpx"); }

// An enum value outside the listed labels falls through to an empty string.
QString swatchName(model::CueColor color)
{
    switch (color) {
    case model::CueColor::none:
        return QStringLiteral("No Color");
    case model::CueColor::red:
        return QStringLiteral("Red");
    case model::CueColor::orange:
        return QStringLiteral("Orange");
    case model::CueColor::yellow:
        return QStringLiteral("Yellow");
    case model::CueColor::green:
        return QStringLiteral("Green");
    case model::CueColor::blue:
        return QStringLiteral("Blue");
    case model::CueColor::purple:
        return QStringLiteral("Purple");
    case model::CueColor::pink:
        return QStringLiteral("Pink");
    }
    return {};
}

// Non-finite values give "--" before any case runs. For example, brightness 0.1 gives "+0.10", and
// contrast 1.5 gives "1.50x".
QString gradingValueText(GradingControl control, double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("--");
    switch (control) {
    case GradingControl::brightness:
        return QString::asprintf("%+.2f", value);
    case GradingControl::contrast:
    case GradingControl::saturation:
        return QString::asprintf("%.2fx", value);
    case GradingControl::hue:
        return degreesText(value);
    case GradingControl::temperature:
        // Only the sign is shown: 0.3 reads "Warm", -0.01 reads "Cool", and exactly 0 reads
        // "Neutral".
        return value > 0 ? QStringLiteral("Warm") : value < 0 ? QStringLiteral("Cool") : QStringLiteral("Neutral");
    case GradingControl::blur:
        return pixelsText(value);
    }
    return {};
}

// Unknown and non-finite lengths reuse the em-dash of `kNoTrackName`. For example, 12.34 gives
// "12.3s".
QString sourceLengthText(const std::optional<double>& seconds)
{
    if (!seconds || !std::isfinite(*seconds))
        return QString::fromUtf8(kNoTrackName);
    return QString::asprintf("%.1fs", *seconds);
}

QString frameRateLabel(double rate)
{
    // Whole rates print without decimals, so 25.0 gives "25 fps". Others keep three decimals, so
    // 59.94 gives "59.940 fps".
    if (std::isfinite(rate) && rate == std::trunc(rate))
        return QStringLiteral("%1 fps").arg(saturatingTruncate(rate));
    return QString::asprintf("%.3f fps", rate);
}

double sequenceRunningTime(qint64 frameCount, double frameRate)
{
    // The negated comparison also rejects a NaN rate. For example, 250 frames at 25 fps gives 10.0
    // seconds.
    if (!(frameRate > 0) || frameCount < 1 || !std::isfinite(frameRate))
        return 0.0;
    return static_cast<double>(frameCount) / frameRate;
}

QString frameShareServerLabel(const QString& appName, const QString& name)
{
    // An empty application name leaves just the server's name.
    return appName.isEmpty() ? name : appName + QStringLiteral(" - ") + name;
}

bool isReadableHexColor(const QString& text) { return media::parseHexColor(text).has_value(); }

QFont inspectorFont(double points, int weight, bool monospaced)
{
    QFont font(monospaced ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
    // The point value is rounded and used as a pixel size, with a floor of 1. For example, 9.5
    // becomes 10 px and 0.2 becomes 1 px.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(points))));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

QLabel* makeInspectorCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(inspectorFont(9, QFont::DemiBold, true));
    return label;
}

void setTextIfDifferent(QLabel* label, const QString& text)
{
    // The text is set only when it differs, so repeated refreshes with the same read-out leave the
    // label untouched.
    if (label->text() != text)
        label->setText(text);
}

void setToolTipIfDifferent(QWidget* widget, const QString& text)
{
    if (widget->toolTip() != text)
        widget->setToolTip(text);
}

void setAccessibleNameIfDifferent(QWidget* widget, const QString& text)
{
    if (widget->accessibleName() != text)
        widget->setAccessibleName(text);
}

void setAccessibleDescriptionIfDifferent(QWidget* widget, const QString& text)
{
    if (widget->accessibleDescription() != text)
        widget->setAccessibleDescription(text);
}

// With `Qt::NoFocus`, the control never holds keyboard focus, so Return and Space go to whatever
// else has it.
void keepOffShowKeys(QWidget* control) { control->setFocusPolicy(Qt::NoFocus); }

}  // namespace tv::ui
