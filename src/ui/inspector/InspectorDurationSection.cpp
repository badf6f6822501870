/*
 * One class serves either wait or image cues, chosen by the kind passed in. lookOf gives the
 * header glyph, title, accent, caption and the fallback duration. The slider and the text field
 * both write the duration to the selected cues: the slider on each edit and the field on each
 * keystroke that parses. showStored pushes the stored duration back into the readout, the slider
 * and the field, and both refresh and the end of field editing call it.
 */
#include "ui/inspector/InspectorDurationSection.h"

#include "model/PlaylistItem.h"
#include "playout/PlaylistManager.h"
#include "ui/common/DoubleSlider.h"
#include "ui/common/EntryFeedback.h"
#include "ui/inspector/CueFieldBinding.h"
#include "ui/inspector/InspectorRules.h"
#include "ui/inspector/SectionParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tv::ui::inspector {
namespace {

// Header and caption text for one kind, plus the fallback seconds.
struct DurationLook {
    const char* glyph;
    const char* title;
    QColor accent;
    const char* caption;
    double fallback;  // seconds shown without a duration
};

// Any kind other than wait gets the image look: wait falls back to 2.0 seconds, image to 10.0.
DurationLook lookOf(model::MediaType kind)
{
    if (kind == model::MediaType::wait)
        return {"\u25f7", "WAIT SETTINGS", QColor(50, 173, 230), "WAIT DURATION (SECONDS)", 2.0};
    return {"\u25a3", "IMAGE SETTINGS", QColor(52, 199, 89), "IMAGE DURATION (SECONDS)", 10.0};
}

}  // namespace

InspectorDurationSection::InspectorDurationSection(playout::PlaylistManager& hub, model::MediaType kind,
                                                   QWidget* parent)
    : InspectorSection(parent), hub_(hub), kind_(kind), fallback_(lookOf(kind).fallback)
{
    const DurationLook look = lookOf(kind);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    divider_ = makeDivider(this);
    column->addWidget(divider_);
    column->addWidget(makeSectionHeader(QString::fromUtf8(look.glyph), QString::fromLatin1(look.title), look.accent,
                                        this));
    auto* captionRow = new QWidget(this);
    caption_ = makeCaption(QString::fromLatin1(look.caption), captionRow);
    readout_ = makeCaption(QString(), captionRow);
    makeRow(captionRow, {caption_, nullptr, readout_});
    column->addWidget(captionRow);
    auto* controlRow = new QWidget(this);
    // The slider spans kMinimumSlider to kMaximumSlider and starts at 0 until the first refresh.
    slider_ = new DoubleSlider(kMinimumSlider, kMaximumSlider, 0.0, controlRow);
    field_ = new QLineEdit(controlRow);
    field_->setPlaceholderText(QStringLiteral("Sec"));
    field_->setFixedWidth(50);
    auto* controls = new QHBoxLayout(controlRow);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->addWidget(slider_, 1);
    controls->addWidget(field_);
    column->addWidget(controlRow);

    connect(slider_, &DoubleSlider::valueEdited, this, [this](double seconds) { write(seconds); });
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Each keystroke that parses as positive seconds is written at once; other text only gets
        // the refused mark.
        if (const std::optional<double> seconds = parsePositiveSeconds(text)) {
            clearRefusedEntry(field_);
            write(*seconds);
        } else {
            markRefusedEntry(field_, QString::fromLatin1(kExpectation));
        }
    });
    connect(field_, &QLineEdit::editingFinished, this, [this] {
        // Clearing the modified flag lets showStored replace the text, so refused or half-typed
        // input gives way to the stored value.
        clearRefusedEntry(field_);
        field_->setModified(false);
        showStored();
    });
}

void InspectorDurationSection::write(double seconds)
{
    // Kind is copied so the lambda captures a value. Duration is set on every targeted cue, but
    // outPoint only on cues of this section's kind.
    const model::MediaType kind = kind_;
    writeSelected(hub_, true, [seconds, kind](model::PlaylistItem& cue) {
        cue.duration = seconds;
        if (cue.mediaType == kind)
            cue.outPoint = seconds;
    });
}

void InspectorDurationSection::showStored()
{
    const double shown = readField(hub_, &model::PlaylistItem::duration, fallback_);
    // One decimal: a stored 2.34 reads "2.3 s" in the readout and "2.3" in the field.
    setTextIfChanged(readout_, QString::asprintf("%.1f s", shown));
    slider_->setDoubleValue(shown);
    // Not while the operator types: a keystroke's own write comes back here.
    if (!field_->hasFocus() || !field_->isModified()) {
        const QSignalBlocker blocker(field_);
        const QString text = QString::asprintf("%.1f", shown);
        if (field_->text() != text)
            field_->setText(text);
    }
}

bool InspectorDurationSection::appliesTo(const InspectorContext& context) const
{
    // Visibility is delegated to the shared kind rule, with this section's kind.
    return showsKindSection(kind_, context.item, context.selectedIds, context.selectedCues);
}

void InspectorDurationSection::refresh(const InspectorContext& context)
{
    paintDivider(divider_, context.colors.divider);
    setTextColor(caption_, context.colors.secondaryText);
    // Refresh recolours and then shows the stored duration through the same path as the end of
    // editing.
    showStored();
}

}  // namespace tv::ui::inspector
