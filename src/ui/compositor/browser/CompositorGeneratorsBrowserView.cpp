/*
 * Builds the Generators tab once, with no later rebuild. It lays out a header, then a scrolled
 * column with one section per title in kCategories, each holding the generator patterns whose
 * category equals that title, then a footer that counts every pattern. Each row either adds its
 * pattern as a source through addBrowserSource on the editor's model or gives a drag payload. All
 * colours follow a BrowserTheming owned by this widget.
 */
#include "ui/compositor/browser/CompositorGeneratorsBrowserView.h"

#include "compositor/StageCompositorViewModel.h"
#include "media/GeneratorPatternRenderer.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/CompositorViewState.h"
#include "ui/compositor/browser/BrowserLooks.h"
#include "ui/compositor/browser/MediaBrowserPayloads.h"
#include "ui/compositor/browser/SourceItemRow.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tv::ui {

using namespace Qt::StringLiterals;

namespace {

// A one-pixel line in the divider colour, made twice: under the header and above the footer.
QFrame* generatorDivider(BrowserTheming& theming)
{
    auto* line = new QFrame;
    line->setFixedHeight(1);
    followStyle(theming, line, [](const BrowserLooks& looks) {
        return u"background: %1;"_s.arg(cssColor(looks.divider));
    });
    return line;
}

}  // namespace

CompositorGeneratorsBrowserView::CompositorGeneratorsBrowserView(CompositorViewState& view, QWidget* parent)
    : QWidget(parent), model_(view.editor())
{
    setObjectName(u"generatorsBrowser"_s);
    // Parented to this widget, so it lives exactly as long as the tab and the reference stays
    // valid for every follower registered below.
    auto& theming = *new BrowserTheming(view, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QLabel(u"TEST PATTERNS & GENERATORS"_s);
    followStyle(theming, header, [](const BrowserLooks& looks) {
        return u"color: %1; background: %2; font-weight: bold; padding: 6px 8px;"_s.arg(cssColor(looks.secondary),
                                                                                         cssColor(looks.surface));
    });
    layout->addWidget(header);
    layout->addWidget(generatorDivider(theming));

    auto* content = new QWidget;
    content->setObjectName(u"generatorsContent"_s);
    followStyle(theming, content, [](const BrowserLooks& looks) {
        return u"#generatorsContent { background: %1; }"_s.arg(cssColor(looks.panel));
    });
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(6, 8, 6, 8);
    column->setSpacing(14);
    const QColor purple = system_color::purple();
    // Sections follow the order of kCategories, and the patterns inside a section follow
    // kAllGeneratorPatternTypes.
    for (const QString& title : kCategories) {
        auto* section = new QVBoxLayout;
        section->setSpacing(4);
        auto* heading = new QLabel(title.toUpper());
        followStyle(theming, heading, [](const BrowserLooks& looks) {
            return u"color: %1; font-weight: 900;"_s.arg(cssColor(looks.secondary));
        });
        section->addWidget(heading);
        for (const model::GeneratorPatternType pattern : model::kAllGeneratorPatternTypes) {
            // The match is on the exact category string, so a pattern is listed under a heading
            // only when model::category returns one of the kCategories titles.
            if (model::category(pattern) != title)
                continue;
            SourceItemRow::Content row;
            row.key = model::toString(pattern);
            row.title = model::displayName(pattern);
            row.badge = u"PROCEDURAL"_s;
            row.subtitle = u"10.0s Loopable"_s;
            row.accent = purple;
            // Each 88×56 thumbnail is made while the tab is built, one per pattern, with no
            // options passed.
            row.thumbnail = media::GeneratorPatternRenderer::thumbnail(pattern, std::nullopt, 88, 56);
            row.tooltip = u"Double-click or drag onto timeline track"_s;
            row.addTooltip = u"Add generator to timeline at playhead"_s;
            // The row takes the current primary and secondary colours at construction; the follow
            // just below swaps them on each change.
            auto* item = new SourceItemRow(
                row, theming.looks().primary, theming.looks().secondary,
                [this, pattern] {
                    (void)addBrowserSource(model_, generatorSource(pattern), QString::fromLatin1(kAddGeneratorAction));
                },
                [pattern] { return generatorPayload(pattern); });
            theming.follow(item,
                           [item](const BrowserLooks& looks) { item->setColours(looks.primary, looks.secondary); });
            section->addWidget(item);
        }
        column->addLayout(section);
    }
    column->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
    layout->addWidget(generatorDivider(theming));

    // The footer counts all patterns in kAllGeneratorPatternTypes, not the rows under any one
    // heading.
    addBrowserFooter(theming, *layout, u"generatorsFooter"_s)
        ->setText(QString::number(model::kAllGeneratorPatternTypes.size()) + u" procedural test generators"_s);
}

}  // namespace tv::ui
