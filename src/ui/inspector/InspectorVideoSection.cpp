/*
 * Edits the video settings of the selected cues: the in and out points, the fades, the target
 * output, the gravity, the custom scaling, and the picture adjustments. The constructor builds
 * each block and connects its controls to writers that change every selected cue through
 * writeSelected, CueBatchOperations or the picture helpers. refresh reads the values back, caches
 * the media duration in duration_ for the in and out writers, and enables, hides or restyles
 * blocks to suit the selection. The six picture rows live in pictureRows_, indexed by
 * PictureControl; dragging a slider runs through the drag_ session, and any other edit is written
 * as a single step.
 */
#include "ui/inspector/InspectorVideoSection.h"

#include "model/CanvasDisplayConfig.h"
#include "model/PlaylistItem.h"
#include "playout/CanvasRouting.h"
#include "playout/CueBatchOperations.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "ui/common/DoubleSlider.h"
#include "ui/common/LazyComboBox.h"
#include "ui/common/TimecodeEditor.h"
#include "ui/inspector/CueFieldBinding.h"
#include "ui/inspector/InspectorRules.h"
#include "ui/inspector/ResetRow.h"
#include "ui/common/ThemeColors.h"
#include "ui/inspector/SectionParts.h"
#include "ui/inspector/SegmentedPicker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace tv::ui::inspector {
namespace {


// Index i here is option i of the gravity picker. refresh matches a cue's videoGravity against the
// lowercased label, so a stored "fill" selects index 1.
const char* const kGravityLabels[] = {"Fit", "Fill", "Stretch", "Custom"};
// Parallel to kGravityLabels and in the same order; option i gets tooltip i.
const char* const kGravityHelp[] = {
    "Scale content to fit the screen while preserving aspect ratio",
    "Scale content to fill the screen, cropping edges if necessary",
    "Stretch content to fill the screen, ignoring original aspect ratio",
    "Custom scale width, height, and zoom with precision sliders",
};

constexpr const char* kTargetOutputName = "Target Output";
constexpr const char* kTargetOutputHelp = "Play this cue on one output by itself instead of the program mix";

// The names of the canvas outputs, in output order; none without a routing.
std::vector<QString> canvasOutputNames(const playout::PlaylistManager& hub)
{
    std::vector<QString> names;
    if (playout::CanvasRouting* routing = hub.services().canvasRouting) {
        for (const model::CanvasDisplayConfig& display : routing->canvasDisplays())
            names.push_back(display.name);
    }
    return names;
}

// The tint is set on the Highlight role of the slider's palette.
void setTint(DoubleSlider* slider, const QColor& tint)
{
    QPalette palette = slider->palette();
    palette.setColor(QPalette::Highlight, tint);
    slider->setPalette(palette);
}

}  // namespace

// The label row, the value readout and the slider of one picture control, kept together so that
// the accessors and refresh can reach them by control.
struct InspectorVideoSection::PictureRow {
    QWidget* labelRow = nullptr;
    QLabel* readout = nullptr;
    DoubleSlider* slider = nullptr;
};

// Defined here, where PictureRow is complete, because the header declares unique_ptr<PictureRow>
// while the type is still incomplete.
InspectorVideoSection::~InspectorVideoSection() = default;

InspectorVideoSection::InspectorVideoSection(playout::PlaylistManager& hub, QWidget* parent)
    : InspectorSection(parent), hub_(hub)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    divider_ = makeDivider(this);
    column->addWidget(divider_);
    column->addWidget(makeSectionHeader(QStringLiteral("\u25b6"), QStringLiteral("VIDEO SETTINGS"), system_color::blue(), this));
    // Every caption made through this helper goes into captions_, so refresh recolours them all at
    // once.
    const auto caption = [this](const QString& text, QWidget* parent) {
        QLabel* label = makeCaption(text, parent);
        captions_ << label;
        return label;
    };

    // ---- playback range ----
    range_ = new QWidget(this);
    auto* rangeColumn = new QVBoxLayout(range_);
    rangeColumn->setContentsMargins(0, 0, 0, 0);
    rangeColumn->setSpacing(5);
    auto* rangeCaption = new QWidget(range_);
    // Shown by refresh only when more than one id is selected; the range block is disabled in that
    // case.
    rangeNote_ = makeMultiSelectNote(rangeCaption);
    makeRow(rangeCaption, {caption(QStringLiteral("PLAYBACK RANGE"), rangeCaption), nullptr, rangeNote_});
    rangeColumn->addWidget(rangeCaption);
    // The slider starts with a range of 0 to kMinimumRange; refresh resets that range to the cue's
    // duration.
    const auto pointRow = [&](const QString& label, TimecodeEditor*& editor, DoubleSlider*& slider,
                              const QColor& tint) {
        auto* row = new QWidget(range_);
        editor = new TimecodeEditor(0.0, tint, row);
        makeRow(row, {makeCaption(label, row), nullptr, editor});
        rangeColumn->addWidget(row);
        slider = new DoubleSlider(0.0, kMinimumRange, 0.0, range_);
        setTint(slider, tint);
        rangeColumn->addWidget(slider);
    };
    pointRow(QStringLiteral("In Point"), inEditor_, inSlider_, system_color::blue());
    pointRow(QStringLiteral("Out Point"), outEditor_, outSlider_, system_color::red());
    column->addWidget(range_);
    // The editor and the slider feed the same writer, so both show the clamped value after the
    // next refresh.
    connect(inEditor_, &TimecodeEditor::timeEdited, this, &InspectorVideoSection::writeInPoint);
    connect(inSlider_, &DoubleSlider::valueEdited, this, &InspectorVideoSection::writeInPoint);
    connect(outEditor_, &TimecodeEditor::timeEdited, this, &InspectorVideoSection::writeOutPoint);
    connect(outSlider_, &DoubleSlider::valueEdited, this, &InspectorVideoSection::writeOutPoint);

    // ---- clip fades ----
    auto* fades = new QWidget(this);
    auto* fadeColumn = new QVBoxLayout(fades);
    fadeColumn->setContentsMargins(0, 0, 0, 0);
    fadeColumn->setSpacing(5);
    fadeColumn->addWidget(caption(QStringLiteral("CLIP FADES"), fades));
    auto* fadeRow = new QHBoxLayout;
    // field selects which duration a slider writes: fadeInDuration or fadeOutDuration. Both
    // sliders run from 0 to kMaximumFade, which is 5 s, in steps of 0.1.
    const auto fade = [&](QLabel*& text, DoubleSlider*& slider, double model::PlaylistItem::*field) {
        auto* box = new QVBoxLayout;
        // Empty until refresh writes text such as "Fade In: 1.5s".
        text = makeCaption(QString(), fades);
        slider = new DoubleSlider(0.0, kMaximumFade, 0.1, fades);
        setTint(slider, system_color::grey());
        box->addWidget(text);
        box->addWidget(slider);
        fadeRow->addLayout(box);
        connect(slider, &DoubleSlider::valueEdited, this, [this, field](double seconds) {
            writeSelected(hub_, true, [field, seconds](model::PlaylistItem& cue) { cue.*field = seconds; });
        });
    };
    fade(fadeInText_, fadeIn_, &model::PlaylistItem::fadeInDuration);
    fade(fadeOutText_, fadeOut_, &model::PlaylistItem::fadeOutDuration);
    fadeColumn->addLayout(fadeRow);
    column->addWidget(fades);

    // ---- target output ----
    auto* outputBlock = new QWidget(this);
    auto* outputColumn = new QVBoxLayout(outputBlock);
    outputColumn->setContentsMargins(0, 0, 0, 0);
    outputColumn->setSpacing(6);
    outputColumn->addWidget(caption(QStringLiteral("TARGET OUTPUT"), outputBlock));
    // The callback fills the box with the current canvas output names, and stores the output index
    // of each entry as its data.
    targetOutput_ = new LazyComboBox(
        [this](QComboBox& box) {
            const qint64 current = readField(hub_, &model::PlaylistItem::targetOutputIndex, qint64{-1});
            for (const TargetOutputChoice& choice : targetOutputChoices(canvasOutputNames(hub_), current))
                box.addItem(choice.title, choice.outputIndex);
        },
        outputBlock);
    targetOutput_->setAccessibleName(QString::fromLatin1(kTargetOutputName));
    targetOutput_->setToolTip(QString::fromLatin1(kTargetOutputHelp));
    outputColumn->addWidget(targetOutput_);
    column->addWidget(outputBlock);
    // The data of the chosen entry is its output index, written unchanged to every selected cue.
    connect(targetOutput_, &LazyComboBox::chosen, this, [this](const QVariant& value) {
        const qint64 index = value.toLongLong();
        writeSelected(hub_, true, [index](model::PlaylistItem& cue) { cue.targetOutputIndex = index; });
    });

    // ---- video gravity ----
    auto* gravityBlock = new QWidget(this);
    auto* gravityColumn = new QVBoxLayout(gravityBlock);
    gravityColumn->setContentsMargins(0, 0, 0, 0);
    gravityColumn->setSpacing(6);
    gravityColumn->addWidget(caption(QStringLiteral("VIDEO GRAVITY"), gravityBlock));
    QStringList labels;
    for (const char* label : kGravityLabels)
        labels << QString::fromLatin1(label);
    gravity_ = new SegmentedPicker(labels, system_color::blue(), gravityBlock);
    for (int i = 0; i < gravity_->count(); ++i)
        gravity_->option(i)->setToolTip(QString::fromLatin1(kGravityHelp[i]));
    gravityColumn->addWidget(gravity_);
    column->addWidget(gravityBlock);
    // Passes the label, not the index, so index 1 sends "Fill". syncRenderState follows the batch
    // operation.
    connect(gravity_, &SegmentedPicker::chosen, this, [this](int index) {
        playout::CueBatchOperations::gravityButton(hub_, QString::fromLatin1(kGravityLabels[index]));
        syncRenderState(hub_);
    });

    // ---- custom scaling ----
    scaling_ = new QWidget(this);
    // The #scalingBlock selector in refresh's style sheet matches this name, so the panel style
    // does not cascade to the sliders inside.
    scaling_->setObjectName(QStringLiteral("scalingBlock"));
    auto* scalingColumn = new QVBoxLayout(scaling_);
    scalingColumn->setContentsMargins(8, 8, 8, 8);
    scalingColumn->setSpacing(8);
    auto* scalingHeader = new QWidget(scaling_);
    resetScaling_ = new QPushButton(QStringLiteral("Reset"), scalingHeader);
    resetScaling_->setFlat(true);
    resetScaling_->setToolTip(QStringLiteral("Reset custom scaling to 100%"));
    resetScaling_->setStyleSheet(
        QStringLiteral("QPushButton { color: rgb(0,122,255); font-weight: bold; font-size: 9pt; border: none; }"));
    makeRow(scalingHeader, {caption(QStringLiteral("CUSTOM SCALING"), scalingHeader), nullptr, resetScaling_});
    scalingColumn->addWidget(scalingHeader);
    scalingColumn->addWidget(makePictureRow(PictureControl::width, system_color::blue(), scaling_));
    scalingColumn->addWidget(makePictureRow(PictureControl::height, system_color::blue(), scaling_));
    scalingColumn->addWidget(makePictureRow(PictureControl::zoom, system_color::cyan(), scaling_));
    column->addWidget(scaling_);
    connect(resetScaling_, &QPushButton::clicked, this,
            [this] { resetPictureControl(hub_, PictureControl::zoom); });

    // ---- video adjustments ----
    auto* adjustments = new QWidget(this);
    auto* adjustColumn = new QVBoxLayout(adjustments);
    adjustColumn->setContentsMargins(0, 0, 0, 0);
    adjustColumn->setSpacing(10);
    adjustColumn->addWidget(caption(QStringLiteral("VIDEO ADJUSTMENTS"), adjustments));
    // These three rows, plus width, height and zoom above, make the six rows that pictureRows_
    // holds.
    for (const PictureControl control : {PictureControl::brightness, PictureControl::contrast, PictureControl::saturation})
        adjustColumn->addWidget(makePictureRow(control, system_color::grey(), adjustments));
    column->addWidget(adjustments);
}

QWidget* InspectorVideoSection::makePictureRow(PictureControl control, const QColor& tint, QWidget* parent)
{
    // The spec supplies the label, the slider range and step, and the fallback value refresh uses
    // when there is no cue.
    const PictureControlSpec& spec = pictureControlSpec(control);
    auto row = std::make_unique<PictureRow>();
    auto* holder = new QWidget(parent);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // Shared by the row's reset control and a double-click on the slider.
    const auto reset = [this, control] { resetPictureControl(hub_, control); };
    row->labelRow = new ResetRow(reset, holder);
    row->readout = makeCaption(QString(), row->labelRow);
    makeRow(row->labelRow, {makeCaption(QString::fromLatin1(spec.label), row->labelRow), nullptr, row->readout});
    row->slider = new DoubleSlider(spec.minimum, spec.maximum, spec.step, holder);
    setTint(row->slider, tint);
    column->addWidget(row->labelRow);
    column->addWidget(row->slider);
    DoubleSlider* slider = row->slider;
    connect(slider, &DoubleSlider::doubleClicked, this, reset);
    // A drag runs begin, then step for each value, then finish. A value edited outside an active
    // drag, such as a click or a key, goes through writePictureStep instead.
    connect(slider, &DoubleSlider::dragStarted, this, [this, control] { drag_.begin(hub_, control); });
    connect(slider, &DoubleSlider::dragEnded, this, [this] { drag_.finish(hub_); });
    connect(slider, &DoubleSlider::valueEdited, this, [this, control, slider](double value) {
        if (slider->isDragging() && drag_.isActive())
            drag_.step(hub_, value);
        else
            writePictureStep(hub_, control, value);
    });
    // The slot is the control's numeric value; at() throws for a value of 6 or more.
    pictureRows_.at(static_cast<size_t>(control)) = std::move(row);
    return holder;
}

// duration_ is copied in before the writes. Each cue's in point is clamped against that cue and
// duration, and stored keeps the value clamped last. The preview seeks there only when the hub has
// a selected item.
void InspectorVideoSection::writeInPoint(double seconds)
{
    const std::optional<double> duration = duration_;
    double stored = 0.0;
    writeSelected(hub_, false, [seconds, duration, &stored](model::PlaylistItem& cue) {
        cue.inPoint = clampedInPoint(seconds, cue, duration);
        stored = cue.inPoint;
    });
    if (hub_.selectedItem())
        hub_.playbackEngine().seekPreview(stored);
}

void InspectorVideoSection::writeOutPoint(double seconds)
{
    const std::optional<double> duration = duration_;
    double stored = 0.0;
    writeSelected(hub_, false, [seconds, duration, &stored](model::PlaylistItem& cue) {
        cue.outPoint = clampedOutPoint(seconds, cue, duration);
        // outPoint is the optional set on the line above; stored takes its value for the preview
        // seek.
        stored = *cue.outPoint;
    });
    if (hub_.selectedItem())
        hub_.playbackEngine().seekPreview(stored);
}

DoubleSlider* InspectorVideoSection::pictureSlider(PictureControl control) const
{
    return pictureRows_.at(static_cast<size_t>(control))->slider;
}

QWidget* InspectorVideoSection::pictureLabelRow(PictureControl control) const
{
    return pictureRows_.at(static_cast<size_t>(control))->labelRow;
}

QLabel* InspectorVideoSection::pictureReadoutLabel(PictureControl control) const
{
    return pictureRows_.at(static_cast<size_t>(control))->readout;
}

void InspectorVideoSection::refresh(const InspectorContext& context)
{
    const model::PlaylistItem& item = context.item;
    const InspectorColors& colors = context.colors;
    paintDivider(divider_, colors.divider);
    for (QLabel* label : std::as_const(captions_))
        setTextColor(label, colors.secondaryText);

    // Cached here so that later in and out writes clamp against the duration shown now.
    duration_ = knownDuration(item);
    // An unknown duration gives a range of 0 to kMinimumRange; a 30 s clip gives 0 to 30.
    const double limit = std::max(duration_.value_or(0.0), kMinimumRange);
    const bool batch = context.selectedIds > 1;
    range_->setEnabled(!batch);
    rangeNote_->setVisible(batch);
    const double inPoint = readField(context.hub, &model::PlaylistItem::inPoint, 0.0);
    // With no out point to read, the fallback is the duration, or 0 when the duration is unknown.
    const double outPoint = readField(context.hub, &model::PlaylistItem::outPoint, duration_.value_or(0.0));
    inSlider_->setRange(0.0, limit);
    outSlider_->setRange(0.0, limit);
    inSlider_->setDoubleValue(inPoint);
    outSlider_->setDoubleValue(outPoint);
    // An out point written now would be the end of a range not known yet.
    outSlider_->setEnabled(duration_.has_value());
    inEditor_->setTime(inPoint);
    outEditor_->setTime(outPoint);

    fadeIn_->setDoubleValue(readField(context.hub, &model::PlaylistItem::fadeInDuration, 0.0));
    fadeOut_->setDoubleValue(readField(context.hub, &model::PlaylistItem::fadeOutDuration, 0.0));
    // The labels use the inspected cue's own values, while the sliders above use readField.
    setTextIfChanged(fadeInText_, QString::asprintf("Fade In: %.1fs", item.fadeInDuration));
    setTextIfChanged(fadeOutText_, QString::asprintf("Fade Out: %.1fs", item.fadeOutDuration));

    const qint64 outputIndex = readField(context.hub, &model::PlaylistItem::targetOutputIndex, qint64{-1});
    // An index below 1 plays through the program mix, whichever it is.
    targetOutput_->setCurrent(targetOutputTitle(canvasOutputNames(context.hub), outputIndex),
                              outputIndex < 1 ? qint64{-1} : outputIndex);

    // current stays -1 when videoGravity matches no lowercased label, so no option is marked.
    int current = -1;
    for (int i = 0; i < 4; ++i)
        if (item.videoGravity == QString::fromLatin1(kGravityLabels[i]).toLower())
            current = i;
    gravity_->setCurrent(current, colors.secondaryText, colors.panel, colors.divider);
    // With nothing selected, every option except the current one is disabled.
    const bool anySelected = !context.hub.selectedItemIds().isEmpty() || context.hub.selectedItem().has_value();
    for (int i = 0; i < gravity_->count(); ++i)
        gravity_->option(i)->setEnabled(anySelected || i == current);

    // Compared exactly against 1.0, so any change at all in either axis counts as scaled.
    const bool scaled = item.customScaleX != 1.0 || item.customScaleY != 1.0;
    // Also shown for non-custom gravity: "fit" with customScaleX 1.2 still shows the block.
    scaling_->setVisible(item.videoGravity == u"custom" || scaled);
    resetScaling_->setVisible(scaled);
    // The panel is drawn at alpha 0.6, and the outline at 0.6 of its own alpha, so an opaque
    // divider becomes 0.6.
    QColor panel = colors.panel;
    panel.setAlphaF(0.6F);
    QColor outline = colors.divider;
    outline.setAlphaF(outline.alphaF() * 0.6F);
    const QString style = QStringLiteral("#scalingBlock { background: %1; border: 1px solid %2; border-radius: 6px; }")
                              .arg(panel.name(QColor::HexArgb), outline.name(QColor::HexArgb));
    // Compared first, so an unchanged colour does not restyle the block on every refresh.
    if (scaling_->styleSheet() != style)
        scaling_->setStyleSheet(style);

    // With no representative cue, each slider falls back to its spec's fallback value; the
    // readouts still use the inspected item.
    const model::PlaylistItem* shown = representativeCue(context.hub);
    for (size_t i = 0; i < pictureRows_.size(); ++i) {
        const auto control = static_cast<PictureControl>(i);
        PictureRow& row = *pictureRows_.at(i);
        row.slider->setDoubleValue(shown ? pictureValue(control, *shown) : pictureControlSpec(control).fallback);
        setTextIfChanged(row.readout, pictureReadout(control, item));
    }
}

}  // namespace tv::ui::inspector
