/*
 * Builds the media and source block once, then on each apply() fills it from the layer the view
 * model shows; the passed state only says whether the router is routed. Every kind-specific block
 * is built up front. apply() shows a block only when the source is of that kind, or, for the image
 * sequence, when it has a sequence descriptor. Pickers are refreshed through fillPicker() and
 * selectPickerData() under signal blockers, so only the operator's own choices, arriving as
 * activated(), reach the view model. Capture devices and frame-share servers are read from the
 * discovery objects at each apply, and an empty list gets a single placeholder entry with an empty
 * value.
 */
#include "ui/compositor/inspector/ClipSourceSection.h"

#include "compositor/StageCompositorViewModel.h"
#include "devices/frameshare/SyphonServerDiscovery.h"
#include "devices/capture/VideoCaptureDeviceDiscovery.h"
#include "model/CompositionTimeline.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/inspector/ClipInspectorRules.h"
#include "ui/compositor/inspector/ClipInspectorViewModel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tv::ui {

namespace {

// A value matching no entry leaves the picker on its placeholder (index -1).
void selectPickerData(QComboBox* picker, const QVariant& value)
{
    // The blocker keeps the programmatic selection from emitting currentIndexChanged. activated()
    // is emitted only for the operator's choices, so the view model never hears this refresh.
    const QSignalBlocker blocker(picker);
    // findData returns -1 when no entry matches, and index -1 clears the shown selection.
    picker->setCurrentIndex(picker->findData(value));
}

// Entries replaced only when the list changed, so an open popup stays put.
void fillPicker(QComboBox* picker, const QList<std::pair<QString, QString>>& entries)
{
    // The lists are equal only with the same count and, entry by entry, the same label and the
    // same data string; any difference rebuilds the whole list.
    bool same = picker->count() == entries.size();
    for (int i = 0; same && i < picker->count(); ++i)
        same = picker->itemText(i) == entries[i].first && picker->itemData(i).toString() == entries[i].second;
    if (same)
        return;
    // Clearing and refilling run with signals blocked, so neither reports index changes.
    const QSignalBlocker blocker(picker);
    picker->clear();
    for (const auto& [label, value] : entries)
        picker->addItem(label, value);
}

}  // namespace

// No theme source is passed, so theme() is always dark for this section.
ClipSourceSection::ClipSourceSection(ClipInspectorViewModel& viewModel, QWidget* parent)
    : ClipSection(viewModel, nullptr, parent)
{
    build();
}

void ClipSourceSection::build()
{
    auto* content = this;
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(14);
    // Wraps a block in a vertical box headed by a registered caption, so applyColors() recolours
    // every block heading.
    auto captioned = [&](QWidget* block, const QString& caption) {
        auto* box = new QVBoxLayout(block);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(6);
        box->addWidget(addCaption(makeInspectorCaption(caption, block)));
        return box;
    };
    auto* kindRow = makeHRow(12);
    // Each pair binds the address of a member to its caption, so the loop assigns sourceKind_ and
    // then sourceLength_ in place.
    for (auto [label, caption] : {std::pair{&sourceKind_, QStringLiteral("TYPE")},
                                  std::pair{&sourceLength_, QStringLiteral("SOURCE LENGTH")}}) {
        auto* block = new QWidget(content);
        auto* box = captioned(block, caption);
        box->setSpacing(4);
        *label = new QLabel(block);
        box->addWidget(*label);
        kindRow->addWidget(block);
    }
    // The fonts are set after the loop because the labels exist only once it has run.
    sourceKind_->setFont(inspectorFont(11, QFont::Bold));
    sourceLength_->setFont(inspectorFont(11, QFont::DemiBold));
    kindRow->addStretch(1);
    body->addLayout(kindRow);
    auto* nameBlock = new QWidget(content);
    source_ = new QLabel(nameBlock);
    source_->setFont(inspectorFont(11, QFont::Normal));
    captioned(nameBlock, QStringLiteral("FILE NAME"))->addWidget(source_);
    body->addWidget(nameBlock);

    sequenceBlock_ = new QWidget(content);
    auto* sequence = captioned(sequenceBlock_, QStringLiteral("IMAGE SEQUENCE"));
    sequenceInfo_ = new QLabel(sequenceBlock_);
    sequenceInfo_->setFont(inspectorFont(9, QFont::Bold, true));
    sequence->addWidget(sequenceInfo_);
    frameRate_ = new QComboBox(sequenceBlock_);
    keepOffShowKeys(frameRate_);
    // Each entry stores its rate as item data; apply() selects by that data and the handler reads
    // it back.
    for (const double rate : kSequenceFrameRates)
        frameRate_->addItem(frameRateLabel(rate), rate);
    connect(frameRate_, &QComboBox::activated, this,
            [this](int index) { viewModel_.setSequenceFrameRate(frameRate_->itemData(index).toDouble()); });
    sequence->addWidget(frameRate_);
    body->addWidget(sequenceBlock_);

    // The dot's colour is fixed in the label's markup, while the label itself is registered as a
    // caption.
    auto statusLine = [&](QVBoxLayout* box, QWidget* owner, const QString& text, const QColor& dot) {
        auto* status =
            new QLabel(QStringLiteral("<span style='color:%1'>●</span>&nbsp;&nbsp;%2").arg(dot.name(), text), owner);
        status->setFont(inspectorFont(9, QFont::Normal));
        box->addWidget(addCaption(status));
    };
    captureBlock_ = new QWidget(content);
    auto* capture = captioned(captureBlock_, QStringLiteral("CAPTURE SOURCE"));
    captureDevice_ = new QComboBox(captureBlock_);
    keepOffShowKeys(captureDevice_);
    connect(captureDevice_, &QComboBox::activated, this, [this](int index) {
        const QString id = captureDevice_->itemData(index).toString();
        // An entry with an empty id, such as the placeholder, sends no display name.
        const bool listed = !id.isEmpty();
        viewModel_.setCaptureDevice(id, listed ? std::optional(captureDevice_->itemText(index)) : std::nullopt);
    });
    capture->addWidget(captureDevice_);
    statusLine(capture, captureBlock_, QStringLiteral("V4L2 Live Capture • 1080p60 Native"), system_color::green());
    body->addWidget(captureBlock_);

    frameShareBlock_ = new QWidget(content);
    auto* frameShare = captioned(frameShareBlock_, QStringLiteral("PIPEWIRE SOURCE"));
    frameShareServer_ = new QComboBox(frameShareBlock_);
    keepOffShowKeys(frameShareServer_);
    connect(frameShareServer_, &QComboBox::activated, this, [this](int index) {
        const QString name = frameShareServer_->itemData(index).toString();
        const bool listed = !name.isEmpty();
        viewModel_.setFrameShareServer(name, listed ? std::optional(frameShareServer_->itemText(index)) : std::nullopt);
    });
    frameShare->addWidget(frameShareServer_);
    statusLine(frameShare, frameShareBlock_, QStringLiteral("PipeWire Frame Share • 60 fps"), system_color::cyan());
    body->addWidget(frameShareBlock_);

    ndiBlock_ = new QWidget(content);
    ndiName_ = new QLineEdit(ndiBlock_);
    ndiName_->setPlaceholderText(QStringLiteral("NDI Source Name"));
    // textEdited fires only for the operator's typing, so the text written by
    // setTextUnlessFocused() is never sent back.
    connect(ndiName_, &QLineEdit::textEdited, this,
            [this](const QString& text) { viewModel_.setLiveSourceName(text); });
    captioned(ndiBlock_, QStringLiteral("NDI STREAM"))->addWidget(ndiName_);
    body->addWidget(ndiBlock_);

    // Items follow kAllGeneratorPatternTypes in order, with each pattern's integer value as data.
    // Both pattern handlers map the activated index back through that array, and apply() selects
    // by the data, so the two orders must match.
    auto patternPicker = [](QWidget* owner) {
        auto* picker = new QComboBox(owner);
        keepOffShowKeys(picker);
        for (const auto pattern : model::kAllGeneratorPatternTypes)
            picker->addItem(model::displayName(pattern), static_cast<int>(pattern));
        return picker;
    };
    generatorBlock_ = new QWidget(content);
    auto* generator = captioned(generatorBlock_, QStringLiteral("GENERATOR PATTERN"));
    pattern_ = patternPicker(generatorBlock_);
    connect(pattern_, &QComboBox::activated, this, [this](int index) {
        viewModel_.setGeneratorPattern(model::kAllGeneratorPatternTypes.at(static_cast<std::size_t>(index)));
    });
    generator->addWidget(pattern_);
    hexRow_ = new QWidget(generatorBlock_);
    auto* hexRow = new QHBoxLayout(hexRow_);
    hexRow->setContentsMargins(0, 0, 0, 0);
    hexRow->setSpacing(8);
    auto* hexCaption = new QLabel(QStringLiteral("Hex Color:"), hexRow_);
    hexCaption->setFont(inspectorFont(10, QFont::Medium));
    addCaption(hexCaption);
    hex_ = new QLineEdit(hexRow_);
    hex_->setPlaceholderText(QStringLiteral("#RRGGBB"));
    hex_->setFont(inspectorFont(10, QFont::Normal, true));
    connect(hex_, &QLineEdit::textEdited, this, [this](const QString& text) { viewModel_.setGeneratorColor(text); });
    hexRow->addWidget(hexCaption);
    hexRow->addWidget(hex_, 1);
    generator->addWidget(hexRow_);
    body->addWidget(generatorBlock_);

    routerBlock_ = new QWidget(content);
    auto* router = captioned(routerBlock_, QStringLiteral("ROUTED SOURCE TRACK"));
    routerTrack_ = new QComboBox(routerBlock_);
    keepOffShowKeys(routerTrack_);
    connect(routerTrack_, &QComboBox::activated, this, [this](int index) {
        const QUuid id(routerTrack_->itemData(index).toString());
        // The placeholder's empty data parses to a null QUuid, which clears the routed track.
        viewModel_.setRouterTrack(id.isNull() ? std::nullopt : std::optional<QUuid>(id));
    });
    router->addWidget(routerTrack_);
    routerStatus_ = new QLabel(routerBlock_);
    routerStatus_->setFont(inspectorFont(9, QFont::Normal));
    router->addWidget(routerStatus_);
    router->addWidget(addCaption(makeInspectorCaption(QStringLiteral("OFFLINE DUMMY PATTERN"), routerBlock_)));
    routerFallback_ = patternPicker(routerBlock_);
    connect(routerFallback_, &QComboBox::activated, this, [this](int index) {
        viewModel_.setRouterFallbackPattern(model::kAllGeneratorPatternTypes.at(static_cast<std::size_t>(index)));
    });
    router->addWidget(routerFallback_);
    auto* help = new QLabel(
        QStringLiteral("Used for pre-production show design at home before connecting live camera."), routerBlock_);
    help->setWordWrap(true);
    help->setFont(inspectorFont(9, QFont::Normal));
    router->addWidget(addCaption(help));
    router->addWidget(addCaption(makeInspectorCaption(QStringLiteral("DUMMY LABEL"), routerBlock_)));
    routerLabel_ = new QLineEdit(routerBlock_);
    routerLabel_->setPlaceholderText(QStringLiteral("e.g. CAM 1 - PIP"));
    connect(routerLabel_, &QLineEdit::textEdited, this,
            [this](const QString& text) { viewModel_.setRouterLabel(text); });
    router->addWidget(routerLabel_);
    body->addWidget(routerBlock_);
}

void ClipSourceSection::setDeviceSources(devices::VideoCaptureDeviceDiscovery* capture,
                                         devices::SyphonServerDiscovery* frameShare)
{
    captureDiscovery_ = capture;
    frameShareDiscovery_ = frameShare;
}

void ClipSourceSection::apply(const ClipInspectorState& state)
{
    // The layer comes from the view model, not from `state`; with no shown layer nothing is
    // touched.
    const std::optional<model::Layer>& layer = viewModel_.shownLayer();
    if (!layer)
        return;
    const model::PlaylistItem& source = layer->source;
    setTextIfDifferent(sourceKind_, model::toString(source.mediaType).toUpper());
    setTextIfDifferent(sourceLength_, sourceLengthText(source.duration));
    setTextIfDifferent(source_, source.name);
    // The sequence block follows the descriptor, not the media type.
    setShown(sequenceBlock_, source.imageSequenceDescriptor.has_value());
    if (const auto& descriptor = source.imageSequenceDescriptor) {
        // For example, extension "png" with 120 frames gives "PNG Pattern: ", then the pattern,
        // two spaces and "120 frames".
        setTextIfDifferent(sequenceInfo_,
                           descriptor->fileExtension.toUpper() + QStringLiteral(" Pattern: ") + descriptor->pattern +
                               QStringLiteral("  ") + QStringLiteral("%1 frames").arg(descriptor->frameCount));
        // A rate missing from kSequenceFrameRates matches no entry and leaves the picker blank.
        selectPickerData(frameRate_, descriptor->frameRate);
    }
    applyLiveInputs(*layer);
    applyGenerator(*layer);
    applyRouter(*layer, state.routerRouted);
}

void ClipSourceSection::applyLiveInputs(const model::Layer& layer)
{
    const model::PlaylistItem& source = layer.source;
    const bool capture = source.mediaType == model::MediaType::captureDevice;
    setShown(captureBlock_, capture);
    if (capture) {
        QList<std::pair<QString, QString>> devices;  // label, id
        // The QPointer becomes null once the discovery object is destroyed, so this check covers
        // that case too.
        if (captureDiscovery_) {
            for (const auto& device : captureDiscovery_->availableDevices())
                devices.append({device.name, device.id});
        }
        // An empty list still gets the placeholder with an empty id, so the front() call below
        // always has an entry.
        if (devices.isEmpty())
            devices.append({QStringLiteral("No Devices Detected"), QString()});
        fillPicker(captureDevice_, devices);
        // With no stored device, the first entry is selected: either the first discovered device
        // or the placeholder. A stored id that is not listed leaves the picker blank.
        selectPickerData(captureDevice_, source.captureDeviceID.value_or(devices.front().second));
    }
    const bool frameShare = source.mediaType == model::MediaType::syphonInput;
    setShown(frameShareBlock_, frameShare);
    if (frameShare) {
        QList<std::pair<QString, QString>> servers;  // label, name
        if (frameShareDiscovery_) {
            for (const auto& server : frameShareDiscovery_->availableServers())
                servers.append({frameShareServerLabel(server.appName, server.name), server.name});
        }
        if (servers.isEmpty())
            servers.append({QStringLiteral("No Sources Active"), QString()});
        fillPicker(frameShareServer_, servers);
        // Uses the same fallback as the capture picker, keyed by server name.
        selectPickerData(frameShareServer_, source.syphonServerName.value_or(servers.front().second));
    }
    setShown(ndiBlock_, source.mediaType == model::MediaType::ndiInput);
    // The NDI name is refreshed whatever the media type, even while its block is hidden.
    setTextUnlessFocused(ndiName_, source.liveSourceName.value_or(QString()));
}

void ClipSourceSection::applyGenerator(const model::Layer& layer)
{
    const model::PlaylistItem& source = layer.source;
    const bool generator = source.mediaType == model::MediaType::generator;
    setShown(generatorBlock_, generator);
    if (!generator)
        return;
    // An unset pattern shows colour bars in the picker.
    selectPickerData(pattern_,
                     static_cast<int>(source.generatorType.value_or(model::GeneratorPatternType::colorBarsSMPTE)));
    // The optional itself is compared, so an unset pattern hides the hex row even though the
    // picker shows colour bars.
    const bool solid = source.generatorType == model::GeneratorPatternType::solidColor;
    setShown(hexRow_, solid);
    const QString hex = source.generatorColorHex.value_or(QStringLiteral("#000000"));
    setTextUnlessFocused(hex_, hex);
    // Kept as typed; a text the renderer cannot read is marked, not refused.
    const bool readable = isReadableHexColor(hex_->text());
    hex_->setToolTip(readable ? QString() : QString::fromLatin1(kHexColorHelp));
    hex_->setStyleSheet(readable
                            ? QString()
                            : QStringLiteral("QLineEdit { border: 1px solid %1; }").arg(system_color::orange().name()));
}

void ClipSourceSection::applyRouter(const model::Layer& layer, bool routed)
{
    const model::PlaylistItem& source = layer.source;
    const bool router = source.mediaType == model::MediaType::trackRouter;
    setShown(routerBlock_, router);
    if (!router)
        return;
    // Index 0 is the placeholder with an empty id, and the tracks follow in the timeline's order
    // with ids uppercased and without braces. For example, two tracks give three entries.
    QStringList entries{QStringLiteral("— Select Target Track —")};
    QStringList ids{QString()};
    for (const auto& track : viewModel_.model()->timeline().tracks) {
        entries << track.name;
        ids << track.id.toString(QUuid::WithoutBraces).toUpper();
    }
    // The blocker spans both the rebuild and the selection, so neither one emits index changes.
    const QSignalBlocker blocker(routerTrack_);
    // The ids and names last filled are kept as dynamic properties on the picker, and a rebuild
    // happens only when the count, the ids or the names differ.
    if (routerTrack_->count() != entries.size() || routerTrack_->property("trackIDs").toStringList() != ids ||
        routerTrack_->property("trackNames").toStringList() != entries) {
        routerTrack_->clear();
        for (qsizetype i = 0; i < entries.size(); ++i)
            routerTrack_->addItem(entries[i], ids[i]);
        routerTrack_->setProperty("trackIDs", ids);
        routerTrack_->setProperty("trackNames", entries);
    }
    // The stored id is formatted exactly like the item data so findData can match it. No id
    // selects the placeholder, and an id not among the tracks leaves the picker blank.
    routerTrack_->setCurrentIndex(routerTrack_->findData(
        source.routerTrackID ? source.routerTrackID->toString(QUuid::WithoutBraces).toUpper() : QString()));
    // The status text and its colour both follow `routed`, which comes from the inspector's state.
    setTextIfDifferent(routerStatus_,
                       routed ? QStringLiteral("● Live Feed Routed (0x Extra GPU/CPU)")
                              : QStringLiteral("● Offline • Dummy Placeholder Active"));
    setLabelColor(routerStatus_, routed ? system_color::green() : system_color::orange());
    selectPickerData(
        routerFallback_,
        static_cast<int>(source.routerFallbackPattern.value_or(model::GeneratorPatternType::colorBarsSMPTE)));
    // An unset label clears the field unless the operator is typing in it.
    setTextUnlessFocused(routerLabel_, source.routerPlaceholderLabel.value_or(QString()));
}

void ClipSourceSection::applyColors(const ClipSectionColors& colors)
{
    ClipSection::applyColors(colors);
    // source_ is not a registered caption, so it gets the primary colour here, after the captions
    // get the secondary one.
    setLabelColor(source_, colors.primary);
}

}  // namespace tv::ui
