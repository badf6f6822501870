/*
 * Draws the card at the top of the inspector, which shows either one cue's kind, format, duration,
 * file name and size, or a summary of a multiple selection. refresh switches between the two
 * layouts by the selection count, then showSingle or showMulti fills the chosen one and sets the
 * outline colour. paintEvent draws the rounded background and outline itself from colours stored
 * by those calls. In single mode the missing-media panel appears only when the injected
 * reachability callback answers false. Its two buttons emit requests and handle nothing here.
 */
#include "ui/inspector/InspectorCueHeaderSection.h"

#include "model/PlaylistItem.h"
#include "ui/inspector/InspectorRules.h"
#include "ui/inspector/SectionParts.h"
#include "ui/inspector/WrappingValueLabel.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv::ui::inspector {
namespace {

// The notice's width in the 380-pt panel: less the paddings and its symbol.
constexpr int kNoticeWidth = 380 - 2 * 16 - 2 * 10 - 24;

// A caption over a value, as the card's cells show them, added to `row`
// after a flexible space, unless it is the row's first or the cell before
// takes the row's free width itself (`cellStretch`).
template <typename Value = QLabel>
Value* addCell(QHBoxLayout* row, const QString& caption, Qt::Alignment alignment, QWidget* parent,
               int cellStretch = 0)
{
    // Each cell stacks a small caption over a bold 11-point value, and both share the alignment
    // given.
    auto* cell = new QVBoxLayout;
    cell->setSpacing(2);
    QLabel* label = makeCaption(caption, parent, 9, QFont::DemiBold);
    // The object name lets refresh find every caption of both layouts and recolour it.
    label->setObjectName(QStringLiteral("caption"));
    auto* value = new Value(parent);
    QFont font = value->font();
    font.setPointSize(11);
    font.setWeight(QFont::Bold);
    value->setFont(font);
    value->setAlignment(alignment);
    cell->addWidget(label, 0, alignment);
    cell->addWidget(value, 0, alignment);
    // A value wrapped onto more lines keeps the other cells at the top.
    cell->addStretch(1);
    // A spacer goes in only when the row already has items and the last one has no stretch. TYPE
    // gets none, FORMAT and DURATION each get one in front, and SIZE gets none because the FILE
    // NAME cell before it was added with stretch 1.
    if (row->count() > 0 && row->stretch(row->count() - 1) == 0)
        row->addStretch(1);
    row->addLayout(cell, cellStretch);
    return value;
}

// A one-pixel line kept in `dividers`, so refresh can paint it with the theme's divider colour.
QWidget* addDivider(QVBoxLayout* column, QWidget* parent, QList<QWidget*>& dividers)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    column->addWidget(line);
    dividers << line;
    return line;
}

}  // namespace

InspectorCueHeaderSection::InspectorCueHeaderSection(Reachability reachable, QWidget* parent)
    : InspectorSection(parent), reachable_(std::move(reachable))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    outer->setSpacing(0);

    single_ = new QWidget(this);
    auto* singleColumn = new QVBoxLayout(single_);
    singleColumn->setContentsMargins(0, 0, 0, 0);
    singleColumn->setSpacing(8);
    // The cells take their own widths with flexible spaces between them; a
    // format too wide for what is left wraps.
    auto* topRow = new QHBoxLayout;
    topRow->setSpacing(8);
    type_ = addCell(topRow, QStringLiteral("TYPE"), Qt::AlignLeft, single_);
    format_ = addCell<WrappingValueLabel>(topRow, QStringLiteral("FORMAT"), Qt::AlignLeft, single_);
    duration_ = addCell(topRow, QStringLiteral("DURATION"), Qt::AlignRight, single_);
    singleColumn->addLayout(topRow);
    addDivider(singleColumn, single_, dividers_);
    auto* fileRow = new QHBoxLayout;
    fileRow->setSpacing(8);
    // The file name cell takes the row's free width; the Ignored policy and the 1-pixel minimum
    // stop a long name from widening the card, and showSingle elides the text.
    fileName_ = addCell(fileRow, QStringLiteral("FILE NAME"), Qt::AlignLeft, single_, 1);
    fileName_->setFont(monospaceFont(10, QFont::Normal));
    fileName_->setMinimumWidth(1);
    fileName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    size_ = addCell(fileRow, QStringLiteral("SIZE"), Qt::AlignRight, single_);
    size_->setFont(monospaceFont(10, QFont::Bold));
    singleColumn->addLayout(fileRow);

    // The missing-media panel sits inside the single layout and is hidden or shown by each
    // showSingle.
    missing_ = new QWidget(single_);
    auto* missingColumn = new QVBoxLayout(missing_);
    missingColumn->setContentsMargins(0, 0, 0, 0);
    missingColumn->setSpacing(8);
    addDivider(missingColumn, missing_, dividers_);
    auto* panel = new QWidget(missing_);
    panel->setObjectName(QStringLiteral("missingPanel"));
    panel->setStyleSheet(QStringLiteral("#missingPanel { background: rgba(255,59,48,0.12);"
                                        " border: 1px solid rgba(255,59,48,0.5); border-radius: 6px; }"));
    auto* panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(8, 8, 8, 8);
    panelColumn->setSpacing(6);
    QLabel* title = makeCaption(QStringLiteral("\u26a0 MEDIA FILE MISSING"), panel, 10, QFont::Bold);
    setTextColor(title, QColor(255, 59, 48));
    panelColumn->addWidget(title);
    QLabel* message = makeCaption(QStringLiteral("File cannot be located at saved path."), panel, 9, QFont::Normal);
    message->setObjectName(QStringLiteral("missingMessage"));
    message->setWordWrap(true);
    panelColumn->addWidget(message);
    auto* relink = new QPushButton(QStringLiteral("Relink File..."), panel);
    relink->setDefault(true);
    auto* locate = new QPushButton(QStringLiteral("Locate Show Folder..."), panel);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(relink);
    buttons->addWidget(locate);
    buttons->addStretch(1);
    panelColumn->addLayout(buttons);
    missingColumn->addWidget(panel);
    singleColumn->addWidget(missing_);
    // Relink sends the cue last shown in single mode, held in shownCue_.
    connect(relink, &QPushButton::clicked, this, [this] { Q_EMIT relinkRequested(shownCue_); });
    connect(locate, &QPushButton::clicked, this, [this] { Q_EMIT locateShowFolderRequested(); });
    outer->addWidget(single_);

    multi_ = new QWidget(this);
    auto* multiColumn = new QVBoxLayout(multi_);
    multiColumn->setContentsMargins(0, 0, 0, 0);
    multiColumn->setSpacing(8);
    auto* summary = new QHBoxLayout;
    summary->setSpacing(8);
    selection_ = addCell(summary, QStringLiteral("SELECTION"), Qt::AlignLeft, multi_);
    setTextColor(selection_, QColor(255, 204, 0));
    kinds_ = addCell<WrappingValueLabel>(summary, QStringLiteral("MEDIA TYPES"), Qt::AlignLeft, multi_);
    total_ = addCell(summary, QStringLiteral("TOTAL DURATION"), Qt::AlignRight, multi_);
    multiColumn->addLayout(summary);
    addDivider(multiColumn, multi_, dividers_);
    auto* noticeRow = new QHBoxLayout;
    noticeRow->setSpacing(6);
    QLabel* glyph = makeCaption(QStringLiteral("\u29c9"), multi_, 11, QFont::Normal);
    setTextColor(glyph, QColor(255, 149, 0));
    noticeRow->addWidget(glyph, 0, Qt::AlignTop);
    batchNotice_ = makeCaption(QString(), multi_, 10, QFont::Medium);
    batchNotice_->setWordWrap(true);
    // Its height is set from the card's width (showMulti): a height-for-width
    // label would make every section of the inspector's stack lay out again.
    batchNotice_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    noticeRow->addWidget(batchNotice_, 1);
    multiColumn->addLayout(noticeRow);
    outer->addWidget(multi_);
}

// The panel colour is kept for paintEvent; two or more selected ids switch to the summary, and
// update() repaints the outline for the new mode.
void InspectorCueHeaderSection::refresh(const InspectorContext& context)
{
    background_ = context.colors.panel;
    for (QWidget* line : std::as_const(dividers_)) {
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, context.colors.divider);
        line->setPalette(palette);
    }
    // findChildren searches recursively, so it reaches captions inside both the single and the
    // multi widget.
    for (QLabel* caption : findChildren<QLabel*>(QStringLiteral("caption")))
        setTextColor(caption, context.colors.secondaryText);
    isMulti_ = context.selectedIds >= 2;
    single_->setVisible(!isMulti_);
    multi_->setVisible(isMulti_);
    if (isMulti_)
        showMulti(context);
    else
        showSingle(context);
    update();
}

void InspectorCueHeaderSection::showSingle(const InspectorContext& context)
{
    const model::PlaylistItem& cue = context.item;
    // The divider colour outlines a single cue; showMulti replaces it with amber.
    shownCue_ = cue.id;
    outline_ = context.colors.divider;
    setTextIfChanged(type_, model::toString(cue.mediaType).toUpper());
    format_->setWholeText(formatLabel(cue.mediaType, cue.url));
    setTextIfChanged(duration_, durationText(cue.duration));
    const QString name = QFileInfo(cue.url.path()).fileName();
    // The name is cut in the middle to fit 240 pixels in the label's font, while the tooltip keeps
    // the full path.
    const QString elided = fileName_->fontMetrics().elidedText(name, Qt::ElideMiddle, 240);
    setTextIfChanged(fileName_, elided);
    fileName_->setToolTip(cue.url.path());
    // Wait and composition cues have no media file, so no size is read for them and sizeText gets
    // no value.
    const bool fileBacked = cue.mediaType != model::MediaType::wait && cue.mediaType != model::MediaType::composition;
    setTextIfChanged(size_, sizeText(cue.mediaType, fileBacked ? fileSize(cue.id, cue.url) : std::nullopt));
    const bool canBeMissing = fileBacked && cue.mediaType != model::MediaType::group;
    // Groups are never checked, and with no callback or no entry the answer is none, so the panel
    // shows only on a definite false.
    const std::optional<bool> reachable = canBeMissing && reachable_ ? reachable_(cue.id) : std::nullopt;
    missing_->setVisible(reachable.has_value() && !*reachable);
    if (auto* message = findChild<QLabel*>(QStringLiteral("missingMessage")))
        setTextColor(message, context.colors.secondaryText);
}

void InspectorCueHeaderSection::showMulti(const InspectorContext& context)
{
    // Amber outline at alpha 178 of 255, about 70 percent opaque.
    outline_ = QColor(255, 149, 0, 178);
    const auto n = static_cast<long long>(context.selectedIds);
    setTextIfChanged(selection_, QString::asprintf("MULTI (%lld CUES)", n));
    kinds_->setWholeText(mediaKindSummary(context.selectedCues));
    setTextIfChanged(total_, durationText(totalDuration(context.selectedCues)));
    setTextIfChanged(batchNotice_, QStringLiteral("Batch Editing Mode: Adjustments to Volume, EQ, Fades, Speed, Color, "
                                                  "and playback behaviors apply to all %1 selected files simultaneously.")
                                       .arg(n));
    setTextColor(batchNotice_, context.colors.secondaryText);
    // The height is computed once from the fixed notice width, so the label never asks the layout
    // for height-for-width.
    batchNotice_->setFixedHeight(batchNotice_->heightForWidth(kNoticeWidth));
}

std::optional<qint64> InspectorCueHeaderSection::fileSize(const QUuid& cue, const QUrl& url)
{
    // The file is examined again only when the cue or its URL changes. A non-local URL, a path
    // that is not a file or an unreadable file yields none, and that none is cached as well until
    // the key changes.
    if (cue != sizeCue_ || url != sizeUrl_) {
        sizeCue_ = cue;
        sizeUrl_ = url;
        const QFileInfo info(url.toLocalFile());
        sizeBytes_ = url.isLocalFile() && info.isFile() && info.isReadable() ? std::optional<qint64>(info.size())
                                                                             : std::nullopt;
    }
    return sizeBytes_;
}

void InspectorCueHeaderSection::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is 1.5 in multi mode, and the rectangle is inset by half the pen width, 0.75, so the
    // whole stroke stays inside the widget.
    const qreal width = isMulti_ ? 1.5 : 1.0;
    const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    QPainterPath path;
    path.addRoundedRect(box, 6, 6);
    painter.fillPath(path, background_);
    painter.setPen(QPen(outline_, width));
    painter.drawPath(path);
}

}  // namespace tv::ui::inspector
