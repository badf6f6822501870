/*
 * Builds the clip inspector's transform panel once, as a column of captioned groups, and keeps it
 * in step with the state the view model publishes. Each button and field writes straight to the
 * view model. `apply` reads the state back into the size labels, field ranges and values, scaling
 * segments, link look and reset button. `applyColors` restyles the widgets from the theme colours.
 * The sizing, alignment, fit and preset buttons are gathered in `sizing_` so `sizingButton` can
 * look them up. The link button flips a view model flag and calls `reapply_`, because that flag is
 * not part of the state `apply` receives.
 */
#include "ui/compositor/inspector/ClipTransformSection.h"

#include "compositor/LayerPropertyRules.h"
#include "ui/common/ScrubbableNumberField.h"
#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/inspector/ClipInspectorRules.h"
#include "ui/compositor/inspector/ClipInspectorViewModel.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tv::ui {

using model::KeyframeProperty;

ClipTransformSection::ClipTransformSection(ClipInspectorViewModel& viewModel, ThemeSource theme,
                                           std::function<void()> reapply, QWidget* parent)
    : ClipSection(viewModel, std::move(theme), parent), reapply_(std::move(reapply))
{
    // Every widget pointer is set here, and `apply` and `applyColors` dereference them without
    // checks, so both must only run after construction.
    build();
}

void ClipTransformSection::build()
{
    auto* section = new QVBoxLayout(this);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(14);
    buildSizing(addGroup(section, QStringLiteral("RESOLUTION & SIZING"), 8));
    QVBoxLayout* fields = addGroup(section, QStringLiteral("TRANSFORM"), 6);
    // The notice is made before the fields because each field's lambdas connect to `notice_` and
    // pass it to `refuseInput`. It joins the layout only at the end of `buildFields`, under the
    // rotation row.
    notice_ = makeNotice(this);
    buildFields(fields);
    buildAlignment(addGroup(section, QStringLiteral("ALIGNMENT"), 6));
    buildFitAndFill(addGroup(section, QStringLiteral("CANVAS FIT & FILL"), 6));
    buildAspectRatios(addGroup(section, QStringLiteral("ASPECT RATIO"), 4));
    buildPresets(addGroup(section, QStringLiteral("PIP PRESETS"), 6));
    buildScaling(addGroup(section, QStringLiteral("SCALING"), 0));
}

// Each group: its caption over its body, 4 px apart.
QVBoxLayout* ClipTransformSection::addGroup(QVBoxLayout* section, const QString& caption, int spacing)
{
    auto* box = new QVBoxLayout;
    box->setSpacing(4);
    box->addWidget(addCaption(makeInspectorCaption(caption, this)));
    auto* body = new QVBoxLayout;
    body->setSpacing(spacing);
    box->addLayout(body);
    section->addLayout(box);
    return body;
}

void ClipTransformSection::buildSizing(QVBoxLayout* body)
{
    sizeReadout_ = new QFrame(this);
    sizeReadout_->setObjectName(QStringLiteral("sizeReadout"));
    auto* readout = new QHBoxLayout(sizeReadout_);
    readout->setContentsMargins(8, 8, 8, 8);
    readout->setSpacing(8);
    // Makes one caption-over-value column and writes the new value label through `value`, which is
    // how `nativeSize_` and `canvasPixels_` get set for `apply`.
    const auto readoutColumn = [&](const QString& caption, QLabel** value, Qt::Alignment alignment) {
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        auto* label = new QLabel(caption, sizeReadout_);
        label->setFont(inspectorFont(9, QFont::Bold));
        label->setAlignment(alignment);
        addCaption(label);
        *value = new QLabel(sizeReadout_);
        (*value)->setFont(inspectorFont(11, QFont::DemiBold, true));
        (*value)->setAlignment(alignment);
        column->addWidget(label);
        column->addWidget(*value);
        readout->addLayout(column);
    };
    readoutColumn(QStringLiteral("NATIVE SOURCE"), &nativeSize_, Qt::AlignLeft);
    // The stretch pushes the native column to the left edge and the canvas column to the right.
    readout->addStretch(1);
    readoutColumn(QStringLiteral("CANVAS PIXELS"), &canvasPixels_, Qt::AlignRight);
    body->addWidget(sizeReadout_);
    struct SizingButton {
        const char* text;
        const char* help;
        void (ClipInspectorViewModel::*action)();
    };
    // The fifth entry has no text and shows only a symbol. `applyColors` gives it the target icon
    // as the last boxed button, and `sizingButton` finds it by its help text "Center on Canvas".
    const std::array<SizingButton, 5> sizingButtons{{
        {"1:1 Native", "Set to 1:1 native pixel resolution", &ClipInspectorViewModel::setNativeResolution},
        {"Fit", "Fit inside canvas preserving aspect ratio", &ClipInspectorViewModel::fitToCanvas},
        {"Fill", "Fill canvas preserving aspect ratio (crop)", &ClipInspectorViewModel::fillToCanvas},
        {"Stretch", "Stretch to 100% canvas width and height", &ClipInspectorViewModel::stretchToCanvas},
        {"", "Center on Canvas", &ClipInspectorViewModel::centerOnCanvas},
    }};
    auto* sizingRow = makeHRow(4);
    for (const auto& entry : sizingButtons) {
        auto* button = makePlainButton(QString::fromUtf8(entry.text), this);
        button->setFont(inspectorFont(9.5, QFont::Medium));
        button->setToolTip(QString::fromUtf8(entry.help));
        // Copying the tooltip gives the text-less centre button an accessible name as well.
        button->setAccessibleName(button->toolTip());
        const auto action = entry.action;
        ClipInspectorViewModel* viewModel = &viewModel_;
        // The member pointer is called on the captured view model, so one lambda shape serves all
        // five actions.
        connect(button, &QToolButton::clicked, this, [viewModel, action] { (viewModel->*action)(); });
        sizing_.push_back(button);
        // `boxedButtons_` holds exactly these five in table order; `applyColors` relies on the
        // centre button being last.
        boxedButtons_.push_back(button);
        sizingRow->addWidget(button);
    }
    sizingRow->addStretch(1);
    body->addLayout(sizingRow);
}

void ClipTransformSection::buildFields(QVBoxLayout* body)
{
    // Adds the caption, the field and the keyframe toggle for one property to `row`, and files the
    // field in `fields_` so `apply` and `transformField` can reach it.
    auto fieldGroup = [&](QHBoxLayout* row, const QString& caption, KeyframeProperty property,
                          ScrubbableNumberField::Options options, const std::function<void(double)>& setter) {
        auto* label = new QLabel(caption, this);
        label->setFont(inspectorFont(10, QFont::Bold));
        addCaption(label);
        auto* field = new ScrubbableNumberField(0, std::move(options), this);
        // Four digits fit the narrow field; a group separator pushed the
        // first one out of sight ("1,920" read ",920").
        QLocale plain = field->locale();
        plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
        field->setLocale(plain);
        connect(field, &ScrubbableNumberField::valueEdited, this, setter);
        // Any accepted edit hides a refusal notice left by an earlier typed value.
        connect(field, &ScrubbableNumberField::valueEdited, notice_, &QWidget::hide);
        // The refusal notice names the rotation field "Rotation"; every other caption is used as
        // it stands.
        const QString name = caption == u"ROT" ? QStringLiteral("Rotation") : caption;
        connect(field, &ScrubbableNumberField::textRefused, this,
                [this, field, name](const QString& typed) { refuseInput(notice_, field, name, typed); });
        // The slot is the enum value less one, and `apply` writes s.x, s.y, s.width, s.height,
        // s.rotation by that same index, so the enum order must match X, Y, W, H, ROT. A value
        // outside 1 to 5 makes `at` throw.
        fields_.at(static_cast<std::size_t>(property) - 1) = field;
        row->addWidget(label);
        row->addWidget(field);
        row->addWidget(makeKeyframeToggle(property, this));
    };
    // The ranges follow the canvas at each refresh; these are a 1920 x 1080 one's.
    const ScrubbableNumberField::Options pixels{-1920, 3840, 2, 0, QStringLiteral("px"), 58};
    // X, Y, W and H all start from the same pixel options until the first `apply` sets each range
    // from `transformFieldRange`.
    auto* position = makeHRow(6);
    fieldGroup(position, QStringLiteral("X"), KeyframeProperty::positionX, pixels,
               [this](double v) { viewModel_.setPixelX(v); });
    fieldGroup(position, QStringLiteral("Y"), KeyframeProperty::positionY, pixels,
               [this](double v) { viewModel_.setPixelY(v); });
    position->addStretch(1);
    body->addLayout(position);
    auto* size = makeHRow(6);
    fieldGroup(size, QStringLiteral("W"), KeyframeProperty::scaleX, pixels,
               [this](double v) { viewModel_.setPixelWidth(v); });
    // The link button sits between W and H, and its icon and colours come only from `applyLink`.
    scalingLink_ = makePlainButton(QString(), this);
    scalingLink_->setFixedSize(18, 18);
    connect(scalingLink_, &QToolButton::clicked, this, [this] {
        // Only the view model flag changes here; `reapply_` runs `apply`, whose `applyLink`
        // redraws the button from the new flag.
        viewModel_.isProportionalScalingLocked = !viewModel_.isProportionalScalingLocked;
        reapply_();
    });
    size->addWidget(scalingLink_);
    fieldGroup(size, QStringLiteral("H"), KeyframeProperty::scaleY, pixels,
               [this](double v) { viewModel_.setPixelHeight(v); });
    size->addStretch(1);
    body->addLayout(size);
    auto* rotation = makeHRow(6);
    // Rotation keeps this fixed range, because `apply` resets ranges only for the four pixel
    // fields.
    fieldGroup(rotation, QStringLiteral("ROT"), KeyframeProperty::rotation, {-360, 360, 1, 0, QStringLiteral("°"), 60},
               [this](double v) { viewModel_.setRotation(v); });
    resetRotation_ = makePlainButton(QStringLiteral("Reset"), this);
    resetRotation_->setFont(inspectorFont(9, QFont::Normal));
    // Whether this is enabled comes from `s.canResetRotation` in `apply`.
    connect(resetRotation_, &QToolButton::clicked, this, [this] { viewModel_.resetRotation(); });
    rotation->addWidget(resetRotation_);
    rotation->addStretch(1);
    body->addLayout(rotation);
    body->addWidget(notice_);
}

void ClipTransformSection::buildAlignment(QVBoxLayout* body)
{
    struct AlignmentButton {
        Symbol symbol;
        compositor::LayerAlignment alignment;
    };
    const std::array<AlignmentButton, 6> alignments{{
        {Symbol::arrowBarLeft, compositor::LayerAlignment::left},
        {Symbol::arrowLeftRight, compositor::LayerAlignment::center},
        {Symbol::arrowBarRight, compositor::LayerAlignment::right},
        {Symbol::arrowBarUp, compositor::LayerAlignment::top},
        {Symbol::arrowUpDown, compositor::LayerAlignment::middle},
        {Symbol::arrowBarDown, compositor::LayerAlignment::bottom},
    }};
    auto* alignRow = makeHRow(4);
    // Icons are not set here. `alignSymbols_` keeps each button's symbol by the same index so
    // `applyColors` can draw it in the theme colour.
    for (std::size_t i = 0; i < alignments.size(); ++i) {
        // Symbol only: named by its help text.
        auto* button = makePlainButton(QString(), this);
        button->setToolTip(compositor::helpText(alignments[i].alignment));
        button->setAccessibleName(button->toolTip());
        const auto alignment = alignments[i].alignment;
        connect(button, &QToolButton::clicked, this, [this, alignment] { viewModel_.alignSelection(alignment); });
        // These text-less buttons sit in `sizing_` too, so `sizingButton` can find them by their
        // help text.
        sizing_.push_back(button);
        alignButtons_[i] = button;
        alignSymbols_[i] = alignments[i].symbol;
        alignRow->addWidget(button);
    }
    alignRow->addStretch(1);
    body->addLayout(alignRow);
}

void ClipTransformSection::buildFitAndFill(QVBoxLayout* body)
{
    struct FitButton {
        const char* text;
        const char* help;
        Symbol symbol;
        void (ClipInspectorViewModel::*action)();
    };
    const std::array<FitButton, 3> fitButtons{{
        {"Fill Canvas", "Stretch and fill 100% of the stage canvas", Symbol::fullScreen,
         &ClipInspectorViewModel::fillWholeCanvas},
        {"Fit Native", "Fit within canvas bounds maintaining clip's true native aspect ratio", Symbol::aspectRatio,
         &ClipInspectorViewModel::fitNative},
        {"Center", "Center clip on canvas without changing size", Symbol::target, &ClipInspectorViewModel::centerLayer},
    }};
    auto* fitRow = makeHRow(6);
    for (std::size_t i = 0; i < fitButtons.size(); ++i) {
        auto* button = makePlainButton(QString::fromUtf8(fitButtons[i].text), this);
        button->setFont(inspectorFont(10, QFont::DemiBold));
        button->setToolTip(QString::fromUtf8(fitButtons[i].help));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // Fill Canvas and Fit Native share the spare width while Center keeps its natural size;
        // `applyColors` gives Center wider side padding instead.
        if (i < 2)
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const auto action = fitButtons[i].action;
        ClipInspectorViewModel* viewModel = &viewModel_;
        connect(button, &QToolButton::clicked, this, [viewModel, action] { (viewModel->*action)(); });
        sizing_.push_back(button);
        fitButtons_.at(i) = button;
        // The symbol is stored because the icon is drawn later in `applyColors`, once the text
        // colour is known.
        fitSymbols_.at(i) = fitButtons[i].symbol;
        fitRow->addWidget(button);
    }
    body->addLayout(fitRow);
}

void ClipTransformSection::buildAspectRatios(QVBoxLayout* body)
{
    auto* ratioRow = makeHRow(4);
    // One chip per standard ratio. Chips are kept in neither `sizing_` nor any field, so
    // `sizingButton` never returns them.
    for (const auto ratio : compositor::kAllStandardAspectRatios) {
        auto* chip = makePlainButton(compositor::toString(ratio), this);
        chip->setFont(inspectorFont(9.5, QFont::Bold, true));
        chip->setToolTip(QStringLiteral("Apply %1 ratio").arg(compositor::toString(ratio)));
        chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(chip, &QToolButton::clicked, this, [this, ratio] { viewModel_.applyAspectRatio(ratio); });
        ratioRow->addWidget(chip);
    }
    body->addLayout(ratioRow);
}

void ClipTransformSection::buildPresets(QVBoxLayout* body)
{
    struct PresetButton {
        const char* label;
        const char* name;
        compositor::PIPPosition position;
    };
    const std::array<PresetButton, 7> presets{{
        {"Top-L", "Top Left", compositor::PIPPosition::topLeft},
        {"Top-R", "Top Right", compositor::PIPPosition::topRight},
        {"Center", "Center", compositor::PIPPosition::center},
        {"Bot-L", "Bottom Left", compositor::PIPPosition::bottomLeft},
        {"Bot-R", "Bottom Right", compositor::PIPPosition::bottomRight},
        {"Split Left", "Split Left", compositor::PIPPosition::splitLeft},
        {"Split Right", "Split Right", compositor::PIPPosition::splitRight},
    }};
    auto* cornerRow = makeHRow(4);
    auto* halfRow = makeHRow(4);
    for (std::size_t i = 0; i < presets.size(); ++i) {
        auto* button = makePlainButton(QString::fromUtf8(presets[i].label), this);
        button->setFont(inspectorFont(9.5, QFont::Medium));
        button->setToolTip(QStringLiteral("Position Picture-in-Picture: ") + QString::fromUtf8(presets[i].name));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const auto position = presets[i].position;
        connect(button, &QToolButton::clicked, this, [this, position] { viewModel_.applyPIPPreset(position); });
        sizing_.push_back(button);
        (i < 5 ? cornerRow : halfRow)->addWidget(button);
    }
    body->addLayout(cornerRow);
    body->addLayout(halfRow);
}

void ClipTransformSection::buildScaling(QVBoxLayout* body)
{
    scaling_ = new QButtonGroup(this);
    // Exclusive, so at most one segment is checked; `apply` checks the one matching
    // `s.scalingMode`.
    scaling_->setExclusive(true);
    auto* scalingRow = makeHRow(0);
    for (std::size_t i = 0; i < model::kAllLayerScalingModes.size(); ++i) {
        auto* segment = makePlainButton(model::title(model::kAllLayerScalingModes[i]), this);
        segment->setCheckable(true);
        segment->setFont(inspectorFont(10, QFont::Medium));
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Each segment's id is its index in `kAllLayerScalingModes`; the `idClicked` handler and
        // `apply` map back through that index.
        scaling_->addButton(segment, static_cast<int>(i));
        scalingRow->addWidget(segment);
    }
    connect(scaling_, &QButtonGroup::idClicked, this, [this](int id) {
        viewModel_.setScalingMode(model::kAllLayerScalingModes.at(static_cast<std::size_t>(id)));
    });
    body->addLayout(scalingRow);
}

ScrubbableNumberField* ClipTransformSection::transformField(KeyframeProperty property) const
{
    // Opacity and volume have no field in this section. Any other property goes through `at`,
    // which throws rather than returning null when the slot is out of range.
    if (property == KeyframeProperty::opacity || property == KeyframeProperty::volume)
        return nullptr;
    return fields_.at(static_cast<std::size_t>(property) - 1);
}

QToolButton* ClipTransformSection::sizingButton(const QString& text) const
{
    // The first match in `sizing_` order wins: sizing, alignment, fit, then presets. A tooltip is
    // compared only for buttons with empty text. For example, "Center" returns the fit row's
    // Center, which comes before the preset of that name, and "Center on Canvas" returns the fifth
    // sizing button.
    for (auto* button : sizing_) {
        if (button->text() == text || (button->text().isEmpty() && button->toolTip() == text))
            return button;
    }
    return nullptr;
}

void ClipTransformSection::apply(const ClipInspectorState& s)
{
    setTextIfDifferent(nativeSize_, s.nativeSizeText);
    setTextIfDifferent(canvasPixels_, s.canvasPixelsText);
    for (std::size_t i = 0; i < model::kAllLayerScalingModes.size(); ++i) {
        auto* segment = scaling_->button(static_cast<int>(i));
        // The segment's signals are blocked while it is checked from the state, so nothing
        // connected to it sees a change that did not come from the user.
        const QSignalBlocker blocker(segment);
        segment->setChecked(model::kAllLayerScalingModes[i] == s.scalingMode);
    }
    // The notice survives refreshes of the same clip and is hidden only when a different layer is
    // shown.
    if (s.layerID != noticeLayerID_) {
        noticeLayerID_ = s.layerID;
        notice_->hide();
    }
    for (const auto property : {KeyframeProperty::positionX, KeyframeProperty::positionY, KeyframeProperty::scaleX,
                                KeyframeProperty::scaleY}) {
        // When `transformFieldRange` gives no range for a property, that field keeps its previous
        // range.
        if (const auto range = transformFieldRange(property, s.canvasWidth, s.canvasHeight))
            transformField(property)->setRange(range->lower, range->upper);
    }
    // This order must match `fields_`: X, Y, W, H, ROT.
    const std::array<double, 5> transformValues{s.x, s.y, s.width, s.height, s.rotation};
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        // A NaN or infinite state value is skipped, and the field keeps showing its previous
        // number.
        if (std::isfinite(transformValues[i]))
            fields_[i]->setValue(transformValues[i]);
    }
    applyLink();
    resetRotation_->setEnabled(s.canResetRotation);
    // A disabled Reset is drawn in the secondary text colour at 40 % alpha; an enabled one is
    // drawn cyan.
    setLabelColor(resetRotation_,
                  s.canResetRotation ? system_color::cyan()
                                     : withAlpha(toQColor(model::secondaryTextColor(theme())), 0.4));
    applyKeyframeToggles(s);
}

// Linked: cyan on a cyan tint; unlinked: the dimmed link with a plus on the panel colour.
void ClipTransformSection::applyLink()
{
    // The look follows the view model's flag, not the state, which is why the link click goes
    // through `reapply_`.
    setToolTipIfDifferent(scalingLink_,
                          viewModel_.isProportionalScalingLocked
                              ? QStringLiteral("Proportional Aspect Ratio Scaling: Locked")
                              : QStringLiteral("Proportional Aspect Ratio Scaling: Unlocked"));
    setAccessibleNameIfDifferent(scalingLink_, scalingLink_->toolTip());
    const bool linked = viewModel_.isProportionalScalingLocked;
    const model::AppTheme theme = this->theme();
    const QColor ink = linked ? system_color::cyan() : withAlpha(toQColor(model::secondaryTextColor(theme)), 0.5);
    const QColor back = linked ? withAlpha(system_color::cyan(), 0.12) : toQColor(model::panelColor(theme));
    const QString look = QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: 3px;"
                                        " padding: 0px; }")
                             .arg(ink.name(QColor::HexArgb), back.name(QColor::HexArgb));
    // An unchanged style sheet means the ink, and so the icon, is already right. Returning here
    // avoids repainting the pixmap on every `apply`, while a theme or flag change alters `look`
    // and rebuilds it.
    if (scalingLink_->styleSheet() == look)
        return;
    scalingLink_->setStyleSheet(look);
    // The icon is 12 logical pixels, drawn at the widget's device pixel ratio.
    QPixmap symbol = SymbolIcon(Symbol::link).pixmap(ink, 12, devicePixelRatioF());
    if (!linked) {
        // The plus badge of the unlinked state, bottom right.
        QPainter badge(&symbol);
        badge.setRenderHint(QPainter::Antialiasing);
        badge.setPen(QPen(ink, 1.4));
        // A 3 px plus centred near (10, 10.5), in the same ink as the link.
        badge.drawLine(QPointF(8.5, 10.5), QPointF(11.5, 10.5));
        badge.drawLine(QPointF(10, 9), QPointF(10, 12));
    }
    scalingLink_->setIcon(QIcon(symbol));
    scalingLink_->setIconSize(QSize(12, 12));
}

void ClipTransformSection::applyColors(const ClipSectionColors& colors)
{
    // The base class styles first, and this section's own widgets are then restyled over it.
    ClipSection::applyColors(colors);
    const QColor& primary = colors.primary;
    sizeReadout_->setStyleSheet(QStringLiteral("QFrame#sizeReadout { background: %1; border-radius: 5px; }")
                                    .arg(colors.panel.name(QColor::HexArgb)));
    setLabelColor(nativeSize_, primary);
    setLabelColor(canvasPixels_, system_color::cyan());
    for (auto* button : boxedButtons_) {
        button->setStyleSheet(
            QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: 4px;"
                           " padding: 4px 6px; }")
                .arg(primary.name(QColor::HexArgb), colors.panel.name(QColor::HexArgb)));
    }
    // The last boxed button is the text-less centre button; it gets its target icon here, in the
    // primary colour.
    boxedButtons_.back()->setIcon(SymbolIcon(Symbol::target).icon(primary, 12));
    for (std::size_t i = 0; i < alignButtons_.size(); ++i)
        alignButtons_[i]->setIcon(SymbolIcon(alignSymbols_[i]).icon(primary, 12));
    for (std::size_t i = 0; i < fitButtons_.size(); ++i) {
        // Only the first fit button, Fill Canvas, is highlighted cyan; the others take the primary
        // colour on a faint white fill with a grey outline.
        const bool highlighted = i == 0;
        const QColor text = highlighted ? system_color::cyan() : primary;
        const QColor back = highlighted ? withAlpha(system_color::cyan(), 0.18) : withAlpha(Qt::white, 0.08);
        const QColor outline =
            highlighted ? withAlpha(system_color::cyan(), 0.5) : withAlpha(system_color::grey(), 0.3);
        fitButtons_[i]->setStyleSheet(
            QStringLiteral("QToolButton { color: %1; background: %2; border: 1px solid %3; border-radius: 4px;"
                           " padding: 4px %4px; }")
                .arg(text.name(QColor::HexArgb), back.name(QColor::HexArgb), outline.name(QColor::HexArgb),
                     QString::number(i == 2 ? 8 : 4)));
        fitButtons_[i]->setIcon(SymbolIcon(fitSymbols_[i]).icon(text, 12));
    }
}

}  // namespace tv::ui
