/*
 * Reads the five colours the browser tabs draw with and keeps every piece that follows them in
 * step. BrowserLooks::of takes three colours from the editor's app theme and two from the view
 * state. BrowserTheming stores the result and listens to the editor's objectWillChange; when a
 * fresh read differs, it runs each living follower's apply with the new looks. followStyle and
 * addBrowserFooter build on follow, so a style sheet is set once at once and again on each change.
 * The chip helpers turn a selected flag into text, fill and outline colours, then into a
 * QToolButton style sheet.
 */
#include "ui/compositor/browser/BrowserLooks.h"

#include "compositor/StageCompositorViewModel.h"
#include "ui/common/Restyle.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/CompositorViewState.h"

#include <QBoxLayout>
#include <QLabel>

namespace tv::ui {

using namespace Qt::StringLiterals;

// The braces fill the aggregate by position, so this order must stay surface, panel, secondary,
// primary, divider, matching the struct's fields.
BrowserLooks BrowserLooks::of(const CompositorViewState& view)
{
    const model::AppTheme theme = view.editor().appTheme();
    return {toQColor(model::surfaceColor(theme)), toQColor(model::panelColor(theme)),
            toQColor(model::secondaryTextColor(theme)), toQColor(view.primaryTextColor()),
            toQColor(view.dividerColor())};
}

BrowserTheming::BrowserTheming(const CompositorViewState& view, QObject* parent)
    : QObject(parent), view_(view), looks_(BrowserLooks::of(view))
{
    // The theme and the canvas come with objectWillChange; most of them
    // leave the looks alone.
    connect(&view.editor(), &compositor::StageCompositorViewModel::objectWillChange, this,
            &BrowserTheming::recolourIfChanged);
}

void BrowserTheming::follow(QObject* piece, std::function<void(const BrowserLooks&)> apply)
{
    // Applying at once means a piece never waits for a theme change to get its first colours. The
    // QPointer in the stored follower lets a destroyed piece be recognised and dropped later.
    apply(looks_);
    followers_.push_back({piece, std::move(apply)});
}

void BrowserTheming::recolourIfChanged()
{
    BrowserLooks latest = BrowserLooks::of(view_);
    // operator== compares all five colours, so an announcement that changes none of them runs no
    // follower.
    if (latest == looks_)
        return;
    looks_ = std::move(latest);
    // Followers whose piece has been destroyed are removed before the pass.
    std::erase_if(followers_, [](const Follower& follower) { return !follower.piece; });
    // A follower may add followers (rows made anew) while this runs.
    const std::vector<Follower> now = followers_;
    // Iterating the copy lets an apply push onto followers_ without breaking the loop. Followers
    // added during the pass are not run here, since follow already applied the new looks_ to them.
    // A piece destroyed by an earlier apply is skipped by the null check.
    for (const Follower& follower : now) {
        if (follower.piece)
            follower.apply(looks_);
    }
}

QString cssColor(const QColor& color)
{
    // HexArgb gives the #AARRGGBB form, so translucent colours from withAlpha keep their alpha in
    // style sheets.
    return color.name(QColor::HexArgb);
}

void followStyle(BrowserTheming& theming, QWidget* widget, std::function<QString(const BrowserLooks&)> sheet)
{
    // widget is captured as a raw pointer; the follower's QPointer keeps this lambda from running
    // once the widget is gone.
    theming.follow(widget, [widget, sheet = std::move(sheet)](const BrowserLooks& looks) {
        restyle(widget, sheet(looks));
    });
}

QLabel* addBrowserFooter(BrowserTheming& theming, QBoxLayout& layout, const QString& name)
{
    auto* footer = new QWidget;
    footer->setObjectName(name);
    // The rule is scoped to the strip's object name, so its background does not cascade to the
    // labels inside it.
    const QString selector = u'#' + name;
    followStyle(theming, footer, [selector](const BrowserLooks& looks) {
        return u"%1 { background: %2; }"_s.arg(selector, cssColor(looks.surface));
    });
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(8, 4, 8, 4);
    auto* count = new QLabel;
    count->setObjectName(u"footerCount"_s);
    followStyle(theming, count,
                [](const BrowserLooks& looks) { return u"color: %1;"_s.arg(cssColor(looks.secondary)); });
    auto* hint = new QLabel(u"Drag onto tracks"_s);
    // The hint's colour is a fixed cyan, not read from the looks, so it is set once and not
    // followed.
    hint->setStyleSheet(u"color: %1;"_s.arg(cssColor(withAlpha(system_color::cyan(), 0.8))));
    footerRow->addWidget(count);
    footerRow->addStretch(1);
    footerRow->addWidget(hint);
    layout.addWidget(footer);
    return count;
}

ChipLook tabLook(bool selected, const QColor& secondary)
{
    const QColor cyan = system_color::cyan();
    if (selected)
        return {cyan, withAlpha(cyan, 0.2), withAlpha(cyan, 0.6)};
    return {secondary, withAlpha(Qt::white, 0.04), Qt::transparent};
}

// Differs from tabLook only in the selected fill's alpha: 0.25 here, 0.2 for tabs.
ChipLook chipLook(bool selected, const QColor& secondary)
{
    const QColor cyan = system_color::cyan();
    if (selected)
        return {cyan, withAlpha(cyan, 0.25), withAlpha(cyan, 0.6)};
    return {secondary, withAlpha(Qt::white, 0.04), Qt::transparent};
}

QString chipStyle(const ChipLook& look, int radius)
{
    // The first arg fills %1 to %3 with the three colours; the second fills the remaining %4 with
    // the radius.
    return u"QToolButton { color: %1; background: %2; border: 1px solid %3; border-radius: %4px; "
           "padding: 3px 6px; font-weight: 600; }"_s
        .arg(cssColor(look.text), cssColor(look.fill), cssColor(look.outline))
        .arg(radius);
}

}  // namespace tv::ui
