/*
 * Builds the clip inspector's audio section: a 0 to 1 volume slider with a speaker icon, a
 * percentage read-out and a keyframe toggle, then a Mute Audio switch and the 16-channel
 * AudioMatrixInspectorView. User edits go to ClipInspectorViewModel through the connected lambdas.
 * apply pushes one ClipInspectorState back into the widgets, and applyColors swaps the speaker
 * symbol and colors for the muted state.
 */
#include "ui/compositor/inspector/ClipAudioSection.h"

#include "ui/audio/AudioMatrixInspectorView.h"
#include "ui/common/DoubleSlider.h"
#include "ui/common/SwitchButton.h"
#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/inspector/ClipInspectorRules.h"
#include "ui/compositor/inspector/ClipInspectorViewModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tv::ui {

ClipAudioSection::ClipAudioSection(ClipInspectorViewModel& viewModel, ThemeSource theme, QWidget* parent)
    : ClipSection(viewModel, std::move(theme), parent)
{
    build();
}

void ClipAudioSection::build()
{
    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(14);
    auto* levels = new QVBoxLayout;
    levels->setSpacing(6);
    levels->addWidget(addCaption(makeInspectorCaption(QStringLiteral("AUDIO"), this)));
    auto* volumeRow = makeHRow(6);
    speaker_ = new QLabel(this);
    speaker_->setFixedSize(14, 14);
    speaker_->setAlignment(Qt::AlignCenter);
    // The slider covers 0 to 1 in kSliderSteps equal steps, and its edits are sent as the layer's
    // volume keyframe property.
    volume_ = new DoubleSlider(0, 1, 1.0 / kSliderSteps, this);
    volume_->setAccessibleName(QStringLiteral("Volume"));
    keepOffShowKeys(volume_);
    connect(volume_, &DoubleSlider::valueEdited, this,
            [this](double v) { viewModel_.adjustLayerProperty(model::KeyframeProperty::volume, v); });
    volumeText_ = new QLabel(this);
    volumeText_->setFont(inspectorFont(10, QFont::Normal, true));
    volumeText_->setFixedWidth(34);
    volumeText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    volumeRow->addWidget(speaker_);
    volumeRow->addWidget(volume_, 1);
    volumeRow->addWidget(volumeText_);
    volumeRow->addWidget(makeKeyframeToggle(model::KeyframeProperty::volume, this));
    levels->addLayout(volumeRow);
    mute_ = new SwitchButton(QStringLiteral("Mute Audio"), this);
    mute_->setTint(system_color::orange());
    keepOffShowKeys(mute_);
    connect(mute_, &SwitchButton::clicked, this, [this](bool on) { viewModel_.setAudioMuted(on); });
    levels->addWidget(mute_);
    body->addLayout(levels);
    body->addWidget(addCaption(makeInspectorCaption(QStringLiteral("16-CHANNEL AUDIO MATRIX ROUTING"), this)));
    // Two callbacks: a crosspoint click passes its input and output indices to
    // toggleAudioCrosspoint, and a preset choice goes to applyAudioMatrixPreset.
    matrix_ = new AudioMatrixInspectorView(
        [this](qint64 input, qint64 output) { viewModel_.toggleAudioCrosspoint(input, output); },
        [this](model::AudioMatrixPreset preset) { viewModel_.applyAudioMatrixPreset(preset); }, this);
    body->addWidget(matrix_);
}

void ClipAudioSection::apply(const ClipInspectorState& s)
{
    // The toggle follows its keyframes while the section is hidden too.
    applyKeyframeToggles(s);
    if (!s.showsAudio)
        return;
    // A slider being dragged is left alone so a refresh doesn't pull the thumb from under the
    // user. A NaN or infinite volume also leaves the slider where it is, while the read-out below
    // still updates.
    if (!volume_->isDragging() && std::isfinite(s.volume))
        volume_->setDoubleValue(s.volume);
    setTextIfDifferent(volumeText_, percentText(s.volume));
    setAccessibleDescriptionIfDifferent(volume_, volumeText_->text());
    // Muting disables the slider but it keeps showing the stored volume.
    volume_->setEnabled(!s.isAudioMuted);
    // The switch's signals are blocked while it takes the stored state, so the refresh is not sent
    // back as a setAudioMuted edit.
    const QSignalBlocker blocker(mute_);
    mute_->setChecked(s.isAudioMuted);
    // The matrix is redrawn from the shown layer's own audioMatrix, not from a field of the state
    // snapshot.
    matrix_->setMatrix(viewModel_.shownLayer()->audioMatrix);
}

void ClipAudioSection::applyColors(const ClipSectionColors& colors)
{
    ClipSection::applyColors(colors);
    const bool muted = colors.muted;
    mute_->setLabelColor(colors.primary);
    setLabelColor(volumeText_, colors.secondary);
    // When muted, the slashed speaker is drawn in orange; otherwise the wave speaker uses the
    // secondary color. The accessible name follows the same choice.
    speaker_->setPixmap(SymbolIcon(muted ? Symbol::speakerSlash : Symbol::speakerWave)
                            .pixmap(muted ? system_color::orange() : colors.secondary, 10, devicePixelRatioF()));
    speaker_->setAccessibleName(muted ? QStringLiteral("Muted") : QStringLiteral("Audible"));
}

}  // namespace tv::ui
