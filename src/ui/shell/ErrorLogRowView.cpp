/*
 * Builds and paints one row of the log drawer: a fixed-width time label, a badge column, a tag
 * column sized to fit every category tag, a stretching title-over-message column, and a quick-fix
 * button. setEntry copies an entry into the labels, and the drawer's list may call it again as
 * rows are reused. Colours come from two inputs: the entry's severity and the theme look set by
 * setLook. refreshLook joins them into label palettes, the badge style and the quick-fix look.
 * paintEvent draws a translucent rounded card, outlined for errors and warnings.
 */
#include "ui/shell/ErrorLogRowView.h"

#include "diagnostics/KnownErrorCategory.h"
#include "ui/common/Restyle.h"
#include "ui/common/ThemeColors.h"
#include "ui/shell/QuickFixButton.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace tv::ui {

namespace {

// Sizes are set in pixels, so the text stays in step with the fixed pixel column widths below.
QFont logRowFont(int pixels, QFont::Weight weight, bool monospaced = false)
{
    QFont font(monospaced ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// A label of data: its text is shown as written, never read as markup.
QLabel* logDataLabel(const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

// An unchanged colour leaves the palette alone, so restyling a reused row with the same look sets
// nothing again.
void setLogTextColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    if (palette.color(QPalette::WindowText) == colour)
        return;
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// The tag column's width: at least the standard one, and as wide as the
// widest category tag in the tag font, so that every tag stands whole in
// every row alike.
int tagColumnWidth(const QFontMetrics& metrics)
{
    // Both the advance and the ink box are measured because a glyph can overhang its advance. For
    // example, a widest tag of 72 px gives 72, and tags all under 65 px leave 65.
    int widest = ErrorLogRowView::kTagWidth;
    for (const diagnostics::KnownErrorCategory category : diagnostics::allErrorCategories()) {
        const QString tag = diagnostics::logTag(category);
        widest = std::max({widest, metrics.horizontalAdvance(tag), metrics.boundingRect(tag).width()});
    }
    return widest;
}

}  // namespace

ErrorLogRowView::ErrorLogRowView(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    row->setSpacing(kSpacing);

    time_ = logDataLabel(logRowFont(11, QFont::Normal, true), this);
    time_->setFixedWidth(kTimeWidth);
    row->addWidget(time_, 0, Qt::AlignTop);

    // The badge sits in its own widget so that refreshLook can fix the column's width while the
    // badge stays centred inside it.
    auto* badgeColumn = new QWidget(this);
    auto* badgeCentre = new QHBoxLayout(badgeColumn);
    badgeCentre->setContentsMargins(0, 0, 0, 0);
    badge_ = logDataLabel(logRowFont(9, QFont::Bold), badgeColumn);
    badgeColumn_ = badgeColumn;
    badgeCentre->addWidget(badge_, 0, Qt::AlignHCenter | Qt::AlignTop);
    row->addWidget(badgeColumn, 0, Qt::AlignTop);

    tag_ = logDataLabel(logRowFont(10, QFont::DemiBold), this);
    // Measured once per row, from the tag label's own font.
    tag_->setFixedWidth(tagColumnWidth(tag_->fontMetrics()));
    row->addWidget(tag_, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = logDataLabel(logRowFont(11, QFont::Bold), this);
    title_->setWordWrap(true);
    message_ = logDataLabel(logRowFont(11, QFont::Normal), this);
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    message_->setCursor(Qt::IBeamCursor);
    message_->setAccessibleName(QStringLiteral("Log message"));
    texts->addWidget(title_);
    texts->addWidget(message_);
    // Stretch 1 gives this column all leftover width, which is what the word-wrapped title and
    // message wrap within.
    row->addLayout(texts, 1);

    quickFix_ = new QuickFixButton(this);
    quickFix_->hide();
    connect(quickFix_, &QAbstractButton::clicked, this, [this] {
        // A copy: the handler may change the history, and with it this row.
        const std::function<void()> handler = entry_.actionHandler;
        if (handler)
            handler();
    });
    row->addWidget(quickFix_, 0, Qt::AlignTop);
}

// Callers test the result for null rather than checking visibility.
QuickFixButton* ErrorLogRowView::quickFix() const { return quickFix_->isHidden() ? nullptr : quickFix_; }

void ErrorLogRowView::setEntry(const diagnostics::ErrorLogEntry& entry)
{
    // A row that has held no entry (null id) always restyles, even if its default severity happens
    // to match the new one.
    const bool sameSeverity = entry.severity == entry_.severity && !entry_.id.isNull();
    entry_ = entry;
    time_->setText(entry.timestamp.toLocalTime().toString(QStringLiteral("HH:mm:ss")));
    badge_->setText(diagnostics::toString(entry.severity));
    tag_->setText(diagnostics::logTag(entry.category));
    title_->setText(entry.title);
    message_->setText(entry.message);
    // A caption without a handler, or a handler without a caption, leaves the button hidden.
    const bool hasFix = entry.actionTitle.has_value() && static_cast<bool>(entry.actionHandler);
    if (hasFix)
        quickFix_->setCaption(*entry.actionTitle);
    quickFix_->setVisible(hasFix);
    // Colours depend only on severity and look, so a reused row with the same severity keeps its
    // styling.
    if (!sameSeverity)
        refreshLook();
    // The card outline in paintEvent follows the severity, so the row repaints on every entry.
    update();
}

void ErrorLogRowView::setLook(const Look& look)
{
    // Equal colours return early, so applying the same theme again costs no restyle.
    if (look == look_)
        return;
    look_ = look;
    refreshLook();
    update();
}

void ErrorLogRowView::refreshLook()
{
    const QColor severity = severityColor(entry_.severity);
    setLogTextColour(time_, look_.secondary);
    setLogTextColour(tag_, look_.secondary);
    setLogTextColour(title_, look_.text);
    setLogTextColour(message_, look_.secondary);
    restyle(badge_, QStringLiteral("QLabel { color: %1; background: %2; border-radius: 3px; padding: 2px %3px; }")
                        .arg(severity.name(), withAlpha(severity, 0.18).name(QColor::HexArgb))
                        .arg(kBadgePadding));
    // The column holds the longest badge whole, padding and all, in every
    // row alike: measured as styled.
    const QString shown = badge_->text();
    // The warning text is swapped in briefly to measure the styled badge, then the shown text is
    // restored. For example, a 54 px hint keeps the column at 60.
    badge_->setText(diagnostics::toString(diagnostics::ErrorSeverity::warning));
    badgeColumn_->setFixedWidth(std::max(kBadgeWidth, badge_->sizeHint().width()));
    badge_->setText(shown);
    const bool error = entry_.severity == diagnostics::ErrorSeverity::error;
    // The quick fix is tinted with the severity colour, and its text turns red for errors.
    quickFix_->setLook({10, 8, 4, 4, withAlpha(severity, 0.2), withAlpha(severity, 0.6),
                        error ? system_color::red() : look_.text});
}

void ErrorLogRowView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half-pixel inset puts the 1-px outline on pixel centres, so it is not clipped at the
    // widget's edges.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(card, withAlpha(Qt::black, 0.2));
    QColor outline(Qt::transparent);
    if (entry_.severity == diagnostics::ErrorSeverity::error)
        outline = withAlpha(system_color::red(), 0.35);
    else if (entry_.severity == diagnostics::ErrorSeverity::warning)
        outline = withAlpha(system_color::yellow(), 0.3);
    // Any severity other than error or warning stays transparent and gets no outline.
    if (outline.alpha() > 0) {
        painter.setPen(QPen(outline, 1));
        painter.drawPath(card);
    }
}

}  // namespace tv::ui
