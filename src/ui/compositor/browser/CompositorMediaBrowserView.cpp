#include "ui/compositor/browser/CompositorMediaBrowserView.h"

#include "compositor/StageCompositorViewModel.h"
#include "ui/compositor/browser/BrowserLooks.h"
#include "ui/compositor/browser/CompositorGeneratorsBrowserView.h"
#include "ui/compositor/browser/CompositorLocalFilesBrowserView.h"

#include <QFrame>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace tv::ui {

using namespace Qt::StringLiterals;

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

std::optional<MediaBrowserTab> mediaBrowserTabFromRawValue(const QString& text)
{
    for (const MediaBrowserTab tab : kAllMediaBrowserTabs) {
        if (rawValue(tab) == text)
            return tab;
    }
    return std::nullopt;
}

CompositorMediaBrowserView::CompositorMediaBrowserView(compositor::StageCompositorViewModel& model, Options options,
                                                       QWidget* parent)
    : QWidget(parent), model_(model), options_(std::move(options))
{
    setObjectName(u"mediaBrowser"_s);
    setMinimumWidth(kMediaBrowserMinWidth);
    setMaximumWidth(kMediaBrowserMaxWidth);
    setAttribute(Qt::WA_StyledBackground);
    const BrowserLooks looks = BrowserLooks::of(model_);
    setStyleSheet(u"#mediaBrowser { background: %1; border: 1px solid %2; border-radius: 10px; }"_s.arg(
        cssColor(looks.surface), cssColor(looks.divider)));
    layout_ = new QVBoxLayout(this);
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
        // Equal shares of the narrowest browser cut "Live Capture" short: each tab keeps room for its bold name
        // and the others share what is left.
        QFont bold = button->font();
        bold.setWeight(QFont::DemiBold);
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        button->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(button->text()) + 8);
        connect(button, &QToolButton::clicked, this, [this, tab] { selectTab(tab); });
        barRow->addWidget(button, 1);
        tabButtons_[i] = button;
    }
    layout_->addWidget(bar);
    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(u"background: %1;"_s.arg(cssColor(looks.divider)));
    layout_->addWidget(divider);
    selectTab(MediaBrowserTab::files);
}

void CompositorMediaBrowserView::selectTab(MediaBrowserTab tab)
{
    // The tab left goes with all its state; each return builds it anew.
    if (tabView_ && tab == selectedTab_)
        return;
    selectedTab_ = tab;
    delete tabView_;
    switch (tab) {
    case MediaBrowserTab::files:
        tabView_ = new CompositorLocalFilesBrowserView(model_, options_.files);
        break;
    case MediaBrowserTab::capture:
        tabView_ = new CompositorLiveCaptureBrowserView(model_, options_.capture);
        break;
    case MediaBrowserTab::generators:
        tabView_ = new CompositorGeneratorsBrowserView(model_);
        break;
    }
    layout_->addWidget(tabView_, 1);
    restyleTabs();
}

void CompositorMediaBrowserView::restyleTabs()
{
    const BrowserLooks looks = BrowserLooks::of(model_);
    for (std::size_t i = 0; i < tabButtons_.size(); ++i)
        tabButtons_[i]->setStyleSheet(
            chipStyle(tabLook(kAllMediaBrowserTabs[i] == selectedTab_, looks.secondary), 6) +
            u" QToolButton { padding: 3px 2px; }"_s);
}

}  // namespace tv::ui
