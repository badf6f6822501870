#include "ui/shell/ErrorLogDrawerView.h"

#include "app/SettingsManager.h"
#include "diagnostics/ErrorManager.h"
#include "diagnostics/KnownErrorCategory.h"
#include "diagnostics/RuntimeLogFile.h"
#include "ui/common/Restyle.h"
#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/shell/ShellRules.h"

#include <QAbstractListModel>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace tv::ui {

// The filtered history as rows: indices into the manager's list, rebuilt
// on every change of the history, the filter or the search.
class ErrorLogEntriesModel final : public QAbstractListModel {
public:
    explicit ErrorLogEntriesModel(diagnostics::ErrorManager& errors, QObject* parent)
        : QAbstractListModel(parent), errors_(errors)
    {
    }

    void refilter(std::optional<diagnostics::ErrorSeverity> severity, const QString& query)
    {
        beginResetModel();
        rows_ = shell_rules::filteredEntryIndices(errors_.errorHistory(), severity, query);
        endResetModel();
    }
    [[nodiscard]] qsizetype size() const { return rows_.size(); }

    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto& history = errors_.errorHistory();
        if (!index.isValid() || index.row() >= rows_.size() || rows_.at(index.row()) >= history.size())
            return {};
        const diagnostics::ErrorLogEntry& entry = history.at(rows_.at(index.row()));
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return entry.timestamp.toLocalTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ")
                   + diagnostics::toString(entry.severity) + QStringLiteral("  ")
                   + diagnostics::logTag(entry.category) + QStringLiteral("  ") + entry.title + QStringLiteral(" \u2014 ")
                   + entry.message;
        case Qt::ForegroundRole:
            return entry.severity == diagnostics::ErrorSeverity::info ? QVariant() : QVariant(severityColor(entry.severity));
        default:
            return {};
        }
    }

private:
    diagnostics::ErrorManager& errors_;
    QList<qsizetype> rows_;
};

namespace {

QToolButton* drawerButton(const QString& text, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);  // Return and Space are show keys
    return button;
}

constexpr std::optional<diagnostics::ErrorSeverity> kChipSeverities[] = {
    std::nullopt, diagnostics::ErrorSeverity::error, diagnostics::ErrorSeverity::warning,
    diagnostics::ErrorSeverity::info};

}  // namespace

ErrorLogDrawerView::ErrorLogDrawerView(diagnostics::ErrorManager& errors, app::SettingsManager& settings,
                                       QWidget* parent)
    : QWidget(parent), errors_(errors), settings_(settings), model_(new ErrorLogEntriesModel(errors, this))
{
    setFixedHeight(kHeight);
    setAutoFillBackground(false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 1, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("drawerHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(12);
    title_ = new QLabel(QStringLiteral("Error & Diagnostic Log"), header);
    QFont titleFont;
    titleFont.setPixelSize(13);
    titleFont.setBold(true);
    title_->setFont(titleFont);
    row->addWidget(title_);
    row->addSpacing(8);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(4);
    for (const auto severity : kChipSeverities) {
        QToolButton* chip = drawerButton(QString(), header);
        chip->setCheckable(true);
        connect(chip, &QToolButton::clicked, this, [this, severity] { setSeverityFilter(severity); });
        chips_.append(chip);
        chips->addWidget(chip);
    }
    row->addLayout(chips);
    row->addStretch(1);
    search_ = new QLineEdit(header);
    search_->setPlaceholderText(QStringLiteral("Search logs..."));
    search_->setClearButtonEnabled(true);
    search_->setFixedWidth(160);
    search_->setAccessibleName(QStringLiteral("Search logs"));
    connect(search_, &QLineEdit::textChanged, this, &ErrorLogDrawerView::setSearchQuery);
    row->addWidget(search_);
    QToolButton* exportButton = drawerButton(QStringLiteral("Export..."), header);
    exportButton->setToolTip(QStringLiteral("Export complete runtime error log to disk"));
    connect(exportButton, &QToolButton::clicked, this, &ErrorLogDrawerView::exportLog);
    row->addWidget(exportButton);
    QToolButton* clear = drawerButton(QStringLiteral("Clear"), header);
    connect(clear, &QToolButton::clicked, &errors_, &diagnostics::ErrorManager::clearHistory);
    row->addWidget(clear);
    close_ = drawerButton(QString(), header);
    QToolButton* close = close_;
    close->setAccessibleName(QStringLiteral("Close log"));
    close->setToolTip(QStringLiteral("Close log"));
    connect(close, &QToolButton::clicked, this, [this] { errors_.setLogDrawerOpen(false); });
    row->addWidget(close);
    column->addWidget(header);

    list_ = new QListView(this);
    list_->setModel(model_);
    list_->setUniformItemSizes(true);  // no row is measured until it shows
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    empty_ = new QLabel(this);
    empty_->setAlignment(Qt::AlignCenter);
    column->addWidget(list_, 1);
    column->addWidget(empty_, 1);

    connect(&errors_, &diagnostics::ErrorManager::errorHistoryChanged, this, &ErrorLogDrawerView::refresh);
    connect(&errors_, &diagnostics::ErrorManager::isLogDrawerOpenChanged, this, &ErrorLogDrawerView::refresh);
    connect(&settings_, &app::SettingsManager::appThemeChanged, this, &ErrorLogDrawerView::refresh);
    connect(&settings_, &app::SettingsManager::themeBrightnessChanged, this, &ErrorLogDrawerView::refresh);
    refresh();
}

ErrorLogDrawerView::~ErrorLogDrawerView() = default;

void ErrorLogDrawerView::setSeverityFilter(std::optional<diagnostics::ErrorSeverity> severity)
{
    severity_ = severity;
    refresh();
}

void ErrorLogDrawerView::setSearchQuery(const QString& query)
{
    if (query_ == query)
        return;
    query_ = query;
    if (search_->text() != query)
        search_->setText(query);
    refresh();
}

qsizetype ErrorLogDrawerView::visibleEntryCount() const { return model_->size(); }

void ErrorLogDrawerView::refreshChips()
{
    const auto& history = errors_.errorHistory();
    const model::AppTheme theme = settings_.appTheme();
    const double brightness = settings_.themeBrightness();
    const QColor secondary = toQColor(model::secondaryTextColor(theme, brightness));
    for (qsizetype i = 0; i < chips_.size(); ++i) {
        const auto severity = kChipSeverities[i];
        const bool selected = severity == severity_;
        const QColor chipColour = severity ? severityColor(*severity) : system_color::blue();
        QToolButton* chip = chips_.at(i);
        chip->setText(shell_rules::chipTitle(history, severity));
        chip->setChecked(selected);
        restyle(chip, QStringLiteral("QToolButton { font-size: 10px; font-weight: %1; color: %2; background: %3;"
                                           " padding: 3px 8px; border-radius: 4px; }")
                                .arg(selected ? QStringLiteral("bold") : QStringLiteral("500"),
                                     selected ? QStringLiteral("white") : secondary.name(),
                                     (selected ? withAlpha(chipColour, 0.65) : withAlpha(Qt::black, 0.15))
                                         .name(QColor::HexArgb)));
    }
}

void ErrorLogDrawerView::refresh()
{
    setVisible(errors_.isLogDrawerOpen());
    if (!errors_.isLogDrawerOpen())
        return;
    model_->refilter(severity_, query_);
    refreshChips();
    const bool nothing = model_->size() == 0;
    list_->setVisible(!nothing);
    empty_->setVisible(nothing);
    empty_->setText(shell_rules::emptyDrawerText(errors_.errorHistory().isEmpty()));
    const model::AppTheme theme = settings_.appTheme();
    const double brightness = settings_.themeBrightness();
    restyle(title_, QStringLiteral("color: %1;").arg(primaryTextColor(theme, brightness).name()));
    close_->setIcon(SymbolIcon(Symbol::close).icon(primaryTextColor(theme, brightness), 11));
    restyle(empty_, 
        QStringLiteral("color: %1;").arg(toQColor(model::secondaryTextColor(theme, brightness)).name()));
    update();
}

void ErrorLogDrawerView::paintEvent(QPaintEvent*)
{
    const model::AppTheme theme = settings_.appTheme();
    const double brightness = settings_.themeBrightness();
    QPainter painter(this);
    painter.fillRect(rect(), withAlpha(toQColor(model::backgroundColor(theme, brightness)), 0.98));
    if (const QWidget* header = findChild<QWidget*>(QStringLiteral("drawerHeader")))
        painter.fillRect(header->geometry(), toQColor(model::surfaceColor(theme, brightness)));
    painter.fillRect(QRect(0, 0, width(), 1), dividerColor(theme, brightness));
}

void ErrorLogDrawerView::exportLog()
{
    if (qEnvironmentVariable("TV_TEST_HARNESS") == QLatin1String("1"))
        return;  // no panels under the test harness
    auto* dialog = new QFileDialog(window(), QStringLiteral("Export Log"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // An existing file is refused by the export itself ("Export Failed"):
    // the log never overwrites anything.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog->selectFile(diagnostics::suggestedLogExportFileName(
        static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0));
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        const diagnostics::LogExportResult result = errors_.exportLog(path);
        if (result.outcome == diagnostics::LogExportResult::Outcome::exported)
            return;
        auto* box = new QMessageBox(QMessageBox::Warning, result.message, result.message, QMessageBox::Ok, window());
        box->setInformativeText(result.informativeText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    dialog->open();
}

}  // namespace tv::ui
