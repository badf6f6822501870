/*
 * Shows a bar of two custom-painted tab buttons above one content slot, and rebuilds that slot
 * only when the tab actually shown changes. Clicks go through `choose`, which ignores disabled or
 * already chosen tabs and refreshes at once. Selection, timeline and `objectWillChange` signals
 * from the model, and theme changes from the settings, only request a coalesced refresh through
 * `refreshSoon_`. `refresh` derives the shown tab from whether a layer is selected, swaps in
 * content from the service factories or a titled placeholder, and recolours the tabs and divider
 * from the settings theme.
 */
#include "ui/compositor/inspector/CompositorInspectorPane.h"

#include "app/SettingsManager.h"
#include "compositor/StageCompositorViewModel.h"
#include "model/AppTheme.h"
#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/CompositorViewState.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {

QString title(CompositorInspectorTab tab)
{
    switch (tab) {
    case CompositorInspectorTab::clip: return u"Clip Properties"_s;
    case CompositorInspectorTab::canvas: return u"Canvas"_s;
    }
    // Reached only for a value outside the enum, which gives an empty title.
    return {};
}

CompositorInspectorTab effectiveTab(bool hasSelectedLayer, CompositorInspectorTab selected)
{
    // The chosen tab is overridden here, not changed. With clip chosen and no layer selected the
    // canvas shows, and the next selection brings clip back.
    return hasSelectedLayer ? selected : CompositorInspectorTab::canvas;
}

bool isTabEnabled(CompositorInspectorTab tab, bool hasSelectedLayer)
{
    // The canvas tab is always enabled; the clip tab only while a layer is selected.
    return tab == CompositorInspectorTab::canvas || hasSelectedLayer;
}

namespace {

struct TabColors {
    QColor ink;
    QColor fill;
};

// A tab: its symbol and title on one line, shrinking to 75 % before eliding.
class TabButton final : public QAbstractButton {
public:
    TabButton(CompositorInspectorTab tab, QWidget* parent) : QAbstractButton(parent), tab_(tab)
    {
        setText(title(tab));
        setAccessibleName(title(tab));
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // `effective` makes the title bold in `paintEvent`; `update` schedules the repaint with the
    // new colours.
    void setLook(bool effective, const TabColors& colors)
    {
        effective_ = effective;
        colors_ = colors;
        update();
    }
    [[nodiscard]] bool isEffective() const { return effective_; }
    [[nodiscard]] QColor fillColor() const { return colors_.fill; }
    [[nodiscard]] QSize sizeHint() const override { return {60, 26}; }
    // The 20 px minimum lets the bar squeeze the tabs well below their 60 px hint; the text then
    // shrinks and elides.
    [[nodiscard]] QSize minimumSizeHint() const override { return {20, 26}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors_.fill);
        painter.drawRoundedRect(QRectF(rect()), 5, 5);
        QFont font = this->font();
        font.setWeight(effective_ ? QFont::Bold : QFont::Medium);
        const Symbol symbol = tab_ == CompositorInspectorTab::clip ? Symbol::sliders : Symbol::display;
        const QPixmap icon = SymbolIcon(symbol).pixmap(colors_.ink, 10, devicePixelRatioF());
        // Room for the text is the width less a 10 px icon, a 5 px gap and 10 px more; a 100 px
        // tab leaves 75 px.
        const double room = std::max(0.0, width() - 10.0 - 10.0 - 5.0);
        double size = 11.0;
        font.setPixelSize(11);
        double textWidth = QFontMetricsF(font).horizontalAdvance(text());
        if (textWidth > room) {
            // The size shrinks in proportion but never below 8.25 px. For example, a 90 px wide
            // title in 75 px of room gives 11 × 75 / 90 ≈ 9.17, floored to a 9 px font.
            size = std::max(11.0 * 0.75, 11.0 * room / std::max(textWidth, 1.0));
            font.setPixelSize(static_cast<int>(std::floor(size)));
            textWidth = QFontMetricsF(font).horizontalAdvance(text());
        }
        // Text still wider than the room at the smallest size is cut with an ellipsis.
        const QString shown = QFontMetricsF(font).elidedText(text(), Qt::ElideRight, room);
        const double used = 10.0 + 5.0 + std::min(textWidth, room);
        // The icon and text are centred as one block across the tab.
        double x = (width() - used) / 2.0;
        painter.drawPixmap(QPointF(x, (height() - 10) / 2.0), icon);
        x += 15.0;
        painter.setFont(font);
        painter.setPen(colors_.ink);
        painter.drawText(QRectF(x, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    }

private:
    CompositorInspectorTab tab_;
    bool effective_ = false;
    TabColors colors_;
};

// The slot's stand-in until a panel for the tab exists: its title on the surface.
QWidget* emptyPanel(CompositorInspectorTab tab, QWidget* parent)
{
    auto* panel = new QWidget(parent);
    auto* column = new QVBoxLayout(panel);
    auto* label = new QLabel(title(tab), panel);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label, 1);
    return panel;
}

}  // namespace

CompositorInspectorPane::CompositorInspectorPane(CompositorViewState& view, const PanelServices& services,
                                                 QWidget* parent)
    : QWidget(parent), model_(view.editor()), view_(view), services_(services)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(10, 6, 10, 6);
    bar->setSpacing(4);
    for (const CompositorInspectorTab tab : kCompositorInspectorTabs) {
        auto* button = new TabButton(tab, this);
        // Buttons are stored by enum value, which the two-slot array and `tabButton` both rely on.
        buttons_[static_cast<int>(tab)] = button;
        bar->addWidget(button, 1);
        connect(button, &QAbstractButton::clicked, this, [this, tab] { choose(tab); });
    }
    column->addLayout(bar);
    divider_ = new QWidget(this);
    divider_->setFixedHeight(1);
    divider_->setAutoFillBackground(true);
    column->addWidget(divider_);

    using Model = compositor::StageCompositorViewModel;
    // Model and theme signals can arrive in bursts, so they only request a refresh and
    // `refreshSoon_` folds them into one.
    const auto later = [this] { refreshSoon_.request(); };
    connect(&model_, &Model::selectedLayerIDChanged, this, later);
    connect(&model_, &Model::timelineChanged, this, later);
    connect(&model_, &Model::objectWillChange, this, later);
    if (services_.settings)
        connect(services_.settings, &app::SettingsManager::appThemeChanged, this, later);
    // The first refresh finds no content and builds the slot for the initial tab.
    refresh();
}

QAbstractButton* CompositorInspectorPane::tabButton(CompositorInspectorTab tab) const
{
    return buttons_[static_cast<int>(tab)];
}

void CompositorInspectorPane::choose(CompositorInspectorTab tab)
{
    // Clicks on a disabled tab or on the tab already chosen are ignored.
    if (!isTabEnabled(tab, model_.selectedLayer() != nullptr) || selectedTab_ == tab)
        return;
    selectedTab_ = tab;
    refresh();
}

QWidget* CompositorInspectorPane::makeContent(CompositorInspectorTab tab)
{
    const PanelServices::CompositorPanelFactory& factory =
        tab == CompositorInspectorTab::clip ? services_.clipInspector : services_.canvasProperties;
    // Either factory may be empty or may return null, and both fall back to a panel showing only
    // the tab title.
    QWidget* made = factory ? factory(&model_, this) : nullptr;
    return made ? made : emptyPanel(tab, this);
}

void CompositorInspectorPane::refresh()
{
    const bool hasLayer = model_.selectedLayer() != nullptr;
    const CompositorInspectorTab tab = effectiveTab(hasLayer, selectedTab_);
    // The content is kept while the shown tab stays the same, so the clip inspector survives
    // changes of the selected layer. It is deleted and rebuilt only when the shown tab flips or no
    // content exists yet.
    if (!content_ || tab != shown_) {
        // A tab shown anew starts from its initial view state.
        delete content_;
        content_ = makeContent(tab);
        // Added last in the column, under the bar and divider, with stretch 1 so it takes the
        // remaining height.
        static_cast<QVBoxLayout*>(layout())->addWidget(content_, 1);
        shown_ = tab;
    }
    // Without a settings manager the dark theme at brightness 0 is used, both here and in
    // `paintEvent`.
    const model::AppTheme theme = services_.settings ? services_.settings->appTheme() : model::AppTheme::darkMode;
    const double brightness = services_.settings ? services_.settings->themeBrightness() : 0.0;
    const QColor secondary = toQColor(model::secondaryTextColor(theme, brightness));
    const QColor panel = toQColor(model::panelColor(theme, brightness));
    for (const CompositorInspectorTab each : kCompositorInspectorTabs) {
        auto* button = static_cast<TabButton*>(tabButton(each));
        const bool enabled = isTabEnabled(each, hasLayer);
        button->setEnabled(enabled);
        TabColors colors;
        // A disabled tab is faint secondary text with no fill, the shown tab is black on cyan, and
        // any other tab is primary text on the panel colour at 60 %.
        if (!enabled)
            colors = {withAlpha(secondary, 0.3), Qt::transparent};
        else if (each == tab)
            colors = {Qt::black, system_color::cyan()};
        else
            colors = {toQColor(view_.primaryTextColor()), withAlpha(panel, 0.6)};
        // Only an enabled tab that is also the one shown is drawn bold.
        button->setLook(enabled && each == tab, colors);
    }
    QPalette dividerPalette = divider_->palette();
    dividerPalette.setColor(QPalette::Window, toQColor(view_.dividerColor()));
    divider_->setPalette(dividerPalette);
    update();
}

void CompositorInspectorPane::paintEvent(QPaintEvent*)
{
    const model::AppTheme theme = services_.settings ? services_.settings->appTheme() : model::AppTheme::darkMode;
    const double brightness = services_.settings ? services_.settings->themeBrightness() : 0.0;
    QPainter painter(this);
    // The whole pane is filled with the surface colour, and the tabs, divider and content paint
    // over it.
    painter.fillRect(rect(), toQColor(model::surfaceColor(theme, brightness)));
}

}  // namespace tv::ui
