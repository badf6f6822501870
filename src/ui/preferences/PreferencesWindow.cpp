#include "ui/preferences/PreferencesWindow.h"

#include "app/KeyboardHandler.h"
#include "app/SettingsManager.h"
#include "ui/common/ThemeColors.h"
#include "ui/preferences/AboutPane.h"
#include "ui/preferences/AcknowledgementsPane.h"
#include "ui/preferences/ControlSettingsPanes.h"
#include "ui/preferences/CueDefaultsPane.h"
#include "ui/preferences/GeneralPane.h"
#include "ui/preferences/OSCSettingsTab.h"
#include "ui/preferences/PreferencesViewModel.h"
#include "ui/preferences/ShortcutsPane.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyleOptionSlider>
#include <QTreeView>
#include <QVBoxLayout>

namespace tv::ui {

namespace {
constexpr int kCategoryRole = Qt::UserRole + 1;
constexpr int kDetailPadding = 20;
constexpr int kSidebarSymbolSize = 14;
// The detail's scroll indicator: the handle alone, where the style puts it
// (so dragging it works as ever), in an opaque mix of the secondary text on
// the background, over the window's own background. The style's bar fills a
// gradient groove down the whole column, which a brightness drag redraws on
// every step: most of the step's repaint.
class ScrollIndicator final : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (maximum() <= minimum())
            return;
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
        const QColor back = palette().color(QPalette::Window);
        const QColor ink = palette().color(QPalette::PlaceholderText);
        const qreal share = 0.5 * ink.alphaF();
        const auto mixed = [share](qreal over, qreal under) { return over * share + under * (1 - share); };
        const QColor handleColor = QColor::fromRgbF(static_cast<float>(mixed(ink.redF(), back.redF())),
                                                    static_cast<float>(mixed(ink.greenF(), back.greenF())),
                                                    static_cast<float>(mixed(ink.blueF(), back.blueF())));
        const int inset = qMax(1, (orientation() == Qt::Vertical ? width() : height()) / 4);
        QPainter painter(this);
        painter.fillRect(orientation() == Qt::Vertical ? handle.adjusted(inset, 1, -inset, -1)
                                                       : handle.adjusted(1, inset, -1, -inset),
                         handleColor);
    }
};

}  // namespace

PreferencesWindow::PreferencesWindow(const PanelServices& services, QWidget* parent)
    : QWidget(parent, Qt::Window), services_(services), model_(new PreferencesViewModel(services_, this))
{
    setWindowTitle(QString::fromLatin1(kTitle));
    setWindowModality(Qt::NonModal);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kIdealWidth, kIdealHeight);
    // Closing only hides: the category and the filter are there next time.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // paintEvent fills the whole window with the theme's background: the
    // window's own background is not filled under it first.
    setAttribute(Qt::WA_OpaquePaintEvent);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    sidebar_ = new QTreeView(splitter_);
    sidebar_->setHeaderHidden(true);
    sidebar_->setRootIsDecorated(false);
    sidebar_->setItemsExpandable(false);
    sidebar_->setMinimumWidth(kSidebarMinimumWidth);
    sidebar_->setMaximumWidth(kSidebarMaximumWidth);
    sidebar_->setSelectionMode(QAbstractItemView::SingleSelection);
    sidebar_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sidebar_->setAccessibleName(QStringLiteral("Preference categories"));
    items_ = new QStandardItemModel(this);
    sidebar_->setModel(items_);
    detail_ = new QScrollArea(splitter_);
    detail_->setWidgetResizable(true);
    detail_->setFrameShape(QFrame::NoFrame);
    detail_->setVerticalScrollBar(new ScrollIndicator(Qt::Vertical, detail_));
    detail_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    detail_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    detail_->viewport()->setAutoFillBackground(false);
    splitter_->addWidget(sidebar_);
    splitter_->addWidget(detail_);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({kSidebarIdealWidth, kIdealWidth - kSidebarIdealWidth});
    column->addWidget(splitter_);

    buildSidebar();
    installOwnPanes();
    connect(sidebar_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList picked = sidebar_->selectionModel()->selectedIndexes();
        std::optional<PreferenceCategory> category;
        if (!picked.isEmpty()) {
            const QVariant value = picked.front().data(kCategoryRole);
            if (value.isValid())
                category = static_cast<PreferenceCategory>(value.toInt());
        }
        model_->setSelectedCategory(category);
    });
    connect(model_, &PreferencesViewModel::selectedCategoryChanged, this, [this] {
        syncSidebarSelection();
        showSelectedPane();
    });
    connect(model_, &PreferencesViewModel::changed, this, &PreferencesWindow::applyTheme);
    applyTheme();
    syncSidebarSelection();
    showSelectedPane();

    if (services_.keyboard)
        services_.keyboard->addExcludedWindow(this);
    addControlSettingsPanes(*this, services_);
}

PreferencesWindow::~PreferencesWindow()
{
    // The panes read the view model while they go.
    delete detail_->takeWidget();
}

void PreferencesWindow::installOwnPanes()
{
    setPaneFactory(PreferenceCategory::general,
                   [](PreferencesViewModel& m, QWidget* parent) { return new GeneralPane(m, parent); });
    setPaneFactory(PreferenceCategory::cueDefaults,
                   [](PreferencesViewModel& m, QWidget* parent) { return new CueDefaultsPane(m, parent); });
    setPaneFactory(PreferenceCategory::shortcuts,
                   [](PreferencesViewModel& m, QWidget* parent) { return new ShortcutsPane(m, parent); });
    setPaneFactory(PreferenceCategory::about,
                   [](PreferencesViewModel& m, QWidget* parent) { return new AboutPane(m, parent); });
    setPaneFactory(PreferenceCategory::acknowledgements, [](PreferencesViewModel& m, QWidget* parent) {
        return new AcknowledgementsPane(m, m.services().steps, parent);
    });
    const auto section = [](const std::function<QWidget*(QWidget*)>& make) -> PaneFactory {
        if (!make)
            return {};
        return [make](PreferencesViewModel&, QWidget* parent) { return make(parent); };
    };
    if (auto audio = section(services_.audioOutputSection))
        setPaneFactory(PreferenceCategory::audioOutput, std::move(audio));
    if (auto ndi = section(services_.ndiOutputSection))
        setPaneFactory(PreferenceCategory::ndiOutput, std::move(ndi));
}

void PreferencesWindow::setPaneFactory(PreferenceCategory category, PaneFactory factory)
{
    factories_[category] = std::move(factory);
    // Before the first pane is made (the constructor's own factories), the
    // first one is made once, with every factory in place.
    if (pane_ && model_->selectedCategory().value_or(PreferenceCategory::general) == category)
        showSelectedPane();
}

bool PreferencesWindow::hasPane(PreferenceCategory category) const
{
    const auto found = factories_.find(category);
    return found != factories_.end() && found->second;
}

void PreferencesWindow::buildSidebar()
{
    const QColor tint = system_color::blue();
    // One picture per row, at the screen's density: each is an SVG read
    // and drawn anew, a good part of the first opening.
    const qreal ratio = devicePixelRatioF();
    for (const PreferenceSidebarSection& section : preferenceSidebarSections()) {
        auto* group = new QStandardItem(section.title);
        group->setFlags(Qt::ItemIsEnabled);
        QFont font = group->font();
        font.setBold(true);
        font.setPixelSize(11);
        group->setFont(font);
        for (PreferenceCategory category : section.categories) {
            // On the selection's blue the symbol is drawn white.
            QIcon icon(SymbolIcon(symbol(category)).pixmap(tint, kSidebarSymbolSize, ratio));
            icon.addPixmap(SymbolIcon(symbol(category)).pixmap(Qt::white, kSidebarSymbolSize, ratio), QIcon::Selected);
            auto* row = new QStandardItem(icon, title(category));
            row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            row->setData(static_cast<int>(category), kCategoryRole);
            group->appendRow(row);
        }
        items_->appendRow(group);
    }
    sidebar_->expandAll();
}

std::optional<PreferenceCategory> PreferencesWindow::selectedCategory() const { return model_->selectedCategory(); }

void PreferencesWindow::selectCategory(std::optional<PreferenceCategory> category)
{
    model_->setSelectedCategory(category);
}

void PreferencesWindow::syncSidebarSelection()
{
    const std::optional<PreferenceCategory> wanted = model_->selectedCategory();
    QItemSelectionModel* selection = sidebar_->selectionModel();
    if (!wanted) {
        selection->clearSelection();
        return;
    }
    for (int g = 0; g < items_->rowCount(); ++g) {
        QStandardItem* group = items_->item(g);
        for (int r = 0; r < group->rowCount(); ++r) {
            QStandardItem* row = group->child(r);
            if (row->data(kCategoryRole).toInt() == static_cast<int>(*wanted)) {
                if (!selection->isSelected(row->index()))
                    selection->select(row->index(), QItemSelectionModel::ClearAndSelect);
                return;
            }
        }
    }
}

void PreferencesWindow::showSelectedPane()
{
    const PreferenceCategory category = model_->selectedCategory().value_or(PreferenceCategory::general);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(kDetailPadding, kDetailPadding, kDetailPadding, kDetailPadding);
    stack->setSpacing(kDetailPadding);
    const auto found = factories_.find(category);
    QWidget* pane = found != factories_.end() && found->second ? found->second(*model_, content) : nullptr;
    if (!pane)
        pane = new QWidget(content);
    pane->setObjectName(title(category));
    stack->addWidget(pane);
    stack->addStretch(1);
    // The old pane goes with its content widget; a recording in it ends.
    detail_->setWidget(content);
    pane_ = pane;
}

void PreferencesWindow::applyTheme()
{
    const model::AppTheme theme = services_.settings->appTheme();
    const double brightness = services_.settings->themeBrightness();
    QPalette palette = themePalette(theme, brightness);
    palette.setColor(QPalette::Base, model_->panelColor());
    // The panes' secondary labels and dividers read these two roles.
    palette.setColor(QPalette::PlaceholderText, model_->secondaryTextColor());
    palette.setColor(QPalette::Mid, model_->dividerColor());
    // A button that cannot act now ("Reset All to Defaults" with nothing
    // changed) is drawn faded: in the secondary text colour alone it read
    // as an enabled button.
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, withAlpha(model_->secondaryTextColor(), 0.45));
    palette.setColor(QPalette::Disabled, QPalette::Button, withAlpha(palette.color(QPalette::Button), 0.5));
    if (palette != this->palette())
        setPalette(palette);
    update();
}

void PreferencesWindow::present()
{
    show();
    raise();
    activateWindow();
}

void PreferencesWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A port typed and not applied gives way to the one the listener and
    // the sender run on now.
    control::ExternalControlManager* control = services_.externalControl ? services_.externalControl() : nullptr;
    if (control) {
        fillOSCPortTexts(model_->oscPortTexts(), *control);
        if (model_->selectedCategory() == PreferenceCategory::osc)
            showSelectedPane();
    }
    Q_EMIT shown();
}

void PreferencesWindow::hideEvent(QHideEvent* event)
{
    if (services_.keyboard)
        services_.keyboard->cancelRecording();
    QWidget::hideEvent(event);
}

void PreferencesWindow::keyPressEvent(QKeyEvent* event)
{
    // Esc that no control of the window took (an open list or menu closes
    // itself first) closes the window, as it does a dialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PreferencesWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), model_->backgroundColor());
}

}  // namespace tv::ui
