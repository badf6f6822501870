/*
 * Builds the acknowledgements pane: a header with a component count, a trademark card, a credits
 * card, a filter bar and one collapsible card for each third-party component, with NDI first. Rows
 * live in rows_ and are found by component id. At most one row is expanded at a time
 * (expandedId_), and a row's detail section, with its action buttons and full notice text, is
 * built the first time it expands. Typing in the filter hides every card whose component
 * filteredComponents does not return. Copying a notice puts its text on the clipboard, relabels
 * that row's copy button and schedules a reset through the step scheduler after kCopiedFor.
 */
#include "ui/preferences/AcknowledgementsPane.h"

#include "devices/ndi/NDILibrary.h"
#include "platform/QTimerStepScheduler.h"
#include "platform/Workspace.h"
#include "ui/common/Restyle.h"
#include "ui/common/ThemeColors.h"
#include "ui/preferences/ThirdPartyComponents.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>

namespace tv::ui {

namespace prefs_rules = preferences_rules;

namespace {

constexpr int kNoticeMaximumHeight = 220;

// A rounded box in a colour read at paint time, with an optional border.
class NoticeCard final : public QWidget {
public:
    // The fill is a callable run at each paint, so a changed panel colour shows on the next
    // repaint; with no border only the fill is drawn.
    NoticeCard(std::function<QColor()> fill, QWidget* parent, std::optional<QColor> border = std::nullopt)
        : QWidget(parent), fill_(std::move(fill)), border_(border)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset keeps the 1-pixel border stroke inside the widget's rectangle, so
        // its edges are not clipped.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(path, fill_());
        if (border_) {
            painter.setPen(QPen(*border_, 1));
            painter.drawPath(path);
        }
    }

private:
    std::function<QColor()> fill_;
    std::optional<QColor> border_;
};

// The whole header line takes the click, gaps included.
class NoticeRowHeader final : public QWidget {
public:
    NoticeRowHeader(std::function<void()> onClick, QWidget* parent) : QWidget(parent), onClick_(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The click counts only on a left-button release that is still inside the header, so
        // dragging off the header before releasing does not toggle.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            onClick_();
    }

private:
    std::function<void()> onClick_;
};

// Makes a label under parent with the given font, and sets its text colour through the palette's
// WindowText role.
QLabel* colouredLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// titleLabel is made by the caller (both callers pass an empty addLabel result); this sets its
// text and reparents it into the row after a 13-pixel tinted icon, and the trailing stretch packs
// both to the left.
QWidget* cardTitleRow(Symbol symbol, const QColor& tint, const QString& title, QLabel* titleLabel, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel(row);
    icon->setPixmap(SymbolIcon(symbol).pixmap(tint, 13, row->devicePixelRatioF()));
    layout->addWidget(icon);
    titleLabel->setText(title);
    titleLabel->setParent(row);
    layout->addWidget(titleLabel);
    layout->addStretch(1);
    return row;
}

}  // namespace

// Holds a copy of one component and the widgets of its card. detail, copy and notice stay null
// until makeDetail runs, and open and reveal are only ever set for the NDI component.
struct AcknowledgementsPane::Row {
    prefs_rules::ThirdPartyComponent component;
    QWidget* card = nullptr;
    QWidget* header = nullptr;
    QLabel* badge = nullptr;
    QLabel* summary = nullptr;
    QLabel* chevron = nullptr;
    QWidget* detail = nullptr;
    QPushButton* copy = nullptr;
    QPushButton* open = nullptr;
    QPushButton* reveal = nullptr;
    QPlainTextEdit* notice = nullptr;
};

AcknowledgementsPane::AcknowledgementsPane(PreferencesViewModel& model, platform::StepScheduler* steps,
                                           QWidget* parent)
    : PreferencesPane(model, parent), steps_(steps)
{
    // With no scheduler passed in, the pane owns a QTimerStepScheduler and steps_ points into
    // ownSteps_, so the two share the pane's lifetime.
    if (!steps_) {
        ownSteps_ = std::make_unique<platform::QTimerStepScheduler>();
        steps_ = ownSteps_.get();
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    std::vector<prefs_rules::ThirdPartyComponent> components;
    // A locateNDIRuntime callback in the services takes precedence; without one, NDILibrary
    // searches its default candidate paths. The result may be empty.
    const std::optional<QString> runtime = model.services().locateNDIRuntime
                                               ? model.services().locateNDIRuntime()
                                               : devices::NDILibrary::locateRuntime(
                                                     devices::NDILibrary::defaultCandidatePaths());
    // The NDI row is always first; without a runtime its notice says so.
    components.push_back(ndiComponent(runtime));
    // The remaining components follow in the order thirdPartyComponents() gives.
    components.insert(components.end(), thirdPartyComponents().begin(), thirdPartyComponents().end());
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setPixmap(SymbolIcon(Symbol::document).pixmap(system_color::blue(), 15, devicePixelRatioF()));
    header->addWidget(icon);
    header->addWidget(
        addLabel(QStringLiteral("Third-Party Acknowledgements & Notices"), TextTone::primary, 13, QFont::Bold));
    header->addStretch(1);
    // The count includes the NDI row: for example, 12 listed components plus NDI reads "13
    // Components". It is set once and the filter never changes it.
    count_ = colouredLabel(QString::asprintf("%lld", static_cast<long long>(components.size()))
                            + QStringLiteral(" Components"),
                        preferencesFont(10, QFont::Bold, true), system_color::blue(), this);
    // The pill background is the same blue at 15% alpha, written as #AARRGGBB for the style sheet.
    count_->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 10px; padding: 3px 8px; }")
                              .arg(withAlpha(system_color::blue(), 0.15).name(QColor::HexArgb)));
    header->addWidget(count_);
    column->addLayout(header);

    column->addWidget(makeTrademarkCard());
    column->addWidget(makeCreditsCard());
    column->addWidget(makeFilterBar());

    auto* list = new QWidget(this);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    // makeRow appends each card to list's layout and its Row to rows_, so the on-screen order and
    // rows_ both follow components.
    for (const prefs_rules::ThirdPartyComponent& component : components)
        makeRow(component, list);
    column->addWidget(list);
    column->addSpacing(20);
    column->addStretch(1);
    // The first pass runs with empty filter text: it hides the clear button and shows whatever
    // filteredComponents returns for an empty filter.
    applyFilter();
}

AcknowledgementsPane::~AcknowledgementsPane() = default;

QWidget* AcknowledgementsPane::makeTrademarkCard()
{
    // The fill reads the model's panel colour at paint time; the border is cyan at 30% alpha.
    auto* card = new NoticeCard([this] { return model().panelColor(); }, this, withAlpha(system_color::cyan(), 0.3));
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(10);
    // The title label is created empty, parented to the card, and cardTitleRow then sets its text
    // and moves it into the title row.
    stack->addWidget(cardTitleRow(Symbol::seal, system_color::cyan(), QStringLiteral("Trademark Statements"),
                              addLabel(QString(), TextTone::primary, 12, QFont::Bold, card), card));
    auto* lines = new QVBoxLayout;
    lines->setSpacing(6);
    lines->addWidget(addLabel(QStringLiteral("NDI\u00AE is a registered trademark of Vizrt NDI AB."),
                              TextTone::primary, 12, QFont::DemiBold, card));
    // The href comes from kNDIWebsite and the link colour from the blue's name; openExternalLinks
    // hands a click to the desktop's URL handler.
    auto* link = new QLabel(QStringLiteral("<a href=\"%1\" style=\"color: %2;\">Learn more about NDI at ndi.video</a>")
                                .arg(QString::fromLatin1(kNDIWebsite), system_color::blue().name()),
                            card);
    link->setFont(preferencesFont(11, QFont::Medium));
    link->setOpenExternalLinks(true);
    link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    lines->addWidget(link);
    // Both statements are secondary-tone and word-wrapped, because they are longer than the card
    // is wide.
    for (const char* line :
         {"Linux\u00AE is the registered trademark of Linus Torvalds in the U.S. and other countries.",
          "OpenGL\u00AE and the oval logo are trademarks or registered trademarks of Hewlett Packard Enterprise in "
          "the United States and/or other countries worldwide."}) {
        QLabel* label = addLabel(QString::fromUtf8(line), TextTone::secondary, 11, QFont::Normal, card);
        label->setWordWrap(true);
        lines->addWidget(label);
    }
    stack->addLayout(lines);
    return card;
}

QWidget* AcknowledgementsPane::makeCreditsCard()
{
    auto* card = new NoticeCard([this] { return model().panelColor(); }, this);
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(6);
    stack->addWidget(cardTitleRow(Symbol::sparkles, system_color::purple(), QStringLiteral("Format & Codec Credits"),
                              addLabel(QString(), TextTone::primary, 12, QFont::Bold, card), card));
    stack->addWidget(addLabel(QStringLiteral("HAP codec format by Vidvox. Snappy compression format by Google."),
                              TextTone::secondary, 11, QFont::Medium, card));
    return card;
}

QWidget* AcknowledgementsPane::makeFilterBar()
{
    // The filter bar is a NoticeCard with no border.
    auto* bar = new NoticeCard([this] { return model().panelColor(); }, this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    auto* magnifier = new QLabel(bar);
    magnifier->setPixmap(SymbolIcon(Symbol::magnifier).pixmap(model().secondaryTextColor(), 12, devicePixelRatioF()));
    row->addWidget(magnifier);
    filter_ = new QLineEdit(bar);
    filter_->setFrame(false);
    filter_->setFont(preferencesFont(12));
    filter_->setPlaceholderText(QStringLiteral("Filter third-party components or licenses..."));
    filter_->setAccessibleName(QStringLiteral("Filter third-party components"));
    filter_->setStyleSheet(QStringLiteral("background: transparent;"));
    // Every text change filters again at once, including the clear made by clearFilter_.
    connect(filter_, &QLineEdit::textChanged, this, &AcknowledgementsPane::applyFilter);
    row->addWidget(filter_, 1);
    clearFilter_ = new QToolButton(bar);
    clearFilter_->setAutoRaise(true);
    clearFilter_->setFocusPolicy(Qt::NoFocus);
    clearFilter_->setIcon(SymbolIcon(Symbol::clearCircle).icon(model().secondaryTextColor(), 12));
    clearFilter_->setToolTip(QStringLiteral("Clear the filter"));
    clearFilter_->setAccessibleName(QStringLiteral("Clear the filter"));
    // Clearing the field emits textChanged, which runs applyFilter and so hides this button again.
    connect(clearFilter_, &QToolButton::clicked, filter_, &QLineEdit::clear);
    row->addWidget(clearFilter_);
    return bar;
}

void AcknowledgementsPane::makeRow(const prefs_rules::ThirdPartyComponent& component, QWidget* parent)
{
    auto row = std::make_unique<Row>();
    row->component = component;
    // The card is parented to the list widget, and it is added to that widget's layout at the end
    // of this method.
    row->card = new NoticeCard([this] { return model().panelColor(); }, parent);
    auto* stack = new QVBoxLayout(row->card);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(10);
    const QString id = component.id;
    // The header captures the id by value rather than the Row, and it toggles through
    // toggleExpanded, which looks the row up again.
    row->header = new NoticeRowHeader([this, id] { toggleExpanded(id); }, row->card);
    row->header->setAccessibleName(component.name);
    auto* line = new QHBoxLayout(row->header);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    titleLine->addWidget(addLabel(component.name, TextTone::primary, 13, QFont::Bold, row->header));
    // The badge text is the licence type in its licence colour, on a background of the same colour
    // at 20% alpha.
    const QColor badgeColour = prefs_rules::licenseBadgeColor(component.licenseType);
    row->badge = colouredLabel(component.licenseType, preferencesFont(10, QFont::Bold, true), badgeColour, row->header);
    row->badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 4px; padding: 2px 6px; }")
                                  .arg(withAlpha(badgeColour, 0.2).name(QColor::HexArgb)));
    titleLine->addWidget(row->badge);
    titleLine->addWidget(addLabel(component.category, TextTone::secondary, 10, QFont::Medium, row->header));
    titleLine->addStretch(1);
    texts->addLayout(titleLine);
    row->summary = addLabel(component.summary, TextTone::secondary, 11, QFont::Normal, row->header);
    texts->addWidget(row->summary);
    QLabel* copyright = addLabel(component.copyright, TextTone::secondary, 10, QFont::Normal, row->header);
    copyright->setFont(preferencesFont(10, QFont::Normal, true));
    texts->addWidget(copyright);
    line->addLayout(texts, 1);
    row->chevron = new QLabel(row->header);
    row->chevron->setPixmap(
        SymbolIcon(Symbol::chevronDown).pixmap(model().secondaryTextColor(), 11, devicePixelRatioF()));
    line->addWidget(row->chevron);
    stack->addWidget(row->header);
    // parent must already have a layout: the constructor installs the rows layout on list before
    // the loop that calls this.
    parent->layout()->addWidget(row->card);
    // rows_ owns the Row records through unique_ptr, while the widgets belong to their Qt parents.
    rows_.push_back(std::move(row));
}

// Called only from showExpansion, the first time this row expands. It adds a divider, the action
// row and the notice view below the header, in that order.
void AcknowledgementsPane::makeDetail(Row& row)
{
    row.detail = new QWidget(row.card);
    auto* stack = new QVBoxLayout(row.detail);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    stack->addWidget(divider());
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    // Only the NDI row gets the open-licence and reveal buttons; both act on
    // component.licenseFile.
    if (row.component.isNDI) {
        const QString file = row.component.licenseFile;
        const PanelServices& services = model().services();
        // Without an injected workspace, the system Workspace is used. The lambdas capture the
        // pointer, not services.
        platform::Workspace* workspace = services.workspace ? services.workspace : &platform::Workspace::system();
        row.open = new QPushButton(SymbolIcon(Symbol::openExternal).icon(model().primaryTextColor(), 12),
                                   QString::fromLatin1(kOpenLicenseTitle), row.detail);
        connect(row.open, &QPushButton::clicked, this, [workspace, file] {
            (void)workspace->openUrl(QUrl::fromLocalFile(file));
        });
        row.reveal = new QPushButton(SymbolIcon(Symbol::folder).icon(model().primaryTextColor(), 12),
                                     QString::fromLatin1(kRevealTitle), row.detail);
        // When a revealInFileManager callback exists, it gets a one-item list with the file;
        // otherwise the workspace opens the file's containing directory.
        connect(row.reveal, &QPushButton::clicked, this, [workspace, file, reveal = services.revealInFileManager] {
            if (reveal)
                reveal({file});
            else
                (void)workspace->openUrl(QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
        });
        for (QPushButton* button : {row.open, row.reveal}) {
            button->setFocusPolicy(Qt::NoFocus);
            button->setFont(preferencesFont(10, QFont::DemiBold));
            // With an empty licence path, both buttons are disabled and carry the
            // kNoLicenseFileTip tooltip.
            button->setEnabled(!file.isEmpty());
            if (file.isEmpty())
                button->setToolTip(QString::fromLatin1(kNoLicenseFileTip));
            actions->addWidget(button);
        }
    }
    // The copy button's text and icon are set by showCopied, which showExpansion calls right after
    // makeDetail returns.
    row.copy = new QPushButton(row.detail);
    row.copy->setFocusPolicy(Qt::NoFocus);
    row.copy->setFont(preferencesFont(10, QFont::DemiBold));
    const QString id = row.component.id;
    connect(row.copy, &QPushButton::clicked, this, [this, id] { copyNotice(id); });
    actions->addWidget(row.copy);
    actions->addStretch(1);
    actions->addWidget(addLabel(row.component.distribution, TextTone::secondary, 9, QFont::Medium, row.detail));
    stack->addLayout(actions);
    row.notice = new QPlainTextEdit(row.detail);
    row.notice->setReadOnly(true);
    row.notice->setFont(preferencesFont(10, QFont::Normal, true));
    // The notice is capped at 220 pixels high, and longer text scrolls inside the view.
    row.notice->setMaximumHeight(kNoticeMaximumHeight);
    row.notice->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    row.notice->setFrameShape(QFrame::NoFrame);
    row.notice->setStyleSheet(QStringLiteral("QPlainTextEdit { background: rgba(0,0,0,77); color: %1;"
                                             " border-radius: 6px; padding: 10px; }")
                                  .arg(model().primaryTextColor().name()));
    // The view shows the same noticeText that copyNotice puts on the clipboard.
    row.notice->setPlainText(noticeText(row.component));
    stack->addWidget(row.notice);
    row.card->layout()->addWidget(row.detail);
}

// Returns ids in rows_ order. isHidden reflects the filter's setHidden even while the pane itself
// is not on screen, which isVisible would not.
QStringList AcknowledgementsPane::shownIds() const
{
    QStringList ids;
    for (const auto& row : rows_) {
        if (!row->card->isHidden())
            ids.append(row->component.id);
    }
    return ids;
}

// A linear search that returns the first row with this id, or null if none matches; the accessors
// below all go through it.
AcknowledgementsPane::Row* AcknowledgementsPane::find(const QString& id) const
{
    for (const auto& row : rows_) {
        if (row->component.id == id)
            return row.get();
    }
    return nullptr;
}

QWidget* AcknowledgementsPane::rowHeader(const QString& id) const
{
    Row* row = find(id);
    return row ? row->header : nullptr;
}

QLabel* AcknowledgementsPane::badge(const QString& id) const
{
    Row* row = find(id);
    return row ? row->badge : nullptr;
}

QPushButton* AcknowledgementsPane::copyButton(const QString& id) const
{
    Row* row = find(id);
    return row ? row->copy : nullptr;
}

// Looks up the row whose id is "ndi". Like revealButton, it returns null until that row has been
// expanded once, because makeDetail creates the button.
QPushButton* AcknowledgementsPane::openLicenseButton() const
{
    Row* row = find(QStringLiteral("ndi"));
    return row ? row->open : nullptr;
}

QPushButton* AcknowledgementsPane::revealButton() const
{
    Row* row = find(QStringLiteral("ndi"));
    return row ? row->reveal : nullptr;
}

QPlainTextEdit* AcknowledgementsPane::noticeView(const QString& id) const
{
    Row* row = find(id);
    return row ? row->notice : nullptr;
}

void AcknowledgementsPane::applyFilter()
{
    clearFilter_->setVisible(!filter_->text().isEmpty());
    std::vector<prefs_rules::ThirdPartyComponent> all;
    all.reserve(rows_.size());
    for (const auto& row : rows_)
        all.push_back(row->component);
    // filteredComponents gets copies of every row's component, and the loop below shows each row
    // whose id appears among the results.
    const auto matching = prefs_rules::filteredComponents(all, filter_->text());
    for (const auto& row : rows_) {
        const QString& id = row->component.id;
        const bool shown = std::any_of(matching.begin(), matching.end(),
                                       [&id](const prefs_rules::ThirdPartyComponent& c) { return c.id == id; });
        row->card->setHidden(!shown);
    }
}

void AcknowledgementsPane::toggleExpanded(const QString& id)
{
    // Clicking the header of the expanded row collapses it; clicking another header moves the
    // expansion there, so at most one id is stored.
    expandedId_ = expandedId_ == id ? std::nullopt : std::optional<QString>(id);
    showExpansion();
}

void AcknowledgementsPane::showExpansion()
{
    for (const auto& row : rows_) {
        const bool expanded = expandedId_ == row->component.id;
        // The detail is built on the first expansion only. Collapsing hides it and keeps it, so it
        // is reused when the row opens again.
        if (expanded && !row->detail)
            makeDetail(*row);
        if (row->detail)
            row->detail->setVisible(expanded);
        // The summary wraps only while its row is expanded, so collapsed cards keep one summary
        // line.
        row->summary->setWordWrap(expanded);
        row->chevron->setPixmap(SymbolIcon(expanded ? Symbol::chevronUp : Symbol::chevronDown)
                                    .pixmap(model().secondaryTextColor(), 11, devicePixelRatioF()));
    }
    // This refreshes the copy buttons, including one that makeDetail has just created.
    showCopied();
}

void AcknowledgementsPane::copyNotice(const QString& id)
{
    Row* row = find(id);
    if (!row)
        return;
    // The clipboard gets the same text the notice view shows, even if the row has never been
    // expanded.
    QGuiApplication::clipboard()->setText(noticeText(row->component));
    copiedId_ = id;
    showCopied();
    // The reset applies only if no other row has been copied since. For example, copying "ndi" and
    // then another row before kCopiedFor lets the first timer do nothing. Copying "ndi" twice lets
    // the first timer clear the label early.
    steps_->schedule(kCopiedFor, this, [this, id] {
        if (copiedId_ == id) {
            copiedId_.reset();
            showCopied();
        }
    });
}

void AcknowledgementsPane::showCopied()
{
    for (const auto& row : rows_) {
        if (!row->copy)
            continue;
        // The copied row shows kCopiedTitle with a checkmark, and every other built row shows
        // kCopyTitle with the copy symbol.
        const bool copied = copiedId_ == row->component.id;
        row->copy->setText(QString::fromLatin1(copied ? kCopiedTitle : kCopyTitle));
        row->copy->setIcon(SymbolIcon(copied ? Symbol::checkmark : Symbol::copy).icon(model().primaryTextColor(), 12));
    }
}

}  // namespace tv::ui
