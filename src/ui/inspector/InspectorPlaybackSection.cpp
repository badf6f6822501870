/*
 * Builds the playback controls and keeps them in step with the selected cues: two pause check
 * boxes, a start-delay slider, a jump-to-cue picker and a bar of speed presets. Every control
 * writes through writeSelected or CueBatchOperations on hub_. refresh reads the stored values back
 * and recolours the labels and preset buttons from the theme. Holding the last frame and jumping
 * to another cue exclude each other: turning either on clears the other, along with looping and
 * every link flag. The jump list is built lazily from hub_.items() and leaves out inspected_, the
 * cue the last refresh showed.
 */
#include "ui/inspector/InspectorPlaybackSection.h"

#include "model/PlaylistItem.h"
#include "playout/CueBatchOperations.h"
#include "playout/PlaylistManager.h"
#include "ui/common/DoubleSlider.h"
#include "ui/common/LazyComboBox.h"
#include "ui/inspector/CueFieldBinding.h"
#include "ui/inspector/InspectorRules.h"
#include "ui/common/ThemeColors.h"
#include "ui/inspector/SectionParts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace tv::ui::inspector {
namespace {


// Clears looping and the three link flags; called whenever a cue is set to hold its last frame or
// to jump to a target.
void holdExclusions(model::PlaylistItem& cue)
{
    cue.isLooping = false;
    cue.isLinked = false;
    cue.isLinkedUp = false;
    cue.isLinkedToFirst = false;
}

}  // namespace

InspectorPlaybackSection::InspectorPlaybackSection(playout::PlaylistManager& hub, QWidget* parent)
    : InspectorSection(parent), hub_(hub)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    QLabel* behaviour = makeCaption(QStringLiteral("PLAYBACK BEHAVIOR"), this);
    captions_ << behaviour;
    column->addWidget(behaviour);

    pauseAtBeginning_ = new QCheckBox(QStringLiteral("Pause at Beginning"), this);
    pauseAtBeginning_->setToolTip(
        QStringLiteral("Load cue and pause on first frame. Requires manual trigger to start playback."));
    pauseAtEnd_ = new QCheckBox(QStringLiteral("Pause at End"), this);
    pauseAtEnd_->setToolTip(
        QStringLiteral("Hold the final frame instead of clearing the screen when playback finishes."));
    column->addWidget(pauseAtBeginning_);
    column->addWidget(pauseAtEnd_);

    auto* delayRow = new QWidget(this);
    delayRow->setToolTip(QStringLiteral("Delay playback start by 0 to 5 seconds after take."));
    QLabel* delayLabel = makeCaption(QStringLiteral("Start Delay"), delayRow);
    primaryLabels_ << delayLabel;
    delayText_ = makeCaption(QString(), delayRow);
    delayText_->setFont(monospaceFont(10, QFont::Bold));
    // Range 0 to kMaximumDelay in 0.1 s steps; delayText_ beside it shows the stored value with
    // one decimal.
    delay_ = new DoubleSlider(0.0, model::PlaylistItem::kMaximumDelay, 0.1, delayRow);
    delay_->setFixedWidth(110);
    makeRow(delayRow, {delayLabel, nullptr, delayText_, delay_});
    column->addSpacing(2);
    column->addWidget(delayRow);

    auto* jumpRow = new QWidget(this);
    jumpRow->setToolTip(QStringLiteral("After this cue finishes, jump directly to the specified cue."));
    QLabel* jumpLabel = makeCaption(QStringLiteral("Jump to Cue"), jumpRow);
    primaryLabels_ << jumpLabel;
    // The list is filled only when the picker builds it: "None" with an empty QVariant first, then
    // each playlist cue but the inspected one. Each entry is tagged with its id and labelled with
    // its 1-based playlist position, so positions stay right although one cue is skipped. Example:
    // inspecting the second of three cues gives None, "1. …", "3. …".
    jump_ = new LazyComboBox(
        [this](QComboBox& box) {
            box.addItem(QStringLiteral("None"), QVariant());
            const auto& items = hub_.items();
            for (qsizetype i = 0; i < static_cast<qsizetype>(items.size()); ++i)
                if (items[static_cast<size_t>(i)].id != inspected_)
                    box.addItem(jumpEntryText(items[static_cast<size_t>(i)], i), items[static_cast<size_t>(i)].id);
        },
        jumpRow);
    jump_->setMaximumWidth(150);
    makeRow(jumpRow, {jumpLabel, nullptr, jump_});
    column->addSpacing(4);
    column->addWidget(jumpRow);

    column->addSpacing(12);
    auto* speedHeader = new QWidget(this);
    QLabel* speedCaption = makeCaption(QStringLiteral("PLAYBACK SPEED"), speedHeader);
    captions_ << speedCaption;
    speedText_ = makeCaption(QString(), speedHeader);
    speedText_->setFont(monospaceFont(10, QFont::Bold));
    makeRow(speedHeader, {speedCaption, nullptr, speedText_});
    column->addWidget(speedHeader);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("presetBar"));
    bar->setFixedHeight(24);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(0);
    // presets_ and kSpeedPresets both have six entries. Button i writes kSpeedPresets[i] through
    // CueBatchOperations::speedPreset rather than writeSelected.
    for (size_t i = 0; i < presets_.size(); ++i) {
        const double preset = kSpeedPresets[i];
        auto* button = new QPushButton(speedPresetLabel(preset), bar);
        button->setFlat(true);
        button->setToolTip(speedPresetHelp(preset));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        connect(button, &QPushButton::clicked, this,
                [this, preset] { playout::CueBatchOperations::speedPreset(hub_, preset); });
        presets_.at(i) = button;
        barLayout->addWidget(button, 1);
    }
    column->addWidget(bar);

    // clicked fires only on user action, so setChecked in refresh never writes.
    connect(pauseAtBeginning_, &QCheckBox::clicked, this, [this](bool on) {
        writeSelected(hub_, true, [on](model::PlaylistItem& cue) { cue.pauseAtBeginning = on; });
    });
    // Turning hold on also drops any jump target; turning it off touches nothing else.
    connect(pauseAtEnd_, &QCheckBox::clicked, this, [this](bool on) {
        writeSelected(hub_, true, [on](model::PlaylistItem& cue) {
            cue.holdLastFrame = on;
            if (on) {
                holdExclusions(cue);
                cue.jumpTargetID.reset();
            }
        });
    });
    connect(delay_, &DoubleSlider::valueEdited, this, [this](double seconds) {
        // The field itself is plain; every write holds it to 0...5.
        const double held = std::clamp(seconds, 0.0, model::PlaylistItem::kMaximumDelay);
        writeSelected(hub_, true, [held](model::PlaylistItem& cue) { cue.delayDuration = held; });
    });
    connect(jump_, &LazyComboBox::chosen, this, [this](const QVariant& value) {
        // The "None" entry carries an invalid QVariant and becomes no target; choosing a real cue
        // also turns off holding the last frame.
        const std::optional<QUuid> target = value.isValid() ? std::optional<QUuid>(value.toUuid()) : std::nullopt;
        writeSelected(hub_, true, [target](model::PlaylistItem& cue) {
            cue.jumpTargetID = target;
            if (target) {
                holdExclusions(cue);
                cue.holdLastFrame = false;
            }
        });
    });
}

void InspectorPlaybackSection::refresh(const InspectorContext& context)
{
    const model::PlaylistItem& item = context.item;
    // Remembered so the next build of the jump list leaves this cue out.
    inspected_ = item.id;
    for (QLabel* caption : std::as_const(captions_))
        setTextColor(caption, context.colors.secondaryText);
    for (QLabel* label : std::as_const(primaryLabels_))
        setTextColor(label, context.colors.primaryText);
    {
        // The blockers keep the check boxes' own change signals quiet while the stored values are
        // set.
        const QSignalBlocker a(pauseAtBeginning_);
        const QSignalBlocker b(pauseAtEnd_);
        pauseAtBeginning_->setChecked(readField(context.hub, &model::PlaylistItem::pauseAtBeginning, false));
        pauseAtEnd_->setChecked(readField(context.hub, &model::PlaylistItem::holdLastFrame, false));
    }
    delay_->setDoubleValue(readField(context.hub, &model::PlaylistItem::delayDuration, 0.0));
    // The readout and its colour follow the inspected cue alone. Example: 0 s shows "0.0s" in the
    // secondary colour, while 2.5 s shows "2.5s" in orange.
    setTextIfChanged(delayText_, QString::asprintf("%.1fs", item.delayDuration));
    setTextColor(delayText_, item.delayDuration > 0.0 ? accentOrange() : context.colors.secondaryText);

    // The jump text is looked up by id in the playlist; a target id that no cue carries any more
    // leaves the text empty rather than "None".
    const model::PlaylistItem* shown = representativeCue(context.hub);
    const std::optional<QUuid> target = shown ? shown->jumpTargetID : std::nullopt;
    QString targetText = QStringLiteral("None");
    if (target) {
        targetText.clear();
        const auto& items = context.hub.items();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].id == *target)
                targetText = jumpEntryText(items[i], static_cast<qsizetype>(i));
    }
    jump_->setCurrent(targetText, target ? QVariant(*target) : QVariant());

    setTextIfChanged(speedText_, inspector::speedText(item.playbackSpeed));
    setTextColor(speedText_, item.playbackSpeed != 1.0 ? accentOrange() : context.colors.secondaryText);
    // Presets are clickable only while the hub reports a selected item.
    const bool canClick = context.hub.selectedItem().has_value();
    for (size_t i = 0; i < presets_.size(); ++i) {
        QPushButton* button = presets_.at(i);
        // Exact compare: a preset lights only when the speed equals it. Example: 1.25 lights the
        // fourth button, 1.3 lights none.
        const bool lit = item.playbackSpeed == kSpeedPresets[i];
        button->setEnabled(canClick);
        const QColor text = lit ? QColor(Qt::white) : context.colors.secondaryText;
        const QColor fill = lit ? accentOrange() : context.colors.panel;
        // Each button but the last draws a 1-pixel right divider in the theme colour, so the bar
        // reads as one segmented control.
        const QString border = i + 1 < presets_.size() ? QStringLiteral("border-right: 1px solid %1;")
                                                             .arg(context.colors.divider.name(QColor::HexArgb))
                                                       : QString();
        const QString style = QStringLiteral("QPushButton { color: %1; background: %2; border: none; %3 "
                                             "font-weight: bold; font-size: 9pt; }")
                                  .arg(text.name(), fill.name(), border);
        // Style sheets are replaced only when the text differs, so an unchanged refresh does not
        // restyle the buttons.
        if (button->styleSheet() != style)
            button->setStyleSheet(style);
    }
}

}  // namespace tv::ui::inspector
