/*
 * Shows, for composition cues, a button that asks to open the cue in the stage compositor, a stats
 * box with the timeline's track count, layer count and duration, and two fade fields. refresh
 * records the inspected cue's id for the button, recolours the captions, values and rules, and
 * fills the figures from the cue's timeline. The fade fields only flag bad text while the operator
 * types. They write the parsed number to the selected cues when editing finishes, and then show
 * the stored value again through showFade.
 */
#include "ui/inspector/InspectorCompositionSection.h"

#include "model/CompositionTimeline.h"
#include "model/PlaylistItem.h"
#include "playout/PlaylistManager.h"
#include "ui/common/EntryFeedback.h"
#include "ui/inspector/CueFieldBinding.h"
#include "ui/inspector/InspectorRules.h"
#include "ui/common/ThemeColors.h"
#include "ui/inspector/SectionParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tv::ui::inspector {
InspectorCompositionSection::InspectorCompositionSection(playout::PlaylistManager& hub, QWidget* parent)
    : InspectorSection(parent), hub_(hub)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    divider_ = makeDivider(this);
    column->addWidget(divider_);
    column->addWidget(makeSectionHeader(QStringLiteral("\u25eb"), QStringLiteral("STAGE COMPOSITION SETTINGS"), system_color::cyan(),
                                        this));
    open_ = new QPushButton(QStringLiteral("\u25ad  Open in Stage Compositor"), this);
    open_->setToolTip(QStringLiteral("Edit this multi-track composition in the Stage Compositor timeline"));
    open_->setStyleSheet(QStringLiteral("QPushButton { color: rgb(50,173,230); background: rgba(50,173,230,0.15);"
                                        " border: 1px solid rgba(50,173,230,0.4); border-radius: 6px;"
                                        " padding: 7px; font-weight: 600; font-size: 11pt; }"));
    column->addWidget(open_);
    // The id sent is the one recorded by the last refresh, not looked up at click time.
    connect(open_, &QPushButton::clicked, this, [this] { Q_EMIT openRequested(inspected_); });

    QLabel* statsCaption = makeCaption(QStringLiteral("TIMELINE STATS"), this);
    captions_ << statsCaption;
    column->addWidget(statsCaption);
    stats_ = new QWidget(this);
    stats_->setObjectName(QStringLiteral("statsBox"));
    auto* statsRow = new QHBoxLayout(stats_);
    statsRow->setContentsMargins(8, 8, 8, 8);
    statsRow->setSpacing(12);
    // Builds one caption-over-value cell and returns the value label; primary values are
    // recoloured at each refresh, the other keeps its fixed cyan.
    const auto figure = [&](const QString& label, bool primary) {
        auto* cell = new QVBoxLayout;
        cell->setSpacing(2);
        QLabel* caption = makeCaption(label, stats_, 10, QFont::Normal);
        captions_ << caption;
        auto* value = new QLabel(stats_);
        value->setFont(monospaceFont(13, QFont::Bold));
        if (primary)
            primaryValues_ << value;
        else
            setTextColor(value, system_color::cyan());
        cell->addWidget(caption);
        cell->addWidget(value);
        statsRow->addLayout(cell);
        return value;
    };
    // A vertical rule 1 by 24 pixels, named statsRule so refresh can find it again and repaint it
    // with the divider colour.
    const auto rule = [&] {
        auto* line = new QWidget(stats_);
        line->setObjectName(QStringLiteral("statsRule"));
        line->setFixedSize(1, 24);
        line->setAutoFillBackground(true);
        statsRow->addWidget(line);
    };
    tracks_ = figure(QStringLiteral("Tracks"), true);
    rule();
    layers_ = figure(QStringLiteral("Total Layers"), true);
    rule();
    duration_ = figure(QStringLiteral("Duration"), false);
    // The trailing stretch keeps the three figures packed to the left of the box.
    statsRow->addStretch(1);
    column->addWidget(stats_);

    QLabel* fadeCaption = makeCaption(QStringLiteral("FADE TRANSITIONS"), this);
    captions_ << fadeCaption;
    column->addWidget(fadeCaption);
    // Adds a caption row with a 50-pixel field and returns the field, so the same code serves both
    // fades.
    const auto fadeRow = [&](const QString& label) {
        auto* row = new QWidget(this);
        auto* field = new QLineEdit(row);
        field->setPlaceholderText(QStringLiteral("0.0"));
        field->setFixedWidth(50);
        makeRow(row, {makeCaption(label, row), nullptr, field});
        column->addWidget(row);
        return field;
    };
    fadeIn_ = fadeRow(QStringLiteral("Fade In (sec)"));
    fadeOut_ = fadeRow(QStringLiteral("Fade Out (sec)"));
    connectFade(fadeIn_, &model::PlaylistItem::fadeInDuration);
    connectFade(fadeOut_, &model::PlaylistItem::fadeOutDuration);
}

// The member pointer picks which fade field of the cue a given line edit reads and writes.
void InspectorCompositionSection::connectFade(QLineEdit* field, double model::PlaylistItem::*member)
{
    // Typing only marks or clears the refused look; nothing is written until editing finishes.
    connect(field, &QLineEdit::textEdited, this, [field](const QString& text) {
        if (parseLocaleNumber(text))
            clearRefusedEntry(field);
        else
            markRefusedEntry(field, QString::fromLatin1(kExpectation));
    });
    // The refused mark and the modified flag are cleared before showFade, because showFade leaves
    // a focused, modified field alone. For example, "abc" followed by Enter writes nothing and
    // puts the stored value, say 1.5, back in the field.
    connect(field, &QLineEdit::editingFinished, this, [this, field, member] {
        const std::optional<double> seconds = parseLocaleNumber(field->text());
        clearRefusedEntry(field);
        field->setModified(false);
        if (seconds)
            writeSelected(hub_, true, [member, value = *seconds](model::PlaylistItem& cue) { cue.*member = value; });
        showFade(field, readField(hub_, member, 0.0));
    });
}

void InspectorCompositionSection::showFade(QLineEdit* field, double value)
{
    // The field is skipped while the operator is typing in it, so a refresh does not overwrite
    // unfinished text.
    if (field->hasFocus() && field->isModified())
        return;
    // Formatted in the default locale, so 1.5 reads "1,5" where the comma is the decimal mark; the
    // text is only set when it differs, with the field's signals blocked.
    const QString text = QLocale().toString(value);
    if (field->text() != text) {
        const QSignalBlocker blocker(field);
        field->setText(text);
    }
}

bool InspectorCompositionSection::appliesTo(const InspectorContext& context) const
{
    // Visibility is delegated to the shared rule for kind sections, with composition as the kind.
    return showsKindSection(model::MediaType::composition, context.item, context.selectedIds, context.selectedCues);
}

void InspectorCompositionSection::refresh(const InspectorContext& context)
{
    inspected_ = context.item.id;
    paintDivider(divider_, context.colors.divider);
    for (QLabel* caption : std::as_const(captions_))
        setTextColor(caption, context.colors.secondaryText);
    for (QLabel* value : std::as_const(primaryValues_))
        setTextColor(value, context.colors.primaryText);
    for (QWidget* line : stats_->findChildren<QWidget*>(QStringLiteral("statsRule"))) {
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, context.colors.divider);
        line->setPalette(palette);
    }
    // The style sheet targets the #statsBox id, so the panel colour reaches the box and not the
    // labels inside it.
    stats_->setStyleSheet(QStringLiteral("#statsBox { background: %1; border-radius: 6px; }")
                              .arg(context.colors.panel.name()));
    // A cue without a timeline is shown through an empty one, so the figures still read from a
    // valid object.
    const model::CompositionTimeline empty;
    const model::CompositionTimeline& timeline =
        context.item.compositionTimeline ? *context.item.compositionTimeline : empty;
    setTextIfChanged(tracks_, QString::asprintf("%lld", static_cast<long long>(timeline.tracks.size())));
    setTextIfChanged(layers_, QString::asprintf("%lld", static_cast<long long>(timeline.allLayers().size())));
    // Two decimals and a trailing "s": a duration of 12.5 shows "12.50s".
    setTextIfChanged(duration_, QString::asprintf("%.2fs", timeline.duration()));
    // The fades are read across the targeted cues with 0 as the fallback, then shown unless the
    // operator is typing in that field.
    showFade(fadeIn_, readField(context.hub, &model::PlaylistItem::fadeInDuration, 0.0));
    showFade(fadeOut_, readField(context.hub, &model::PlaylistItem::fadeOutDuration, 0.0));
}

}  // namespace tv::ui::inspector
