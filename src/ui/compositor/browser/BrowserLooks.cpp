#include "ui/compositor/browser/BrowserLooks.h"

#include "compositor/StageCompositorViewModel.h"
#include "ui/common/ThemeColors.h"

namespace tv::ui {

using namespace Qt::StringLiterals;

BrowserLooks BrowserLooks::of(const compositor::StageCompositorViewModel& model)
{
    const model::AppTheme theme = model.appTheme();
    return {toQColor(model::surfaceColor(theme)), toQColor(model::panelColor(theme)),
            toQColor(model::secondaryTextColor(theme)), toQColor(model.primaryTextColor()),
            toQColor(model.dividerColor())};
}

QString cssColor(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

ChipLook tabLook(bool selected, const QColor& secondary)
{
    const QColor cyan = system_color::cyan();
    if (selected)
        return {cyan, withAlpha(cyan, 0.2), withAlpha(cyan, 0.6)};
    return {secondary, withAlpha(Qt::white, 0.04), Qt::transparent};
}

ChipLook chipLook(bool selected, const QColor& secondary)
{
    const QColor cyan = system_color::cyan();
    if (selected)
        return {cyan, withAlpha(cyan, 0.25), withAlpha(cyan, 0.6)};
    return {secondary, withAlpha(Qt::white, 0.04), Qt::transparent};
}

QString chipStyle(const ChipLook& look, int radius)
{
    return u"QToolButton { color: %1; background: %2; border: 1px solid %3; border-radius: %4px; "
           "padding: 3px 6px; font-weight: 600; }"_s
        .arg(cssColor(look.text), cssColor(look.fill), cssColor(look.outline))
        .arg(radius);
}

}  // namespace tv::ui
