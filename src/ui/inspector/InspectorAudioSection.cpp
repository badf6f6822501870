/*
 * Builds the audio block of the inspector as one column: a volume readout and slider, an
 * output-device picker, the routing matrix and the equaliser view. Every control writes through
 * writeSelected on the hub and reads back through readField, so an edit reaches each cue it
 * targets and the next refresh shows the stored value. The device list comes from the injected
 * `devices_` callback, or from the hub's device list source when none is given, and is only
 * queried when the picker fills itself. The equaliser talks to the cues only through the Bindings
 * lambdas set up here, including the undo step its drags register.
 */
#include "ui/inspector/InspectorAudioSection.h"

#include "audio/AudioDeviceInfo.h"
#include "model/PlaylistItem.h"
#include "platform/UndoManager.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutServices.h"
#include "ui/audio/EQInspectorView.h"
#include "ui/common/DoubleSlider.h"
#include "ui/common/LazyComboBox.h"
#include "ui/common/ThemeColors.h"
#include "ui/inspector/AudioRoutingMatrixView.h"
#include "ui/inspector/CueFieldBinding.h"
#include "ui/inspector/ResetRow.h"
#include "ui/inspector/SectionParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace tv::ui::inspector {
namespace {

// Fallback parametric set of eight bands at 64, 125, 250, 500, 1000, 2000, 4000 and 8000; the
// frequency is the first field, and every band gets the same 0, 1 and true for the rest.
std::vector<model::ParametricEQBand> defaultParametricBands()
{
    std::vector<model::ParametricEQBand> bands;
    for (const float frequency : {64.0F, 125.0F, 250.0F, 500.0F, 1000.0F, 2000.0F, 4000.0F, 8000.0F})
        bands.push_back({frequency, 0.0F, 1.0F, true});
    return bands;
}

// Writes `bands` (graphic or parametric) into the cues with these ids, one
// controller step per cue inside the running undo.
void restoreBands(playout::PlaylistManager& hub, const QList<QUuid>& ids, const audio::EQDragUndoStep& step)
{
    // The cue is looked up by id in the hub's current items for each id; an id no longer in the
    // playlist is skipped, so undoing after a deletion restores only the cues still present.
    for (const QUuid& id : ids) {
        const auto& items = hub.items();
        const auto found = std::find_if(items.begin(), items.end(), [&id](const auto& cue) { return cue.id == id; });
        if (found == items.end())
            continue;
        // Only the band list of the mode the step recorded is replaced on the copy, so undoing a
        // graphic drag leaves the parametric bands as they are, and the reverse.
        model::PlaylistItem copy = *found;
        if (step.isParametric)
            copy.parametricEQBands = step.parametricBands;
        else
            copy.eqBands = step.eqBands;
        hub.playbackController().updateItem(copy);
    }
}

}  // namespace

InspectorAudioSection::InspectorAudioSection(playout::PlaylistManager& hub, OutputDevices devices, QWidget* parent)
    : InspectorSection(parent), hub_(hub), devices_(std::move(devices))
{
    // Without an injected callback the hub's source is asked at each call; with no source the list
    // is empty and the picker offers only the default entry.
    if (!devices_)
        devices_ = [&hub] {
            platform::AudioDeviceListSource* source = hub.services().audio.deviceListSource;
            return source ? audio::availableOutputDevices(*source) : std::vector<audio::AudioDeviceInfo>{};
        };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    divider_ = makeDivider(this);
    column->addWidget(divider_);
    column->addWidget(makeSectionHeader(QStringLiteral("\u266a"), QStringLiteral("AUDIO SETTINGS"), accentPurple(), this));

    // The caption row: a double click anywhere on it resets the volume.
    volumeRow_ = new ResetRow([this] { resetVolume(); }, this);
    volumeText_ = makeCaption(QString(), volumeRow_);
    makeRow(volumeRow_, {makeCaption(QStringLiteral("Cue Volume"), volumeRow_), nullptr, volumeText_});
    column->addWidget(volumeRow_);
    auto* sliderRow = new QWidget(this);
    // Range 0 to 100 with a start value of 0; the real value arrives with the first refresh.
    volume_ = new DoubleSlider(0.0, 100.0, 0.0, sliderRow);
    QPalette tint = volume_->palette();
    tint.setColor(QPalette::Highlight, system_color::blue());
    volume_->setPalette(tint);
    auto* sliderLayout = new QHBoxLayout(sliderRow);
    sliderLayout->setContentsMargins(0, 0, 0, 0);
    sliderLayout->addWidget(makeCaption(QStringLiteral("\u25c1"), sliderRow));
    sliderLayout->addWidget(volume_, 1);
    sliderLayout->addWidget(makeCaption(QStringLiteral("\u25b7"), sliderRow));
    column->addWidget(sliderRow);
    // Each edit writes the slider's percent into every targeted cue, e.g. dragging to 42.5 stores
    // volume 42.5.
    connect(volume_, &DoubleSlider::valueEdited, this, [this](double percent) {
        writeSelected(hub_, true, [percent](model::PlaylistItem& cue) { cue.volume = percent; });
    });
    // A double click on the slider resets, the same as a double click on the caption row.
    connect(volume_, &DoubleSlider::doubleClicked, this, &InspectorAudioSection::resetVolume);

    column->addSpacing(4);
    routingCaption_ = makeCaption(QStringLiteral("Audio Output Routing"), this);
    column->addWidget(routingCaption_);
    // The fill lambda runs when the picker populates itself; the default entry carries an empty
    // uid, which is what refresh treats as no chosen device.
    device_ = new LazyComboBox(
        [this](QComboBox& box) {
            box.addItem(QString::fromLatin1(kDefaultDeviceTitle), QString());
            for (const audio::AudioDeviceInfo& device : devices_())
                box.addItem(device.name, device.uid);
        },
        this);
    column->addWidget(device_);
    // The chosen item's data is stored as the uid, so picking the default entry stores an empty
    // string.
    connect(device_, &LazyComboBox::chosen, this, [this](const QVariant& value) {
        const QString uid = value.toString();
        writeSelected(hub_, true, [uid](model::PlaylistItem& cue) { cue.audioDeviceUID = uid; });
    });

    column->addSpacing(4);
    matrix_ = new AudioRoutingMatrixView(hub_, this);
    column->addWidget(matrix_);

    EQInspectorView::Bindings eq;
    // With nothing to read, the graphic equaliser shows kGraphicEQBandCount bands all at 0.
    eq.eqBands = [this] {
        return readField(hub_, &model::PlaylistItem::eqBands,
                         std::vector<float>(model::PlaylistItem::kGraphicEQBandCount, 0.0F));
    };
    eq.setEQBands = [this](std::vector<float> bands) {
        writeSelected(hub_, true, [bands = std::move(bands)](model::PlaylistItem& cue) { cue.eqBands = bands; });
    };
    eq.isParametricEQEnabled = [this] { return readField(hub_, &model::PlaylistItem::isParametricEQEnabled, false); };
    eq.setParametricEQEnabled = [this](bool on) {
        writeSelected(hub_, true, [on](model::PlaylistItem& cue) { cue.isParametricEQEnabled = on; });
    };
    eq.parametricEQBands = [this] {
        return readField(hub_, &model::PlaylistItem::parametricEQBands, defaultParametricBands());
    };
    eq.setParametricEQBands = [this](std::vector<model::ParametricEQBand> bands) {
        writeSelected(hub_, true,
                      [bands = std::move(bands)](model::PlaylistItem& cue) { cue.parametricEQBands = bands; });
    };
    // The cues a drag edits: every multi-selected cue in batch mode, else the single selected cue,
    // else an empty list.
    eq.editedCues = [this] {
        QList<QUuid> ids;
        if (isBatch(hub_)) {
            for (const model::PlaylistItem* cue : multiSelectedCues(hub_))
                ids << cue->id;
        } else if (hub_.selectedItem()) {
            ids << hub_.selectedItem()->id;
        }
        return ids;
    };
    // The registration is wrapped in its own undo group; the action name is set only outside undo
    // and redo, so replaying a step does not rename it.
    eq.registerDragUndo = [this](const audio::EQDragUndoStep& step, const QList<QUuid>& ids) {
        platform::UndoManager& undo = hub_.undoManager();
        undo.beginGrouping();
        if (!undo.isUndoing() && !undo.isRedoing())
            undo.setActionName(step.actionName);
        playout::PlaylistManager* hub = &hub_;
        // The closure captures the ids and the step by value, so it restores exactly the snapshot
        // taken for those cues.
        undo.registerUndo(hub, [hub, ids, step] { restoreBands(*hub, ids, step); });
        undo.endGrouping();
    };
    eq_ = new EQInspectorView(std::move(eq), this);
    column->addWidget(eq_);
}

void InspectorAudioSection::resetVolume()
{
    // Reset stores 100, the same value refresh falls back to when reading volume.
    writeSelected(hub_, true, [](model::PlaylistItem& cue) { cue.volume = 100.0; });
}

void InspectorAudioSection::refresh(const InspectorContext& context)
{
    paintDivider(divider_, context.colors.divider);
    setTextColor(routingCaption_, context.colors.secondaryText);
    const double volume = context.item.volume;
    // The readout truncates toward zero instead of rounding: 99.7 shows as "99%".
    setTextIfChanged(volumeText_, QString::asprintf("%lld%%", static_cast<long long>(std::trunc(volume))));
    // The slider shows the value read across the targeted cues, with 100 as the fallback.
    volume_->setDoubleValue(readField(hub_, &model::PlaylistItem::volume, 100.0));
    const QString uid = readField(hub_, &model::PlaylistItem::audioDeviceUID, QString());
    // An empty uid means the default device, so the box shows the default title rather than a
    // blank.
    if (uid.isEmpty()) {
        device_->setCurrent(QString::fromLatin1(kDefaultDeviceTitle), QString());
    } else {
        // The name is known only from the device list: read it when the
        // picker opens; closed, the box names the stored uid.
        device_->setCurrent(uid, uid);
    }
    // The matrix and equaliser refresh themselves from the same context; the equaliser needs only
    // the theme and brightness.
    matrix_->refresh(context);
    eq_->refresh(context.theme, context.brightness);
}

}  // namespace tv::ui::inspector
