#include "ui/shell/MainWindow.h"

#include "app/SettingsManager.h"
#include "diagnostics/ErrorManager.h"
#include "model/SessionRecoveryData.h"
#include "platform/UserDefaults.h"
#include "playout/PlaylistManager.h"
#include "ui/common/DocumentDrop.h"
#include "ui/common/ThemeColors.h"
#include "ui/common/WindowPlacement.h"
#include "ui/shell/CustomDivider.h"
#include "ui/shell/ErrorBannerView.h"
#include "ui/shell/ErrorLogDrawerView.h"
#include "ui/shell/HeaderBar.h"
#include "ui/shell/MenuBar.h"
#include "ui/shell/ShellRules.h"
#include "ui/shell/WelcomeOnboardingView.h"
#include "ui/preferences/PreferencesWindow.h"

#include <QApplication>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

namespace tv::ui {

namespace {

constexpr const char* kThemedPopupClasses[] = {"QMenu", "QComboBoxPrivateContainer"};

platform::UserDefaults& defaultsOf(const PanelServices& services)
{
    return services.defaults ? *services.defaults : platform::UserDefaults::standard();
}

// A slot's stand-in until its panel comes: the theme's background.
QWidget* emptySlot(QWidget* parent)
{
    auto* slot = new QWidget(parent);
    slot->setAutoFillBackground(true);
    slot->setBackgroundRole(QPalette::Window);
    return slot;
}

}  // namespace

// Lays the sections out by hand: the top section's height is the stored
// one, not a layout's share, and the overlays float above the sections.
class MainWindow::WorkArea final : public QWidget {
public:
    explicit WorkArea(MainWindow& owner) : QWidget(&owner), owner_(owner)
    {
        for (QWidget*& slot : slots_)
            slot = emptySlot(this);
        divider_ = new CustomDivider(this);
        divider_->currentHeight = [this] { return shownTopSectionHeight(); };
        divider_->workAreaHeight = [this] { return static_cast<double>(sectionsHeight()); };
        connect(divider_, &CustomDivider::heightDragged, this, [this](double h) { owner_.setTopSectionHeight(h); });
    }

    QWidget* panel(Slot which) const { return slot(which); }

    void setSlot(Slot slot, QWidget* panel)
    {
        QWidget*& current = slots_.at(static_cast<size_t>(slot));
        delete current;
        current = panel ? panel : emptySlot(this);
        current->setParent(this);
        current->show();
        relayout();
    }

    void setLineColor(const QColor& color)
    {
        lineColor_ = color;
        divider_->setLineColor(color);
        update();
    }

    [[nodiscard]] bool isDrawerOpen() const { return owner_.drawer_ && owner_.services_.errors->isLogDrawerOpen(); }

    // The height the sections share: the open log drawer takes its strip
    // at the bottom for itself, so that it covers none of the show's
    // controls.
    [[nodiscard]] int sectionsHeight() const { return std::max(height() - static_cast<int>(heights().logDrawer), 0); }

    // The top section as it is shown, which a drag of the divider starts
    // from (the stored height may be less than the panels need).
    [[nodiscard]] double shownTopSectionHeight() const { return heights().topSection; }

    void relayout()
    {
        const int w = width();
        const shell_rules::WorkAreaHeights shown = heights();
        const int h = std::max(height() - static_cast<int>(shown.logDrawer), 0);
        const bool compositor = owner_.services_.hub->isCompositorMode();
        const int top = static_cast<int>(shown.topSection);
        QWidget* monitors = slot(Slot::monitors);
        QWidget* controls = slot(Slot::controlsRow);
        // The controls take their natural height; the monitors keep at least
        // a third of the top section where the area cannot give them more.
        const int controlsHeight = compositor ? 0 : std::min(controlsHeightWanted(), top * 2 / 3);
        controls->setVisible(!compositor);
        monitors->setGeometry(0, 0, w, top - (compositor ? 0 : controlsHeight + (controlsHeight > 0 ? 1 : 0)));
        controls->setGeometry(0, top - controlsHeight, w, controlsHeight);
        divider_->setGeometry(0, top, w, static_cast<int>(shell_rules::kDividerThickness));
        const int bottomTop = top + static_cast<int>(shell_rules::kDividerThickness);
        const int bottom = static_cast<int>(shown.bottomSection);
        const int inspectorWidth = static_cast<int>(shell_rules::kInspectorWidth);
        QWidget* list = slot(compositor ? Slot::compositorTimeline : Slot::cueList);
        slot(compositor ? Slot::cueList : Slot::compositorTimeline)->hide();
        list->show();
        list->setGeometry(0, bottomTop, std::max(w - inspectorWidth - 1, 0), bottom);
        slot(Slot::inspector)->setGeometry(w - inspectorWidth, bottomTop, inspectorWidth, bottom);
        // The panels repaint what their new geometry uncovers; the area itself
        // draws only the separator line, so only a moved line repaints it (a
        // panel's size hint that changed moves nothing here).
        if (separatorX_ != w - inspectorWidth - 1 || bottomTop_ != bottomTop || lineHeight_ != h) {
            update(QRect(separatorX_, bottomTop_, 1, std::max(lineHeight_ - bottomTop_, 0)));
            separatorX_ = w - inspectorWidth - 1;
            bottomTop_ = bottomTop;
            lineHeight_ = h;
            update(QRect(separatorX_, bottomTop_, 1, std::max(h - bottomTop_, 0)));
        }
        if (owner_.banner_) {
            const int bannerHeight = owner_.banner_->sizeHint().height();
            owner_.banner_->setGeometry(ErrorBannerView::kOuterHorizontalPadding, ErrorBannerView::kOuterTopPadding,
                                        std::max(w - 2 * ErrorBannerView::kOuterHorizontalPadding, 0), bannerHeight);
        }
        if (owner_.drawer_) {
            const int drawer = isDrawerOpen() ? static_cast<int>(shown.logDrawer) : ErrorLogDrawerView::kHeight;
            owner_.drawer_->setGeometry(0, height() - drawer, w, drawer);
        }
        raiseOverlays();
    }

protected:
    bool event(QEvent* event) override
    {
        // A panel's size hint changed (the controls wrapping their tools).
        if (event->type() == QEvent::LayoutRequest)
            relayout();
        return QWidget::event(event);
    }

    void resizeEvent(QResizeEvent* event) override
    {
        // A change of height keeps the bottom section its room; the first
        // layout uses the stored height as it is.
        if (event->oldSize().isValid() && event->oldSize().height() != event->size().height()) {
            if (const auto clamped = shell_rules::clampedTopSectionHeight(owner_.topSectionHeight(), height()))
                owner_.setTopSectionHeight(*clamped);
        }
        relayout();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(separatorX_, bottomTop_, 1, height() - bottomTop_), lineColor_);
    }

private:
    QWidget* slot(Slot which) const { return slots_.at(static_cast<size_t>(which)); }

    [[nodiscard]] int controlsHeightWanted() const
    {
        return std::max(slot(Slot::controlsRow)->sizeHint().height(), 0);
    }

    // The monitors at their least (GO whole) and, outside the compositor,
    // the controls row under its line.
    [[nodiscard]] double panelsMinimum() const
    {
        const int monitors = std::max(slot(Slot::monitors)->minimumSizeHint().height(), 0);
        return owner_.services_.hub->isCompositorMode() ? monitors : monitors + 1 + controlsHeightWanted();
    }

    [[nodiscard]] shell_rules::WorkAreaHeights heights() const
    {
        return shell_rules::workAreaHeights(height(), owner_.topSectionHeight(), panelsMinimum(), isDrawerOpen());
    }

    // The drawer above the panels and the banner above all. A raise moves
    // a widget in the stacking order and repaints it whole, so only an order
    // that is wrong is put right: a drawer raised on every layout (its chips'
    // counts change its size hint with each entry) repainted the whole strip.
    void raiseOverlays()
    {
        QList<QWidget*> wanted;
        for (QWidget* overlay : {static_cast<QWidget*>(owner_.drawer_), static_cast<QWidget*>(owner_.banner_)}) {
            if (overlay)
                wanted.append(overlay);
        }
        const QObjectList& stacked = children();
        bool ordered = stacked.size() >= wanted.size();
        for (qsizetype i = 0; ordered && i < wanted.size(); ++i)
            ordered = stacked.at(stacked.size() - wanted.size() + i) == wanted.at(i);
        if (ordered)
            return;
        for (QWidget* overlay : std::as_const(wanted))
            overlay->raise();
    }

    MainWindow& owner_;
    std::array<QWidget*, 5> slots_{};
    CustomDivider* divider_ = nullptr;
    QColor lineColor_;
    int separatorX_ = 0;
    int bottomTop_ = 0;
    int lineHeight_ = 0;  // the area's height when the line was placed
};

MainWindow::MainWindow(const PanelServices& services, QWidget* parent)
    : QMainWindow(parent),
      services_(services),
      topSectionHeight_(defaultsOf(services)
                            .doubleValue(QString::fromLatin1(kTopSectionHeightKey))
                            .value_or(shell_rules::kDefaultTopSectionHeight))
{
    if (!services_.openSettings)
        services_.openSettings = [this] { preferences().present(); };
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QString::fromLatin1(kWindowTitle));
    setMinimumSize(shell_rules::kMinimumWindowWidth, shell_rules::kMinimumWindowHeight);
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    headerBar_ = new HeaderBar(services_, central);
    column->addWidget(headerBar_);
    headerLine_ = new QWidget(central);
    headerLine_->setFixedHeight(1);
    headerLine_->setAutoFillBackground(true);
    column->addWidget(headerLine_);
    workArea_ = new WorkArea(*this);
    workArea_->setParent(central);
    column->addWidget(workArea_, 1);
    setCentralWidget(central);
    setAcceptDrops(static_cast<bool>(services_.openDocuments));
    menus_ = new MenuBar(*this, services_);
    connect(menus_, &MenuBar::showWelcomeOnboarding, this, &MainWindow::showWelcome);
    banner_ = new ErrorBannerView(*services_.errors, workArea_);
    drawer_ = new ErrorLogDrawerView(*services_.errors, *services_.settings, workArea_);
    connect(services_.errors, &diagnostics::ErrorManager::activeBannerChanged, workArea_, [this] { workArea_->relayout(); });
    connect(services_.errors, &diagnostics::ErrorManager::isLogDrawerOpenChanged, workArea_,
            [this] { workArea_->relayout(); });
    connect(services_.hub, &playout::PlaylistManager::isCompositorModeChanged, workArea_,
            [this] { workArea_->relayout(); });
    connect(services_.settings, &app::SettingsManager::appThemeChanged, this, &MainWindow::applyTheme);
    connect(services_.settings, &app::SettingsManager::themeBrightnessChanged, this, &MainWindow::applyTheme);
    connect(services_.hub, &playout::PlaylistManager::pendingCrashRecoveryChanged, this, &MainWindow::offerRecovery);
    applyTheme();
    QTimer::singleShot(0, this, &MainWindow::offerRecovery);
    afterRecoveryPrompt([this] {
        if (!WelcomeOnboardingView::hasCompletedFirstRun(defaultsOf(services_)))
            showWelcome();
    });
}

MainWindow::~MainWindow()
{
    // An unanswered recovery prompt is a child that would otherwise go
    // with the base widget, calling back into a window no longer whole.
    if (recoveryPrompt_) {
        recoveryPrompt_->disconnect(this);
        delete recoveryPrompt_.data();
    }
}

void MainWindow::setSlot(Slot slot, QWidget* panel) { workArea_->setSlot(slot, panel); }

QWidget* MainWindow::slotPanel(Slot slot) const { return workArea_->panel(slot); }

void MainWindow::setTopSectionHeight(double height)
{
    topSectionHeight_ = height;
    // Dragged many times a second: the file is left to the store's writer
    // thread, which writes the latest height (and the store when it goes).
    (void)defaultsOf(services_).setDoubleSoon(QString::fromLatin1(kTopSectionHeightKey), height);
    workArea_->relayout();
}

void MainWindow::afterRecoveryPrompt(std::function<void()> action)
{
    // Posted after the constructor's offer, so the question is up by then.
    QTimer::singleShot(0, this, [this, action = std::move(action)] {
        if (recoveryPrompt_)
            connect(recoveryPrompt_, &QObject::destroyed, this, action);
        else
            action();
    });
}

void MainWindow::showWelcome()
{
    if (welcome_) {
        welcome_->raise();
        return;
    }
    WelcomeOnboardingView::Options options;
    options.defaults = &defaultsOf(services_);
    options.crashReporting = services_.crashReporting;
    options.help = services_.help;
    options.writes = services_.preferenceWrites;
    options.theme = services_.settings->appTheme();
    options.brightness = services_.settings->themeBrightness();
    welcome_ = new WelcomeOnboardingView(options, this);
    welcome_->setAttribute(Qt::WA_DeleteOnClose);
    // A sheet over this window: within the window and its screen's free
    // area, with room left for a title bar like the window's own.
    QRect room = screen()->availableGeometry();
    if (isVisible())
        room &= QRect(mapToGlobal(QPoint(0, 0)), size());
    room.setHeight(room.height() - (frameGeometry().height() - height()));
    welcome_->setScreen(screen());
    welcome_->fitHeight(room.height());
    welcome_->move(ui::openingGeometry(room, welcome_->size(), welcome_->size()).topLeft());
    welcome_->open();
}

WelcomeOnboardingView* MainWindow::welcomeSheet() const { return welcome_; }

QRect MainWindow::openingGeometry(const QRect& area)
{
    return ui::openingGeometry(area, kOpeningSize,
                               QSize(shell_rules::kMinimumWindowWidth, shell_rules::kMinimumWindowHeight));
}

void MainWindow::showAtStart()
{
    // A window taller than a 720-line screen ran off its bottom edge, with
    // the log drawer and the lower part of the cue list.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(openingGeometry(screen->availableGeometry()));
    else
        resize(kOpeningSize);
    show();
}

void MainWindow::bringForward()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    for (QWidget* carried : {static_cast<QWidget*>(recoveryPrompt_), static_cast<QWidget*>(welcome_.data())}) {
        if (carried) {
            carried->raise();
            carried->activateWindow();
        }
    }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void MainWindow::dragMoveEvent(QDragMoveEvent* event)
{
    if (services_.openDocuments && carriesDocument(*event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const std::optional<app::LaunchDocuments> dropped =
        services_.openDocuments ? droppedDocuments(*event->mimeData()) : std::nullopt;
    if (!dropped) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // After the drop has returned to the file manager: the open may ask.
    QTimer::singleShot(0, this, [open = services_.openDocuments, documents = dropped->documents,
                                 ignored = dropped->ignored] { open(documents, ignored); });
}

PreferencesWindow& MainWindow::preferences()
{
    if (!preferences_)
        preferences_ = new PreferencesWindow(services_, this);
    return *preferences_;
}

void MainWindow::applyTheme()
{
    const model::AppTheme theme = services_.settings->appTheme();
    const double brightness = services_.settings->themeBrightness();
    const QPalette themed = themePalette(theme, brightness);
    setPalette(themed);
    // Menus and the lists of drop-down boxes are windows of their own, which
    // take no palette from the window they open over.
    for (const char* popup : kThemedPopupClasses)
        QApplication::setPalette(themed, popup);
    QPalette line = headerLine_->palette();
    line.setColor(QPalette::Window, dividerColor(theme, brightness));
    headerLine_->setPalette(line);
    workArea_->setLineColor(dividerColor(theme, brightness));
}

void MainWindow::offerRecovery()
{
    const model::SessionRecoveryData* offer = services_.hub->pendingCrashRecovery();
    if (!offer || recoveryOffered_ || qEnvironmentVariable("TV_TEST_HARNESS") == QLatin1String("1"))
        return;
    recoveryOffered_ = true;
    auto* box = new QMessageBox(this);
    recoveryPrompt_ = box;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Question);
    box->setText(QStringLiteral("Restore Previous Session?"));
    box->setInformativeText(shell_rules::recoveryAlertMessage(*offer, QLocale()));
    QPushButton* restore = box->addButton(QStringLiteral("Restore Session"), QMessageBox::AcceptRole);
    QPushButton* discard = box->addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    // Closing the prompt otherwise (Esc, the window's close, a quit that
    // closes every window) neither restores nor discards: the offer is
    // withdrawn and the snapshot stays on disk. A message box without an
    // escape button refuses to close, and with it any quit.
    QPushButton* dismissed = box->addButton(QMessageBox::Cancel);
    dismissed->hide();
    box->setEscapeButton(dismissed);
    QPointer<playout::PlaylistManager> hub(services_.hub);
    connect(box, &QMessageBox::buttonClicked, this, [hub, restore, discard](QAbstractButton* pressed) {
        if (!hub)
            return;
        if (pressed == restore)
            hub->restoreCrashRecovery();
        else if (pressed == discard)
            hub->discardCrashRecovery();
    });
    // After the pressed button's action: an answered offer is gone by then.
    connect(box, &QDialog::finished, this, [hub] {
        if (hub)
            hub->dismissCrashRecovery();
    });
    connect(box, &QObject::destroyed, this, [this] { recoveryOffered_ = false; });
    box->open();
}

}  // namespace tv::ui
