/*
 * Edits the time-trigger fields of the selected cues: a trigger switch, and below it a block
 * holding the trigger text, a capture button and a chase switch. Each user edit goes straight to
 * the hub through writeSelected. refresh reads the values back under signal blockers, shows the
 * lower block only while the trigger is on, and stores the panel colour that paintEvent fills
 * behind the widgets.
 */
#include "ui/inspector/InspectorTimecodeSection.h"

#include "model/PlaylistItem.h"
#include "model/SMPTETimecode.h"
#include "playout/ExternalControl.h"
#include "playout/PlaylistManager.h"
#include "ui/inspector/CueFieldBinding.h"
#include "ui/inspector/SectionParts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace tv::ui::inspector {

// Used three ways: as the placeholder text, as the fallback refresh shows when there is no trigger
// text, and as the text written when nothing can be captured.
inline constexpr const char* kZeroTimecode = "00:00:00:00";

InspectorTimecodeSection::InspectorTimecodeSection(playout::PlaylistManager& hub, QWidget* parent)
    : InspectorSection(parent), hub_(hub)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(10);
    // Each caption is kept in captions_ so that refresh can recolour it. The toggle is created
    // without a parent and takes this row as its parent here.
    const auto switchRow = [this](const QString& caption, QCheckBox* toggle) {
        auto* row = new QWidget(this);
        QLabel* label = makeCaption(caption, row, 10, QFont::Bold);
        captions_ << label;
        toggle->setParent(row);
        toggle->setAccessibleName(caption);
        makeRow(row, {label, nullptr, toggle});
        return row;
    };
    trigger_ = new QCheckBox;
    column->addWidget(switchRow(QStringLiteral("TIME TRIGGER"), trigger_));

    // Holds every control that matters only once the trigger is on; refresh hides or shows the
    // whole block from the same armed value it puts on the switch.
    armedRows_ = new QWidget(this);
    auto* armed = new QVBoxLayout(armedRows_);
    armed->setContentsMargins(0, 0, 0, 0);
    armed->setSpacing(10);
    auto* entry = new QWidget(armedRows_);
    text_ = new QLineEdit(entry);
    text_->setPlaceholderText(QString::fromLatin1(kZeroTimecode));
    text_->setFont(monospaceFont(12, QFont::Normal));
    capture_ = new QToolButton(entry);
    capture_->setText(QStringLiteral("\u25ce"));
    capture_->setAutoRaise(true);
    capture_->setToolTip(QStringLiteral("Capture current incoming timecode"));
    capture_->setAccessibleName(capture_->toolTip());
    setTextColor(capture_, QColor(0, 122, 255));
    auto* entryRow = new QHBoxLayout(entry);
    entryRow->setContentsMargins(0, 0, 0, 0);
    entryRow->setSpacing(8);
    entryRow->addWidget(text_, 1);
    entryRow->addWidget(capture_);
    armed->addWidget(entry);
    chase_ = new QCheckBox;
    armed->addSpacing(4);
    armed->addWidget(switchRow(QStringLiteral("CHASE / LOCK"), chase_));
    column->addWidget(armedRows_);

    // clicked is emitted only on user action, not on setChecked, so refresh setting the switches
    // never writes to the cues.
    connect(trigger_, &QCheckBox::clicked, this, [this](bool on) {
        writeSelected(hub_, true, [on](model::PlaylistItem& cue) { cue.timecodeTriggerEnabled = on; });
    });
    connect(chase_, &QCheckBox::clicked, this, [this](bool on) {
        writeSelected(hub_, true, [on](model::PlaylistItem& cue) { cue.timecodeChaseEnabled = on; });
    });
    // textEdited fires only for typing, not for setText, so every keystroke stores the raw text as
    // it stands, even a half-typed value.
    connect(text_, &QLineEdit::textEdited, this, [this](const QString& text) { writeTrigger(text); });
    connect(capture_, &QToolButton::clicked, this, [this] {
        std::optional<model::SMPTETimecode> last;
        if (playout::ExternalControl* control = hub_.services().externalControl)
            last = control->ltcTimecode();
        // Uses the last LTC value when the service exists and has one, and zeros otherwise. For
        // example, 1 h 2 m 3 s frame 4 becomes "01:02:03:04"; a field wider than two digits keeps
        // all its digits.
        writeTrigger(last ? QString::asprintf("%02lld:%02lld:%02lld:%02lld", static_cast<long long>(last->hours),
                                              static_cast<long long>(last->minutes),
                                              static_cast<long long>(last->seconds),
                                              static_cast<long long>(last->frames))
                          : QString::fromLatin1(kZeroTimecode));
    });
}

void InspectorTimecodeSection::writeTrigger(const QString& text)
{
    // Stores the text unparsed in every selected cue.
    writeSelected(hub_, true, [text](model::PlaylistItem& cue) { cue.timecodeTrigger = text; });
}

void InspectorTimecodeSection::refresh(const InspectorContext& context)
{
    // Kept for paintEvent; the update() at the end repaints with it.
    panel_ = context.colors.panel;
    for (QLabel* caption : std::as_const(captions_))
        setTextColor(caption, context.colors.secondaryText);
    const bool armed = readField(context.hub, &model::PlaylistItem::timecodeTriggerEnabled, false);
    {
        const QSignalBlocker a(trigger_);
        const QSignalBlocker b(chase_);
        trigger_->setChecked(armed);
        chase_->setChecked(readField(context.hub, &model::PlaylistItem::timecodeChaseEnabled, false));
    }
    armedRows_->setVisible(armed);
    const QString text =
        readField(context.hub, &model::PlaylistItem::timecodeTrigger, QString::fromLatin1(kZeroTimecode));
    // Compared first because setText moves the cursor to the end, which would disturb a user who
    // is typing while a refresh arrives.
    if (text_->text() != text) {
        const QSignalBlocker blocker(text_);
        text_->setText(text);
    }
    update();
}

void InspectorTimecodeSection::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Only the rounded 6 px panel is drawn here; the child widgets paint on top of it.
    path.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(path, panel_);
}

}  // namespace tv::ui::inspector
