#include "ui/shell/ErrorLogDrawerView.h"

#include "app/SettingsManager.h"
#include "diagnostics/ErrorManager.h"
#include "diagnostics/KnownErrorCategory.h"
#include "diagnostics/RuntimeLogFile.h"
#include "ui/common/Restyle.h"
#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/shell/ErrorLogRowView.h"
#include "ui/shell/ShellRules.h"

#include <QAbstractListModel>
#include <QAbstractScrollArea>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QMessageBox>
#include <QPainter>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace tv::ui {

// The filtered history as rows, newest first, with the history's count per
// severity. The manager only ever puts new entries in front (or clears the
// history), so a row holds its entry's place counted from the oldest, which
// a new entry leaves as it is: a new entry adds its row and its count, and
// only a change of the filter or any other change of the history (a clear)
// goes over the whole history again.
class ErrorLogEntriesModel final : public QAbstractListModel {
public:
    explicit ErrorLogEntriesModel(diagnostics::ErrorManager& errors, QObject* parent)
        : QAbstractListModel(parent), errors_(errors)
    {
    }

    // Brings the rows up to the history and the filter.
    void sync(std::optional<diagnostics::ErrorSeverity> severity, const QString& query)
    {
        const auto& history = errors_.errorHistory();
        const bool sameFilter = synced_ && severity == severity_ && query == query_;
        const qsizetype added = history.size() - seenCount_;
        const bool continues = added >= 0 && (seenCount_ == 0 || history.at(added).id == seenNewestID_);
        if (!continues)
            folded_.clear();  // cleared: the places begin anew
        const bool onlyAdded = sameFilter && continues;
        if (!onlyAdded) {
            severity_ = severity;
            query_ = query;
            // A query with the separator is compared field by field.
            foldedQuery_ = query.isEmpty() || query.contains(kFieldSeparator) ? QString() : query.toCaseFolded();
            synced_ = true;
            beginResetModel();
            places_.clear();
            texts_.clear();
            counts_.fill(0);
            for (qsizetype i = 0; i < history.size(); ++i)
                take(history.at(i), history.size() - 1 - i, false);
            endResetModel();
        } else if (added > 0) {
            QList<qsizetype> fresh;
            for (qsizetype i = 0; i < added; ++i) {
                if (take(history.at(i), history.size() - 1 - i, true))
                    fresh.append(history.size() - 1 - i);
            }
            if (!fresh.isEmpty()) {
                beginInsertRows(QModelIndex(), 0, static_cast<int>(fresh.size() - 1));
                // In front, newest first, without copying the rows already there.
                for (qsizetype i = fresh.size(); i-- > 0;) {
                    places_.prepend(fresh.at(i));
                    texts_.prepend(QString());
                }
                endInsertRows();
            }
        }
        seenCount_ = history.size();
        seenNewestID_ = history.isEmpty() ? QUuid() : history.front().id;
    }
    [[nodiscard]] qsizetype size() const { return places_.size(); }
    [[nodiscard]] const QList<diagnostics::ErrorLogEntry>& history() const { return errors_.errorHistory(); }
    // The row's entry counted from the oldest: a new entry leaves it as it is.
    [[nodiscard]] qsizetype placeAt(int row) const { return places_.at(row); }
    [[nodiscard]] qsizetype count(std::optional<diagnostics::ErrorSeverity> severity) const
    {
        return severity ? counts_.at(static_cast<std::size_t>(*severity)) : seenCount_;
    }

    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(places_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto& history = errors_.errorHistory();
        if (!index.isValid() || index.row() >= places_.size())
            return {};
        const qsizetype at = history.size() - 1 - places_.at(index.row());
        if (at < 0 || at >= history.size())
            return {};
        const diagnostics::ErrorLogEntry& entry = history.at(at);
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: {
            // Made once per row: every new entry moves the rows below it,
            // so the view asks for each shown row again.
            QString& text = texts_[index.row()];
            if (text.isNull())
                text = entry.timestamp.toLocalTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ")
                       + diagnostics::toString(entry.severity) + QStringLiteral("  ")
                       + diagnostics::logTag(entry.category) + QStringLiteral("  ") + entry.title
                       + QStringLiteral(" \u2014 ") + entry.message;
            return text;
        }
        case Qt::ForegroundRole:
            return entry.severity == diagnostics::ErrorSeverity::info ? QVariant() : QVariant(severityColor(entry.severity));
        default:
            return {};
        }
    }

private:
    // Counts the entry; places it (at the end of the rows unless `fresh`)
    // when the filter lists it. Whether it does.
    bool take(const diagnostics::ErrorLogEntry& entry, qsizetype place, bool fresh)
    {
        ++counts_.at(static_cast<std::size_t>(entry.severity));
        if (!matches(entry, place))
            return false;
        if (!fresh) {
            places_.append(place);
            texts_.append(QString());
        }
        return true;
    }

    // The filter's rule (shell_rules::entryMatches), with the search
    // comparing the entry's case-folded text, folded once per entry, to the
    // folded query: a keystroke over a long history is then a plain
    // substring search per entry rather than three case-insensitive ones.
    bool matches(const diagnostics::ErrorLogEntry& entry, qsizetype place)
    {
        if (severity_ && entry.severity != *severity_)
            return false;
        if (query_.isEmpty())
            return true;
        if (foldedQuery_.isNull())
            return shell_rules::entryMatches(entry, severity_, query_);
        if (place >= folded_.size())
            folded_.resize(place + 1);
        QString& text = folded_[place];
        if (text.isNull())
            text = QString(entry.title + kFieldSeparator + entry.message + kFieldSeparator
                           + diagnostics::logTag(entry.category))
                       .toCaseFolded();
        return text.contains(foldedQuery_, Qt::CaseSensitive);
    }

    // Between the fields of a folded text: no match runs across two fields.
    static constexpr QChar kFieldSeparator = QChar(0x1F);

    diagnostics::ErrorManager& errors_;
    QList<QString> folded_;  // by place, made at the first search that needs it
    QString foldedQuery_;  // null: no query, or one compared field by field
    QList<qsizetype> places_;  // counted from the oldest entry
    mutable QList<QString> texts_;  // per row, made when first shown
    std::array<qsizetype, 3> counts_{};  // per severity, over the whole history
    std::optional<diagnostics::ErrorSeverity> severity_;
    QString query_;
    bool synced_ = false;
    qsizetype seenCount_ = 0;
    QUuid seenNewestID_;
};

namespace {

// The scroll bar of the list: a new entry changes its range, which moves
// nothing on a long list (the handle keeps its smallest size at the top),
// so it repaints only when the handle's place or size changes.
class SteadyScrollBar final : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void sliderChange(SliderChange change) override
    {
        if (change == SliderRangeChange && handleRect() == paintedHandle_ && (maximum() > minimum()) == paintedActive_)
            return;
        QScrollBar::sliderChange(change);
    }

    void paintEvent(QPaintEvent* event) override
    {
        paintedHandle_ = handleRect();
        paintedActive_ = maximum() > minimum();
        QScrollBar::paintEvent(event);
    }

private:
    QRect handleRect() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    }

    QRect paintedHandle_;
    bool paintedActive_ = false;
};

}  // namespace

// The rows of the filtered history, each as tall as its message needs,
// scrolled by the pixel. Row widgets exist only for the entries in view:
// a row scrolled out is handed the next entry that comes into view, and
// each row keeps its entry while it stays in view (a selection in its
// message survives new entries). A row's height is measured when it first
// shows and kept by the entry's place (a new entry leaves it as it is);
// rows not yet seen count as one line each, so a new entry costs its row,
// never a pass over the history's texts.
class ErrorLogListView final : public QAbstractScrollArea {
public:
    static constexpr int kListPadding = 12;  // around the rows
    static constexpr int kRowSpacing = 6;

    ErrorLogListView(ErrorLogEntriesModel& model, QWidget* parent) : QAbstractScrollArea(parent), model_(model)
    {
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, this));
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Opaque: moving the rows repaints the list, not what lies under the drawer.
        viewport()->setAutoFillBackground(true);
        viewport()->setBackgroundRole(QPalette::Base);
        viewport()->setAccessibleName(QStringLiteral("Log entries"));
        connect(&model_, &QAbstractItemModel::rowsInserted, this, &ErrorLogListView::rowsInserted);
        connect(&model_, &QAbstractItemModel::rowsRemoved, this, &ErrorLogListView::rowsChanged);
        connect(&model_, &QAbstractItemModel::modelReset, this, [this] {
            heights_.clear();
            rowsChanged();
        });
    }

    void setLook(const ErrorLogRowView::Look& look)
    {
        if (look == look_)
            return;
        look_ = look;
        for (ErrorLogRowView* row : std::as_const(rows_))
            row->setLook(look_);
    }

    // The rows on show, top to bottom.
    [[nodiscard]] QList<ErrorLogRowView*> shownRows() const
    {
        QList<ErrorLogRowView*> shown;
        for (ErrorLogRowView* row : rows_) {
            if (!row->isHidden())
                shown.append(row);
        }
        std::sort(shown.begin(), shown.end(),
                  [](const ErrorLogRowView* a, const ErrorLogRowView* b) { return a->y() < b->y(); });
        return shown;
    }

protected:
    void scrollContentsBy(int, int) override { layoutRows(); }

    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        if (rowWidth() != measuredWidth_) {
            heights_.clear();  // the messages wrap anew
            measuredWidth_ = rowWidth();
        }
        rowsChanged();
    }

    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange) {
            heights_.clear();
            rowsChanged();
        }
        QAbstractScrollArea::changeEvent(event);
    }

private:
    [[nodiscard]] int rowWidth() const { return std::max(viewport()->width() - 2 * kListPadding, 0); }

    // A row of one line of title and one of message.
    [[nodiscard]] int estimatedHeight()
    {
        if (estimate_ == 0) {
            ErrorLogRowView probe;
            diagnostics::ErrorLogEntry entry;
            entry.title = QStringLiteral("X");
            entry.message = QStringLiteral("X");
            probe.setEntry(entry);
            estimate_ = std::max(probe.sizeHint().height(), 1);
        }
        return estimate_;
    }

    [[nodiscard]] int heightAt(int row)
    {
        const qsizetype place = model_.placeAt(row);
        if (place < static_cast<qsizetype>(heights_.size()) && heights_[std::size_t(place)] > 0)
            return heights_[std::size_t(place)];
        return estimatedHeight();
    }

    void remember(int row, int height)
    {
        const auto place = std::size_t(model_.placeAt(row));
        if (place >= heights_.size())
            heights_.resize(place + 1, 0);
        heights_[place] = height;
    }

    // The rows' whole height; goes over the rows' kept heights (numbers),
    // never their texts.
    void updateRange()
    {
        const int rows = static_cast<int>(model_.size());
        qint64 total = 2 * kListPadding;
        for (int row = 0; row < rows; ++row)
            total += heightAt(row) + (row > 0 ? kRowSpacing : 0);
        total_ = static_cast<int>(std::min<qint64>(total, std::numeric_limits<int>::max() / 2));
        QScrollBar* bar = verticalScrollBar();
        bar->setPageStep(std::max(viewport()->height(), 1));
        bar->setSingleStep(std::max(estimatedHeight() / 2, 1));
        bar->setRange(0, std::max(total_ - viewport()->height(), 0));
    }

    ErrorLogRowView* rowFor(const diagnostics::ErrorLogEntry& entry, QList<ErrorLogRowView*>& spare)
    {
        for (ErrorLogRowView* row : spare) {
            if (row->entryID() == entry.id) {
                spare.removeOne(row);
                return row;
            }
        }
        ErrorLogRowView* row = nullptr;
        if (!spare.isEmpty()) {
            row = spare.takeLast();
        } else {
            row = new ErrorLogRowView(viewport());
            row->setLook(look_);
            rows_.append(row);
        }
        row->setEntry(entry);
        return row;
    }

    // Places a row on every entry in view, measuring each as it comes.
    void layoutRows()
    {
        if (laying_)
            return;
        laying_ = true;
        const auto& history = model_.history();
        const int top = verticalScrollBar()->value();
        const int bottom = top + viewport()->height();
        const int width = rowWidth();
        QList<ErrorLogRowView*> spare = rows_;
        bool heightsChanged = false;
        int y = kListPadding;
        const int rows = static_cast<int>(model_.size());
        for (int row = 0; row < rows && y < bottom; ++row) {
            int height = heightAt(row);
            if (y + height > top) {
                const qsizetype at = history.size() - 1 - model_.placeAt(row);
                if (at >= 0 && at < history.size()) {
                    ErrorLogRowView* view = rowFor(history.at(at), spare);
                    const int measured = view->heightForWidth(width);
                    if (measured > 0 && measured != height) {
                        height = measured;
                        heightsChanged = true;
                    }
                    remember(row, height);
                    view->setGeometry(kListPadding, y - top, width, height);
                    view->show();
                }
            }
            y += height + kRowSpacing;
        }
        for (ErrorLogRowView* row : std::as_const(spare))
            row->hide();
        laying_ = false;
        if (heightsChanged) {
            const int value = verticalScrollBar()->value();
            updateRange();
            if (verticalScrollBar()->value() == value)
                layoutRows();  // the rows below a re-measured one move
        }
    }

    // New entries at the top: in view at the top of the list they show
    // there; scrolled down, the rows in view stay where they are.
    void rowsInserted(const QModelIndex&, int first, int last)
    {
        const int value = verticalScrollBar()->value();
        updateRange();
        if (first == 0 && value > 0) {
            int added = 0;
            for (int row = first; row <= last; ++row)
                added += heightAt(row) + kRowSpacing;
            verticalScrollBar()->setValue(value + added);
        }
        layoutRows();
    }

    void rowsChanged()
    {
        updateRange();
        layoutRows();
    }

    ErrorLogEntriesModel& model_;
    ErrorLogRowView::Look look_;
    QList<ErrorLogRowView*> rows_;  // children of the viewport, shown or spare
    std::vector<int> heights_;      // by the entry's place; 0: not measured at this width
    int measuredWidth_ = -1;
    int estimate_ = 0;
    int total_ = 0;
    bool laying_ = false;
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
    setMinimumHeight(kMinimumHeight);
    setMaximumHeight(kHeight);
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

    list_ = new ErrorLogListView(*model_, this);
    empty_ = new QLabel(this);
    empty_->setAlignment(Qt::AlignCenter);
    column->addWidget(list_, 1);
    column->addWidget(empty_, 1);

    connect(&errors_, &diagnostics::ErrorManager::errorHistoryChanged, this, &ErrorLogDrawerView::refresh);
    connect(&errors_, &diagnostics::ErrorManager::isLogDrawerOpenChanged, this, &ErrorLogDrawerView::refresh);
    connect(&settings_, &app::SettingsManager::appThemeChanged, this, &ErrorLogDrawerView::themeChanged);
    connect(&settings_, &app::SettingsManager::themeBrightnessChanged, this, &ErrorLogDrawerView::themeChanged);
    refresh();
}

ErrorLogDrawerView::~ErrorLogDrawerView() = default;

void ErrorLogDrawerView::setSeverityFilter(std::optional<diagnostics::ErrorSeverity> severity)
{
    if (severity_ != severity)
        stylesStale_ = true;  // the chosen chip is drawn otherwise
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

QList<ErrorLogRowView*> ErrorLogDrawerView::shownRows() const
{
    return list_->isVisible() ? list_->shownRows() : QList<ErrorLogRowView*>{};
}

void ErrorLogDrawerView::refreshChips()
{
    for (qsizetype i = 0; i < chips_.size(); ++i) {
        const auto severity = kChipSeverities[i];
        QToolButton* chip = chips_.at(i);
        const QString title = shell_rules::chipTitle(severity, model_->count(severity));
        if (chip->text() != title)
            chip->setText(title);
        chip->setChecked(severity == severity_);
    }
}

void ErrorLogDrawerView::refreshStyles()
{
    const model::AppTheme theme = settings_.appTheme();
    const double brightness = settings_.themeBrightness();
    const QColor secondary = toQColor(model::secondaryTextColor(theme, brightness));
    for (qsizetype i = 0; i < chips_.size(); ++i) {
        const auto severity = kChipSeverities[i];
        const bool selected = severity == severity_;
        const QColor chipColour = severity ? severityColor(*severity) : system_color::blue();
        restyle(chips_.at(i), QStringLiteral("QToolButton { font-size: 10px; font-weight: %1; color: %2; background: %3;"
                                             " padding: 3px 8px; border-radius: 4px; }")
                                  .arg(selected ? QStringLiteral("bold") : QStringLiteral("500"),
                                       selected ? QStringLiteral("white") : secondary.name(),
                                       (selected ? withAlpha(chipColour, 0.65) : withAlpha(Qt::black, 0.15))
                                           .name(QColor::HexArgb)));
    }
    restyle(title_, QStringLiteral("color: %1;").arg(primaryTextColor(theme, brightness).name()));
    close_->setIcon(SymbolIcon(Symbol::close).icon(primaryTextColor(theme, brightness), 11));
    restyle(empty_, QStringLiteral("color: %1;").arg(secondary.name()));
    list_->setLook({primaryTextColor(theme, brightness), secondary});
    stylesStale_ = false;
    update();
}

void ErrorLogDrawerView::refresh()
{
    setVisible(errors_.isLogDrawerOpen());
    if (!errors_.isLogDrawerOpen())
        return;
    // A new entry adds a row and a count: the look of the strip (styles,
    // the close symbol, the background) changes only with the theme or the
    // chosen chip, and the list repaints the rows it shows itself.
    model_->sync(severity_, query_);
    refreshChips();
    const bool nothing = model_->size() == 0;
    list_->setVisible(!nothing);
    empty_->setVisible(nothing);
    if (const QString text = shell_rules::emptyDrawerText(errors_.errorHistory().isEmpty()); empty_->text() != text)
        empty_->setText(text);
    if (stylesStale_)
        refreshStyles();
}

void ErrorLogDrawerView::themeChanged()
{
    stylesStale_ = true;
    refresh();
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
