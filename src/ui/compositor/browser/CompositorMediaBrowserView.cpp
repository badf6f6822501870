/*
 * Builds the media browser pane: a row of tab buttons (one per entry of kAllMediaBrowserTabs,
 * titled by rawValue and marked by symbol), a one-pixel divider, and then the selected tab's view,
 * which takes the remaining height. selectTab deletes the current tab view and builds a new one
 * from the stored options, so a tab keeps no state once it is left. restyleTabs repaints every
 * button after each selection and on each theme change that theming_ reports; the buttons are
 * matched to tabs by their shared index.
 */
#include "ui/compositor/browser/CompositorMediaBrowserView.h"

#include "compositor/StageCompositorViewModel.h"
#include "ui/compositor/CompositorViewState.h"
#include "ui/compositor/browser/BrowserLooks.h"
#include "ui/compositor/browser/CompositorGeneratorsBrowserView.h"
#include "ui/compositor/browser/CompositorLocalFilesBrowserView.h"
#include "ui/common/Restyle.h"

#include <QFrame>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace tv::ui {

using namespace Qt::StringLiterals;

namespace {

// The tab buttons' pieces, in pixels: the symbol, the gap beside it, the
// bold title and the horizontal padding (narrower than the browser's
// other chips, so that the three whole titles fit the narrowest browser).
constexpr int kTabSymbolSize = 10;
constexpr int kTabSymbolSpacing = 4;
constexpr int kTabTitleSize = 10;
constexpr int kTabPadding = 2;

}  // namespace

// These titles are also the buttons' object names ("tab:Files") and the text that
// mediaBrowserTabFromRawValue accepts. A value outside the enum gives an empty string.
QString rawValue(MediaBrowserTab tab)
{
    switch (tab) {
    case MediaBrowserTab::files:
        return u"Files"_s;
    case MediaBrowserTab::capture:
        return u"Live Capture"_s;
    case MediaBrowserTab::generators:
        return u"Generators"_s;
    }
    return {};
}

// A value outside the enum falls back to the folder symbol.
Symbol symbol(MediaBrowserTab tab)
{
    switch (tab) {
    case MediaBrowserTab::files:
        return Symbol::folder;
    case MediaBrowserTab::capture:
        return Symbol::videoBadgeWaveform;
    case MediaBrowserTab::generators:
        return Symbol::sparklesRectangleStack;
    }
    return Symbol::folder;
}

// Compares against each tab's title exactly and case-sensitively, so "files" or an empty string
// gives nullopt.
std::optional<MediaBrowserTab> mediaBrowserTabFromRawValue(const QString& text)
{
    for (const MediaBrowserTab tab : kAllMediaBrowserTabs) {
        if (rawValue(tab) == text)
            return tab;
    }
    return std::nullopt;
}

CompositorMediaBrowserView::CompositorMediaBrowserView(CompositorViewState& view, Options options, QWidget* parent)
    : QWidget(parent),
      model_(view.editor()),
      view_(view),
      options_(std::move(options)),
      theming_(new BrowserTheming(view, this))
{
    setObjectName(u"mediaBrowser"_s);
    setMinimumWidth(kMediaBrowserMinWidth);
    setMaximumWidth(kMediaBrowserMaxWidth);
    // A plain QWidget paints its style-sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    theming_->follow(this, [this](const BrowserLooks& looks) {
        setStyleSheet(u"#mediaBrowser { background: %1; border: 1px solid %2; border-radius: 10px; }"_s.arg(
            cssColor(looks.surface), cssColor(looks.divider)));
    });
    layout_ = new QVBoxLayout(this);
    // The one-pixel margin keeps the children inside the one-pixel border drawn above.
    layout_->setContentsMargins(1, 1, 1, 1);
    layout_->setSpacing(0);
    auto* bar = new QWidget;
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(6, 6, 6, 6);
    barRow->setSpacing(4);
    for (std::size_t i = 0; i < kAllMediaBrowserTabs.size(); ++i) {
        const MediaBrowserTab tab = kAllMediaBrowserTabs[i];
        auto* button = new QToolButton;
        button->setObjectName(u"tab:"_s + rawValue(tab));
        button->setText(rawValue(tab));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIconSize(QSize(kTabSymbolSize, kTabSymbolSize));
        QFont bold = button->font();
        bold.setPixelSize(kTabTitleSize);
        bold.setBold(true);
        button->setFont(bold);
        // Equal shares of the narrowest browser cut "Live Capture" short:
        // each tab keeps room for its symbol and bold name, and the others
        // share what is left.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // Room for the title plus 10 + 4 + 2·2 + 2 = 20 px; for example, a bold title 60 px wide
        // needs at least 80 px.
        button->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(button->text()) + kTabSymbolSize +
                                kTabSymbolSpacing + 2 * kTabPadding + 2);
        connect(button, &QToolButton::clicked, this, [this, tab] { selectTab(tab); });
        barRow->addWidget(button, 1);
        // tabButtons_ uses the same order as kAllMediaBrowserTabs, and restyleTabs relies on that.
        tabButtons_[i] = button;
    }
    layout_->addWidget(bar);
    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    theming_->follow(divider, [divider](const BrowserLooks& looks) {
        divider->setStyleSheet(u"background: %1;"_s.arg(cssColor(looks.divider)));
    });
    layout_->addWidget(divider);
    theming_->follow(this, [this](const BrowserLooks&) { restyleTabs(); });
    // selectedTab_ already starts as files, but tabView_ is still null here, so the guard in
    // selectTab does not return and the first view is built.
    selectTab(MediaBrowserTab::files);
}

void CompositorMediaBrowserView::selectTab(MediaBrowserTab tab)
{
    // The tab left goes with all its state; each return builds it anew.
    if (tabView_ && tab == selectedTab_)
        return;
    selectedTab_ = tab;
    // Deleting the old view also removes it from layout_. On the first call tabView_ is null, so
    // nothing is deleted.
    delete tabView_;
    switch (tab) {
    case MediaBrowserTab::files:
        tabView_ = new CompositorLocalFilesBrowserView(view_, options_.files);
        break;
    case MediaBrowserTab::capture:
        tabView_ = new CompositorLiveCaptureBrowserView(view_, options_.capture);
        break;
    case MediaBrowserTab::generators:
        tabView_ = new CompositorGeneratorsBrowserView(view_);
        break;
    }
    // Each new view is added after the bar and the divider. Stretch 1 gives it all the height that
    // is left.
    layout_->addWidget(tabView_, 1);
    restyleTabs();
}

void CompositorMediaBrowserView::restyleTabs()
{
    const BrowserLooks& looks = theming_->looks();
    for (std::size_t i = 0; i < tabButtons_.size(); ++i) {
        const MediaBrowserTab tab = kAllMediaBrowserTabs[i];
        const ChipLook look = tabLook(tab == selectedTab_, looks.secondary);
        QToolButton* button = tabButtons_[i];
        // The padding rule comes after the chip style, so it replaces the chip's own horizontal
        // padding with kTabPadding.
        restyle(button, chipStyle(look, 6) + u" QToolButton { padding: 5px %1px; }"_s.arg(kTabPadding));
        // The symbol is drawn in the look's text colour, so it matches the title's selected or
        // unselected state.
        button->setIcon(SymbolIcon(symbol(tab)).icon(look.text, kTabSymbolSize));
    }
}

}  // namespace tv::ui
