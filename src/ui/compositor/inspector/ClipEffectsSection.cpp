/*
 * Builds the clip inspector's effects section from top to bottom: opacity and blend mode, chroma
 * key, color grading with motion blur and Reset All FX, shape mask and vignette, and the
 * projection warp mesh. Each control forwards user edits to ClipInspectorViewModel. apply then
 * pushes one ClipInspectorState back into every widget, and the reapply callback given at
 * construction lets a click ask for that refresh at once. Button groups use each entry's index in
 * its table as the button id, and the slider and value-label arrays are filled in the order the
 * apply helpers read them, so tables, arrays and apply must stay in step.
 */
#include "ui/compositor/inspector/ClipEffectsSection.h"

#include "ui/common/DoubleSlider.h"
#include "ui/common/SwitchButton.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/inspector/ClipInspectorRules.h"
#include "ui/compositor/inspector/WarpMeshEditorRules.h"
#include "ui/compositor/inspector/WarpMeshMiniEditorView.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tv::ui {

ClipEffectsSection::ClipEffectsSection(ClipInspectorViewModel& viewModel, ThemeSource theme,
                                       std::function<void()> reapply, QWidget* parent)
    : ClipSection(viewModel, std::move(theme), parent), reapply_(std::move(reapply))
{
    build();
}

void ClipEffectsSection::build()
{
    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(14);
    // The call order is the section's top-to-bottom layout.
    buildOpacityAndBlend(body);
    buildChromaKey(body);
    buildGrading(body);
    buildMaskAndVignette(body);
    buildWarp(body);
}

void ClipEffectsSection::buildOpacityAndBlend(QVBoxLayout* body)
{
    body->addWidget(addCaption(makeInspectorCaption(QStringLiteral("OPACITY"), this)));
    auto* opacityRow = makeHRow(6);
    // Opacity runs from 0 to 1 in kSliderSteps steps, and its edits go out as the opacity keyframe
    // property.
    opacity_ = new DoubleSlider(0, 1, 1.0 / kSliderSteps, this);
    opacity_->setAccessibleName(QStringLiteral("Opacity"));
    keepOffShowKeys(opacity_);
    connect(opacity_, &DoubleSlider::valueEdited, this,
            [this](double v) { viewModel_.adjustLayerProperty(model::KeyframeProperty::opacity, v); });
    opacityText_ = new QLabel(this);
    opacityText_->setFont(inspectorFont(11, QFont::Normal, true));
    opacityText_->setFixedWidth(32);
    opacityText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    opacityRow->addWidget(opacity_, 1);
    opacityRow->addWidget(opacityText_);
    opacityRow->addWidget(makeKeyframeToggle(model::KeyframeProperty::opacity, this));
    body->addLayout(opacityRow);

    body->addWidget(addCaption(makeInspectorCaption(QStringLiteral("BLEND MODE"), this)));
    blend_ = new QButtonGroup(this);
    blend_->setExclusive(true);
    auto* blendRow = makeHRow(0);
    // Button id i is the entry's index in kBlendModeEntries. The idClicked handler maps it back to
    // that mode, and apply checks the entry whose mode equals the state's.
    for (std::size_t i = 0; i < kBlendModeEntries.size(); ++i) {
        auto* segment = makePlainButton(QString::fromLatin1(kBlendModeEntries[i].label), this);
        segment->setCheckable(true);
        segment->setFont(inspectorFont(10, QFont::Medium));
        blend_->addButton(segment, static_cast<int>(i));
        blendRow->addWidget(segment);
    }
    blendRow->addStretch(1);
    connect(blend_, &QButtonGroup::idClicked, this,
            [this](int id) { viewModel_.setBlendMode(kBlendModeEntries.at(static_cast<std::size_t>(id)).mode); });
    body->addLayout(blendRow);
}

void ClipEffectsSection::buildChromaKey(QVBoxLayout* body)
{
    body->addWidget(addCaption(makeInspectorCaption(QStringLiteral("CHROMA KEY / GREEN SCREEN"), this)));
    chromaSwitch_ = new SwitchButton(QStringLiteral("Enable Chroma Key"), this);
    chromaSwitch_->setTint(system_color::green());
    keepOffShowKeys(chromaSwitch_);
    connect(chromaSwitch_, &SwitchButton::clicked, this, [this](bool on) { viewModel_.setChromaKeyEnabled(on); });
    body->addWidget(chromaSwitch_);
    // Everything under the switch sits in chromaPanel_, which applyChromaKey shows only while
    // chroma key is enabled.
    chromaPanel_ = new QWidget(this);
    auto* chroma = new QVBoxLayout(chromaPanel_);
    chroma->setContentsMargins(8, 8, 8, 8);
    chroma->setSpacing(8);
    auto* keyRow = makeHRow(6);
    keyGreen_ = makePlainButton(QStringLiteral("● Green"), chromaPanel_);
    keyBlue_ = makePlainButton(QStringLiteral("● Blue"), chromaPanel_);
    // The two key buttons share no button group, so a click toggles only its own check until
    // applyChromaKey sets both from the state.
    for (auto* key : {keyGreen_, keyBlue_}) {
        key->setCheckable(true);
        key->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        keyRow->addWidget(key);
    }
    connect(keyGreen_, &QToolButton::clicked, this, [this] { viewModel_.setChromaKeyBlue(false); });
    connect(keyBlue_, &QToolButton::clicked, this, [this] { viewModel_.setChromaKeyBlue(true); });
    chroma->addLayout(keyRow);
    struct ChromaRow {
        const char* caption;
        double minimum;
        double maximum;
        ClipInspectorViewModel::ChromaSlider slider;
    };
    // Row order fixes the chromaSliders_ and chromaValues_ indices, which applyChromaKey reads as
    // tolerance, softness, spill. Each slider's step is its range over kSliderSteps, so
    // tolerance's 0.55 span is cut into kSliderSteps steps.
    const std::array<ChromaRow, 3> chromaRows{{
        {"Tolerance", 0.05, 0.6, ClipInspectorViewModel::ChromaSlider::tolerance},
        {"Softness", 0.0, 0.4, ClipInspectorViewModel::ChromaSlider::softness},
        {"Spill Supp.", 0.0, 1.0, ClipInspectorViewModel::ChromaSlider::spill},
    }};
    for (std::size_t i = 0; i < chromaRows.size(); ++i) {
        auto* row = makeHRow(6);
        auto* label = new QLabel(QString::fromUtf8(chromaRows[i].caption), chromaPanel_);
        label->setFixedWidth(60);
        label->setFont(inspectorFont(10, QFont::Medium));
        addCaption(label);
        const auto& spec = chromaRows[i];
        auto* slider =
            new DoubleSlider(spec.minimum, spec.maximum, (spec.maximum - spec.minimum) / kSliderSteps, chromaPanel_);
        slider->setAccessibleName(label->text());
        keepOffShowKeys(slider);
        // The slider choice is copied into the lambda, so each row reports its own ChromaSlider to
        // adjustChroma.
        const auto which = spec.slider;
        connect(slider, &DoubleSlider::valueEdited, this,
                [this, which](double v) { viewModel_.adjustChroma(which, v); });
        auto* value = new QLabel(chromaPanel_);
        value->setFixedWidth(32);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setFont(inspectorFont(10, QFont::Normal, true));
        addCaption(value);
        chromaSliders_[i] = slider;
        chromaValues_[i] = value;
        row->addWidget(label);
        row->addWidget(slider, 1);
        row->addWidget(value);
        chroma->addLayout(row);
    }
    body->addWidget(chromaPanel_);
}

void ClipEffectsSection::buildGrading(QVBoxLayout* body)
{
    body->addWidget(addCaption(makeInspectorCaption(QStringLiteral("COLOR GRADING & REAL-TIME FX"), this)));
    // Tint i colors the filled part of grading slider i, so this list follows kGradingRows' order.
    const std::array<QColor, 6> gradingTints{system_color::cyan(),   system_color::cyan(),   system_color::cyan(),
                                             system_color::purple(), system_color::orange(), system_color::blue()};
    for (std::size_t i = 0; i < kGradingRows.size(); ++i) {
        const GradingRow& spec = kGradingRows[i];
        auto* row = makeHRow(6);
        auto* label = new QLabel(QString::fromUtf8(spec.caption), this);
        label->setFixedWidth(70);
        label->setFont(inspectorFont(10, QFont::Medium));
        addCaption(label);
        // Grading rows take their step count from their own spec rather than from kSliderSteps.
        auto* slider = new DoubleSlider(spec.minimum, spec.maximum, (spec.maximum - spec.minimum) / spec.steps, this);
        slider->setAccessibleName(label->text());
        slider->setStyleSheet(
            QStringLiteral("QSlider::sub-page:horizontal { background: %1; }").arg(gradingTints[i].name()));
        keepOffShowKeys(slider);
        const auto control = spec.control;
        connect(slider, &DoubleSlider::valueEdited, this,
                [this, control](double v) { viewModel_.adjustGrading(control, v); });
        auto* value = new QLabel(this);
        value->setFixedWidth(44);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setFont(inspectorFont(10, QFont::Normal, true));
        addCaption(value);
        gradingSliders_[i] = slider;
        gradingValues_[i] = value;
        row->addWidget(label);
        row->addWidget(slider, 1);
        row->addWidget(value);
        body->addLayout(row);
    }
    motionBlur_ = new SwitchButton(QStringLiteral("Motion Blur"), this);
    motionBlur_->setTint(system_color::cyan());
    motionBlur_->setToolTip(QStringLiteral(
        "Smooths fast animated movement (e.g. a layer sliding into frame) with directional motion blur based on "
        "keyframe velocity. On by default; costs nothing while the layer isn't moving."));
    keepOffShowKeys(motionBlur_);
    connect(motionBlur_, &SwitchButton::clicked, this, [this](bool on) { viewModel_.setMotionBlurEnabled(on); });
    body->addWidget(motionBlur_);
    auto* resetRowFX = makeHRow(0);
    resetRowFX->addStretch(1);
    resetFX_ = makePlainButton(QStringLiteral("↺ Reset All FX"), this);
    resetFX_->setFont(inspectorFont(9.5, QFont::Medium));
    connect(resetFX_, &QToolButton::clicked, this, [this] { viewModel_.resetAllFX(); });
    resetRowFX->addWidget(resetFX_);
    body->addLayout(resetRowFX);
}

// Builds one labeled slider row inside its own widget, so callers can show or hide the row as a
// unit. The slider and value label are stored at spec.slider's index, not in call order, and
// applyMaskAndVignette reads them by that index. at() throws for a value outside the arrays.
QWidget* ClipEffectsSection::addEffectRow(QWidget* owner, QVBoxLayout* into, const EffectRow& spec)
{
    auto* rowWidget = new QWidget(owner);
    auto* row = makeHRow(6);
    rowWidget->setLayout(row);
    auto* label = new QLabel(QString::fromUtf8(spec.caption), rowWidget);
    label->setFixedWidth(70);
    label->setFont(inspectorFont(10, QFont::Medium));
    addCaption(label);
    auto* slider =
        new DoubleSlider(spec.minimum, spec.maximum, (spec.maximum - spec.minimum) / kSliderSteps, rowWidget);
    slider->setAccessibleName(label->text());
    keepOffShowKeys(slider);
    const auto which = spec.slider;
    connect(slider, &DoubleSlider::valueEdited, this, [this, which](double v) { viewModel_.adjustEffect(which, v); });
    auto* value = new QLabel(rowWidget);
    value->setFixedWidth(44);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setFont(inspectorFont(10, QFont::Normal, true));
    addCaption(value);
    effectSliders_.at(static_cast<std::size_t>(which)) = slider;
    effectValues_.at(static_cast<std::size_t>(which)) = value;
    row->addWidget(label);
    row->addWidget(slider, 1);
    row->addWidget(value);
    into->addWidget(rowWidget);
    return rowWidget;
}

void ClipEffectsSection::buildMaskAndVignette(QVBoxLayout* body)
{
    body->addWidget(addCaption(makeInspectorCaption(QStringLiteral("SHAPE MASK & VIGNETTE"), this)));
    maskSwitch_ = new SwitchButton(QStringLiteral("Enable Shape Mask"), this);
    maskSwitch_->setTint(system_color::cyan());
    keepOffShowKeys(maskSwitch_);
    connect(maskSwitch_, &SwitchButton::clicked, this, [this](bool on) { viewModel_.setMaskEnabled(on); });
    body->addWidget(maskSwitch_);
    // maskPanel_ holds shape, size, feather, corners and invert. applyMaskAndVignette shows it
    // only while the mask is enabled.
    maskPanel_ = new QWidget(this);
    auto* mask = new QVBoxLayout(maskPanel_);
    mask->setContentsMargins(8, 0, 0, 0);
    mask->setSpacing(7);
    maskShapes_ = new QButtonGroup(maskPanel_);
    maskShapes_->setExclusive(true);
    auto* shapeRow = makeHRow(0);
    // Button id i is the shape's index in kAllMaskShapes, mapped back to the shape by the
    // idClicked handler.
    for (std::size_t i = 0; i < model::kAllMaskShapes.size(); ++i) {
        auto* segment = makePlainButton(model::toString(model::kAllMaskShapes[i]), maskPanel_);
        segment->setCheckable(true);
        segment->setFont(inspectorFont(10, QFont::Medium));
        maskShapes_->addButton(segment, static_cast<int>(i));
        shapeRow->addWidget(segment);
    }
    shapeRow->addStretch(1);
    connect(maskShapes_, &QButtonGroup::idClicked, this,
            [this](int id) { viewModel_.setMaskShape(model::kAllMaskShapes.at(static_cast<std::size_t>(id))); });
    mask->addLayout(shapeRow);
    // Width and height span 0.05 to 1.0 and read as percentages; feather and corners read in
    // pixels.
    addEffectRow(maskPanel_, mask, {EffectSlider::maskScaleX, "Width", 0.05, 1.0});
    addEffectRow(maskPanel_, mask, {EffectSlider::maskScaleY, "Height", 0.05, 1.0});
    addEffectRow(maskPanel_, mask, {EffectSlider::maskFeather, "Feather", 0.0, 100.0});
    // Only the corner row widget is kept, because apply shows it just for roundedRectangle.
    maskCornerRow_ = addEffectRow(maskPanel_, mask, {EffectSlider::maskCornerRadius, "Corners", 0.0, 200.0});
    maskInvert_ = new SwitchButton(QStringLiteral("Invert Mask"), maskPanel_);
    maskInvert_->setTint(system_color::cyan());
    keepOffShowKeys(maskInvert_);
    connect(maskInvert_, &SwitchButton::clicked, this, [this](bool on) { viewModel_.setMaskInverted(on); });
    mask->addWidget(maskInvert_);
    body->addWidget(maskPanel_);
    vignetteSwitch_ = new SwitchButton(QStringLiteral("Enable Vignette"), this);
    vignetteSwitch_->setTint(system_color::cyan());
    keepOffShowKeys(vignetteSwitch_);
    connect(vignetteSwitch_, &SwitchButton::clicked, this, [this](bool on) { viewModel_.setVignetteEnabled(on); });
    body->addWidget(vignetteSwitch_);
    // The vignette row sits in a plain layout on the section, outside any panel, so apply shows or
    // hides the returned row widget itself.
    auto* vignetteBox = new QVBoxLayout;
    vignetteBox->setContentsMargins(8, 0, 0, 0);
    vignetteRow_ = addEffectRow(this, vignetteBox, {EffectSlider::vignetteIntensity, "Intensity", 0.0, 2.0});
    body->addLayout(vignetteBox);
}

void ClipEffectsSection::buildWarp(QVBoxLayout* body)
{
    body->addWidget(addCaption(makeInspectorCaption(QStringLiteral("PROJECTION WARP MESH"), this)));
    warpSwitch_ = new SwitchButton(QStringLiteral("Enable Warp Mesh"), this);
    warpSwitch_->setTint(system_color::cyan());
    keepOffShowKeys(warpSwitch_);
    connect(warpSwitch_, &SwitchButton::clicked, this, [this](bool on) { viewModel_.setWarpEnabled(on); });
    body->addWidget(warpSwitch_);
    // warpBody_ holds the density, the editor and the reset button, and applyWarp shows it only
    // while warp is enabled.
    warpBody_ = new QWidget(this);
    auto* warp = new QVBoxLayout(warpBody_);
    warp->setContentsMargins(0, 0, 0, 0);
    warp->setSpacing(8);
    auto* densityRow = makeHRow(8);
    auto* densityCaption = new QLabel(QStringLiteral("Grid Density:"), warpBody_);
    densityCaption->setFont(inspectorFont(10, QFont::Medium));
    addCaption(densityCaption);
    densityRow->addWidget(densityCaption);
    warpDensity_ = new QButtonGroup(warpBody_);
    warpDensity_->setExclusive(false);  // a stored 6 x 6 mesh has none checked
    for (std::size_t i = 0; i < kWarpDensityChoices.size(); ++i) {
        auto* segment = makePlainButton(QString::fromLatin1(kWarpDensityChoices[i].text), warpBody_);
        segment->setCheckable(true);
        segment->setFont(inspectorFont(10, QFont::Medium));
        warpDensity_->addButton(segment, static_cast<int>(i));
        densityRow->addWidget(segment);
    }
    densityRow->addStretch(1);
    connect(warpDensity_, &QButtonGroup::idClicked, this, [this](int id) {
        // A density click stores the chosen count. Because the group isn't exclusive, the click
        // also toggles that segment's check, which the refresh below puts right.
        viewModel_.chooseWarpDensity(kWarpDensityChoices.at(static_cast<std::size_t>(id)).count);
        reapply_();  // the checked segment follows the stored grid, not the click
    });
    warp->addLayout(densityRow);
    // Dragging a mesh point reports its column, row and new position to updateWarpPoint.
    warpEditor_ = new WarpMeshMiniEditorView(
        [this](qint64 column, qint64 row, QPointF point) { viewModel_.updateWarpPoint(column, row, point); },
        warpBody_);
    warp->addWidget(warpEditor_);
    auto* resetRow = makeHRow(0);
    resetRow->addStretch(1);
    warpReset_ = makePlainButton(QStringLiteral("↺ Reset Grid"), warpBody_);
    warpReset_->setFont(inspectorFont(9.5, QFont::Medium));
    connect(warpReset_, &QToolButton::clicked, this, [this] { viewModel_.resetWarpGrid(); });
    resetRow->addWidget(warpReset_);
    warp->addLayout(resetRow);
    body->addWidget(warpBody_);
}

void ClipEffectsSection::apply(const ClipInspectorState& s)
{
    // A slider under drag, or a non-finite value, keeps its position; the text label is set either
    // way.
    if (!opacity_->isDragging() && std::isfinite(s.opacity))
        opacity_->setDoubleValue(s.opacity);
    setTextIfDifferent(opacityText_, s.opacityText);
    setAccessibleDescriptionIfDifferent(opacity_, s.opacityText);
    // Each blend segment is checked only when its mode is the state's. Signals are blocked so the
    // refresh doesn't count as a click.
    for (std::size_t i = 0; i < kBlendModeEntries.size(); ++i) {
        auto* segment = blend_->button(static_cast<int>(i));
        const QSignalBlocker blocker(segment);
        segment->setChecked(kBlendModeEntries[i].mode == s.blendMode);
    }
    applyKeyframeToggles(s);
    applyChromaKey(s);
    for (std::size_t i = 0; i < kGradingRows.size(); ++i) {
        if (!gradingSliders_[i]->isDragging() && std::isfinite(s.grading[i]))
            gradingSliders_[i]->setDoubleValue(s.grading[i]);
        setTextIfDifferent(gradingValues_[i], gradingValueText(kGradingRows[i].control, s.grading[i]));
        setAccessibleDescriptionIfDifferent(gradingSliders_[i], gradingValues_[i]->text());
    }
    applyMaskAndVignette(s);
    // When isHidden() equals the wanted visibility, the two disagree, so setVisible runs only on a
    // change. Reset All FX shows only while some effect is active.
    if (resetFX_->isHidden() == s.hasActiveEffects)
        resetFX_->setVisible(s.hasActiveEffects);
    applyWarp(s);
}

void ClipEffectsSection::applyChromaKey(const ClipInspectorState& s)
{
    {
        // The blockers live in this inner block, so the switch and key buttons stay silent while
        // set from state and are released before the rest of the refresh.
        const QSignalBlocker blocker(chromaSwitch_);
        chromaSwitch_->setChecked(s.chromaKeyEnabled);
        const QSignalBlocker green(keyGreen_);
        const QSignalBlocker blue(keyBlue_);
        keyGreen_->setChecked(s.keyIsGreen);
        keyBlue_->setChecked(s.keyIsBlue);  // a custom key selects neither
    }
    if (chromaPanel_->isHidden() == s.chromaKeyEnabled)
        chromaPanel_->setVisible(s.chromaKeyEnabled);
    // Same order as the rows built in buildChromaKey, so value i belongs to slider i and label i.
    const std::array<double, 3> chromaValues{s.chromaTolerance, s.chromaSoftness, s.spillSuppression};
    for (std::size_t i = 0; i < chromaValues.size(); ++i) {
        if (!chromaSliders_[i]->isDragging() && std::isfinite(chromaValues[i]))
            chromaSliders_[i]->setDoubleValue(chromaValues[i]);  // pinned when stored outside the range
        setTextIfDifferent(chromaValues_[i], percentText(chromaValues[i]));
        setAccessibleDescriptionIfDifferent(chromaSliders_[i], chromaValues_[i]->text());
    }
}

void ClipEffectsSection::applyMaskAndVignette(const ClipInspectorState& s)
{
    {
        const QSignalBlocker motion(motionBlur_);
        // Motion blur is built with grading but its switch is refreshed here with the mask and
        // vignette switches.
        motionBlur_->setChecked(s.fx.isMotionBlurEnabled);
        const QSignalBlocker mask(maskSwitch_);
        maskSwitch_->setChecked(s.fx.isMaskEnabled);
        const QSignalBlocker invert(maskInvert_);
        maskInvert_->setChecked(s.fx.maskInvert);
        const QSignalBlocker vignette(vignetteSwitch_);
        vignetteSwitch_->setChecked(s.fx.isVignetteEnabled);
    }
    for (std::size_t i = 0; i < model::kAllMaskShapes.size(); ++i) {
        auto* segment = maskShapes_->button(static_cast<int>(i));
        const QSignalBlocker blocker(segment);
        segment->setChecked(model::kAllMaskShapes[i] == s.fx.maskShape);
    }
    if (maskPanel_->isHidden() == s.fx.isMaskEnabled)
        maskPanel_->setVisible(s.fx.isMaskEnabled);
    // The corner-radius row only applies to roundedRectangle; every other shape hides it.
    const bool rounded = s.fx.maskShape == model::MaskShape::roundedRectangle;
    if (maskCornerRow_->isHidden() == rounded)
        maskCornerRow_->setVisible(rounded);
    if (vignetteRow_->isHidden() == s.fx.isVignetteEnabled)
        vignetteRow_->setVisible(s.fx.isVignetteEnabled);
    // Entry i goes to effectSliders_[i], which addEffectRow filled by EffectSlider value, so this
    // order must follow that enum; the static_assert checks that vignetteIntensity is the fifth.
    // Vignette intensity prints with two decimals, so 1.5 reads "1.50", and a non-finite value
    // reads "--".
    const std::array<std::pair<double, QString>, 5> effects{{
        {s.fx.maskFeather, pixelsText(s.fx.maskFeather)},
        {s.fx.maskCornerRadius, pixelsText(s.fx.maskCornerRadius)},
        {s.fx.maskScaleX, percentText(s.fx.maskScaleX)},
        {s.fx.maskScaleY, percentText(s.fx.maskScaleY)},
        {s.fx.vignetteIntensity,
         std::isfinite(s.fx.vignetteIntensity) ? QString::number(s.fx.vignetteIntensity, 'f', 2)
                                               : QStringLiteral("--")},
    }};
    static_assert(static_cast<std::size_t>(EffectSlider::vignetteIntensity) == 4);
    for (std::size_t i = 0; i < effects.size(); ++i) {
        if (!effectSliders_[i]->isDragging() && std::isfinite(effects[i].first))
            effectSliders_[i]->setDoubleValue(effects[i].first);  // pinned when stored outside the range
        setTextIfDifferent(effectValues_[i], effects[i].second);
        setAccessibleDescriptionIfDifferent(effectSliders_[i], effects[i].second);
    }
}

void ClipEffectsSection::applyWarp(const ClipInspectorState& s)
{
    {
        const QSignalBlocker blocker(warpSwitch_);
        warpSwitch_->setChecked(s.warpEnabled);
    }
    if (warpBody_->isHidden() == s.warpEnabled)
        warpBody_->setVisible(s.warpEnabled);
    for (std::size_t i = 0; i < kWarpDensityChoices.size(); ++i) {
        auto* segment = warpDensity_->button(static_cast<int>(i));
        const QSignalBlocker blocker(segment);
        // The stored density is matched by text, so a density with no segment of the same text,
        // such as a 6 × 6 mesh, leaves every segment unchecked.
        segment->setChecked(s.warpDensity == QString::fromLatin1(kWarpDensityChoices[i].text));
    }
    // The mini editor gets the mesh on every apply, even while warpBody_ is hidden.
    warpEditor_->setMesh(s.warpMesh);
}

void ClipEffectsSection::applyColors(const ClipSectionColors& colors)
{
    ClipSection::applyColors(colors);
    // All six switches share the primary label color. Both reset buttons stay orange whatever
    // colors are passed.
    for (SwitchButton* control : {warpSwitch_, chromaSwitch_, motionBlur_, maskSwitch_, maskInvert_, vignetteSwitch_})
        control->setLabelColor(colors.primary);
    setLabelColor(opacityText_, colors.secondary);
    setLabelColor(warpReset_, system_color::orange());
    setLabelColor(resetFX_, system_color::orange());
}

}  // namespace tv::ui
