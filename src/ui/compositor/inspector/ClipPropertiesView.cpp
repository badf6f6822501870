// The clip inspector's widgets: made once, set in place on each refresh.

#include "ui/compositor/inspector/ClipPropertiesView.h"

#include "compositor/StageCompositorViewModel.h"
#include "devices/SyphonServerDiscovery.h"
#include "devices/VideoCaptureDeviceDiscovery.h"
#include "ui/audio/AudioMatrixInspectorView.h"
#include "ui/common/DoubleSlider.h"
#include "ui/common/ScrubbableNumberField.h"
#include "ui/common/SwitchButton.h"
#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/inspector/ClipInspectorRules.h"
#include "ui/compositor/inspector/WarpMeshEditorRules.h"
#include "ui/compositor/inspector/WarpMeshMiniEditorView.h"
#include "ui/monitors/MonitorStyle.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace tv::ui {

namespace {

using model::KeyframeProperty;

constexpr int kChevronTurnMs = 150;
constexpr int kOpacitySteps = 1000;
constexpr double kSwatchSize = 14.0;

std::size_t propertyIndex(KeyframeProperty property) { return static_cast<std::size_t>(property); }

// The turning chevron of a section header: 0° closed, 90° open.
class SectionChevron final : public QWidget {
public:
    explicit SectionChevron(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(12, 12);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setAngle(double degrees)
    {
        angle_ = degrees;
        update();
    }
    [[nodiscard]] double angle() const { return angle_; }
    void setColor(const QColor& color)
    {
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(angle_);
        painter.setPen(QPen(color_, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF{QPointF(-1.5, -3.5), QPointF(2, 0), QPointF(-1.5, 3.5)});
    }

private:
    double angle_ = 90;
    QColor color_ = Qt::gray;
};

// A colour-label swatch: a 14-px circle, white 2-px ring on the clip's colour.
class ColorSwatch final : public QToolButton {
public:
    ColorSwatch(model::CueColor color, QWidget* parent) : QToolButton(parent), color_(color)
    {
        setFixedSize(static_cast<int>(kSwatchSize) + 4, static_cast<int>(kSwatchSize) + 4);
        setAccessibleName(swatchName(color));
        keepOffShowKeys(this);
    }
    void setRing(bool selected, const QColor& idle)
    {
        if (selected_ == selected && idle_ == idle)
            return;
        selected_ = selected;
        idle_ = idle;
        update();
    }
    [[nodiscard]] bool isRingSelected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(2, 2, kSwatchSize, kSwatchSize);
        if (color_ != model::CueColor::none) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(toQColor(model::color(color_)));
            painter.drawEllipse(circle);
        }
        const double ring = selected_ ? 2.0 : 1.0;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(selected_ ? QColor(Qt::white) : idle_, ring));
        painter.drawEllipse(circle.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
    }

private:
    model::CueColor color_;
    bool selected_ = false;
    QColor idle_ = Qt::gray;
};

QToolButton* makePlainButton(const QString& text, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAutoRaise(true);
    keepOffShowKeys(button);
    return button;
}

// A line that tells the operator why a typed value was not taken.
QLabel* makeNotice(QWidget* parent)
{
    auto* notice = new QLabel(parent);
    notice->setWordWrap(true);
    notice->setFont(inspectorFont(9.5, QFont::Medium));
    setLabelColor(notice, system_color::orange());
    notice->setAccessibleName(QStringLiteral("Input refused"));
    notice->hide();
    return notice;
}

QHBoxLayout* makeHRow(int spacing)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

}  // namespace

// A collapsible section: a flat header row (icon, title, chevron) over its
// content, shown while the flag is set.
class ClipPropertiesView::FoldSection final : public QWidget {
public:
    FoldSection(const QString& title, QWidget* content, QWidget* parent) : QWidget(parent), content_(content)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        header_ = new QToolButton(this);
        header_->setAutoRaise(true);
        header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        header_->setAccessibleName(title);
        keepOffShowKeys(header_);
        auto* row = new QHBoxLayout(header_);
        row->setContentsMargins(0, 2, 0, 2);
        row->setSpacing(6);
        title_ = new QLabel(title, header_);
        title_->setFont(inspectorFont(11, QFont::Black, true));
        title_->setAttribute(Qt::WA_TransparentForMouseEvents);
        chevron_ = new SectionChevron(header_);
        row->addWidget(title_);
        row->addStretch(1);
        row->addWidget(chevron_);
        header_->setMinimumHeight(title_->sizeHint().height() + 4);
        layout->addWidget(header_);
        layout->addSpacing(12);
        layout->addWidget(content_);
        connect(header_, &QToolButton::clicked, this, [this] { setExpanded(!expanded_); });
    }
    void setExpanded(bool expanded)
    {
        expanded_ = expanded;
        content_->setVisible(expanded);
        const double target = expanded ? 90.0 : 0.0;
        if (!monitor_style::animationsEnabled()) {
            chevron_->setAngle(target);
            return;
        }
        auto* turn = new QVariantAnimation(this);
        turn->setDuration(kChevronTurnMs);
        turn->setEasingCurve(QEasingCurve::InOutQuad);
        turn->setStartValue(chevron_->angle());
        turn->setEndValue(target);
        connect(turn, &QVariantAnimation::valueChanged, chevron_,
                [chevron = chevron_](const QVariant& value) { chevron->setAngle(value.toDouble()); });
        turn->start(QAbstractAnimation::DeleteWhenStopped);
    }
    [[nodiscard]] bool isExpanded() const { return expanded_; }
    [[nodiscard]] QToolButton* header() const { return header_; }
    [[nodiscard]] QWidget* content() const { return content_; }
    [[nodiscard]] double chevronAngle() const { return chevron_->angle(); }
    void setColors(const QColor& primary, const QColor& secondary)
    {
        setLabelColor(title_, primary);
        chevron_->setColor(secondary);
    }

private:
    QToolButton* header_ = nullptr;
    QLabel* title_ = nullptr;
    SectionChevron* chevron_ = nullptr;
    QWidget* content_ = nullptr;
    bool expanded_ = true;
};

ClipPropertiesView::ClipPropertiesView(compositor::StageCompositorViewModel* model, ThemeSource theme, QWidget* parent)
    : QWidget(parent), viewModel_(model), theme_(std::move(theme))
{
    build();
    if (model) {
        using M = compositor::StageCompositorViewModel;
        for (auto signal : {&M::objectWillChange, &M::timelineChanged, &M::selectedLayerIDChanged,
                            &M::scrubTimeChanged, &M::selectedKeyframeIDChanged, &M::unfoldedCurvesChanged}) {
            connect(model, signal, this, &ClipPropertiesView::scheduleRefresh);
        }
    }
    refresh();
}

ClipPropertiesView::~ClipPropertiesView() = default;

void ClipPropertiesView::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll_);
    column_ = new QWidget(scroll_);
    column_->setAutoFillBackground(true);
    scroll_->setWidget(column_);
    auto* stack = new QVBoxLayout(column_);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(0);

    empty_ = new QLabel(QStringLiteral("No Clip Selected"), column_);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setFont(inspectorFont(11, QFont::Medium));
    stack->addWidget(empty_);
    stack->addWidget(buildHeader(column_));

    const std::array<std::pair<const char*, QWidget*>, 6> sections{{
        {"MEDIA & SOURCE", nullptr},
        {"TIMING", buildTiming(column_)},
        {"TRANSFORM & LAYOUT", buildTransform(column_)},
        {"VISUAL FX", buildEffects(column_)},
        {"AUDIO", buildAudio(column_)},
        {"ANIMATION", buildAnimation(column_)},
    }};
    for (const auto& [title, built] : sections) {
        QWidget* content = built ? built : buildSource(column_);
        auto* divider = new QFrame(column_);
        divider->setFixedHeight(1);
        divider->setAutoFillBackground(true);
        stack->addSpacing(10);
        stack->addWidget(divider);
        stack->addSpacing(10);
        dividers_.push_back(divider);
        sections_.push_back(new FoldSection(QString::fromUtf8(title), content, column_));
        stack->addWidget(sections_.back());
    }
    stack->addStretch(1);
}

QWidget* ClipPropertiesView::buildHeader(QWidget* parent)
{
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("clipHeader"));
    auto* rows = new QVBoxLayout(header);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    auto* first = makeHRow(6);
    title_ = new QLineEdit(header);
    title_->setPlaceholderText(QStringLiteral("Title"));
    title_->setFont(inspectorFont(13, QFont::DemiBold));
    connect(title_, &QLineEdit::textEdited, this, [this](const QString& text) { viewModel_.commitTitle(text); });
    titleLock_ = new QLabel(header);
    titleLock_->setObjectName(QStringLiteral("titleLock"));
    titleLock_->setAccessibleName(QStringLiteral("Locked"));
    first->addWidget(title_, 1);
    first->addWidget(titleLock_);
    rows->addLayout(first);
    auto* second = makeHRow(10);
    auto* swatchRow = makeHRow(7 - 4);  // the swatches' 2-px margins make up the rest
    for (const auto color : kSwatchColors) {
        auto* swatch = new ColorSwatch(color, header);
        connect(swatch, &QToolButton::clicked, this, [this, color] { viewModel_.setColor(color); });
        swatches_.push_back(swatch);
        swatchRow->addWidget(swatch);
    }
    second->addLayout(swatchRow);
    second->addStretch(1);
    lock_ = makePlainButton(QString(), header);
    lock_->setFont(inspectorFont(9.5, QFont::DemiBold));
    connect(lock_, &QToolButton::clicked, this, [this] { viewModel_.toggleLock(); });
    second->addWidget(lock_);
    rows->addLayout(second);
    return header;
}

QWidget* ClipPropertiesView::buildSource(QWidget* parent)
{
    auto* content = new QWidget(parent);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(14);
    auto captioned = [&](QWidget* block, const QString& caption) {
        auto* box = new QVBoxLayout(block);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(6);
        captions_.push_back(makeInspectorCaption(caption, block));
        box->addWidget(captions_.back());
        return box;
    };
    auto* kindRow = makeHRow(12);
    for (auto [label, caption] : {std::pair{&sourceKind_, QStringLiteral("TYPE")},
                                  std::pair{&sourceLength_, QStringLiteral("SOURCE LENGTH")}}) {
        auto* block = new QWidget(content);
        auto* box = captioned(block, caption);
        box->setSpacing(4);
        *label = new QLabel(block);
        box->addWidget(*label);
        kindRow->addWidget(block);
    }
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
    for (const double rate : kSequenceFrameRates)
        frameRate_->addItem(frameRateLabel(rate), rate);
    connect(frameRate_, &QComboBox::activated, this,
            [this](int index) { viewModel_.setSequenceFrameRate(frameRate_->itemData(index).toDouble()); });
    sequence->addWidget(frameRate_);
    body->addWidget(sequenceBlock_);

    auto statusLine = [&](QVBoxLayout* box, QWidget* owner, const QString& text, const QColor& dot) {
        auto* status = new QLabel(QStringLiteral("<span style='color:%1'>●</span>&nbsp;&nbsp;%2").arg(dot.name(), text),
                                  owner);
        status->setFont(inspectorFont(9, QFont::Normal));
        captions_.push_back(status);
        box->addWidget(status);
    };
    captureBlock_ = new QWidget(content);
    auto* capture = captioned(captureBlock_, QStringLiteral("CAPTURE SOURCE"));
    captureDevice_ = new QComboBox(captureBlock_);
    keepOffShowKeys(captureDevice_);
    connect(captureDevice_, &QComboBox::activated, this, [this](int index) {
        const QString id = captureDevice_->itemData(index).toString();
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
    connect(ndiName_, &QLineEdit::textEdited, this, [this](const QString& text) { viewModel_.setLiveSourceName(text); });
    captioned(ndiBlock_, QStringLiteral("NDI STREAM"))->addWidget(ndiName_);
    body->addWidget(ndiBlock_);

    auto patternPicker = [this](QWidget* owner) {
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
    captions_.push_back(hexCaption);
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
        viewModel_.setRouterTrack(id.isNull() ? std::nullopt : std::optional<QUuid>(id));
    });
    router->addWidget(routerTrack_);
    routerStatus_ = new QLabel(routerBlock_);
    routerStatus_->setFont(inspectorFont(9, QFont::Normal));
    router->addWidget(routerStatus_);
    captions_.push_back(makeInspectorCaption(QStringLiteral("OFFLINE DUMMY PATTERN"), routerBlock_));
    router->addWidget(captions_.back());
    routerFallback_ = patternPicker(routerBlock_);
    connect(routerFallback_, &QComboBox::activated, this, [this](int index) {
        viewModel_.setRouterFallbackPattern(model::kAllGeneratorPatternTypes.at(static_cast<std::size_t>(index)));
    });
    router->addWidget(routerFallback_);
    auto* help = new QLabel(QStringLiteral("Used for pre-production show design at home before connecting live camera."),
                            routerBlock_);
    help->setWordWrap(true);
    help->setFont(inspectorFont(9, QFont::Normal));
    captions_.push_back(help);
    router->addWidget(help);
    captions_.push_back(makeInspectorCaption(QStringLiteral("DUMMY LABEL"), routerBlock_));
    router->addWidget(captions_.back());
    routerLabel_ = new QLineEdit(routerBlock_);
    routerLabel_->setPlaceholderText(QStringLiteral("e.g. CAM 1 - PIP"));
    connect(routerLabel_, &QLineEdit::textEdited, this, [this](const QString& text) { viewModel_.setRouterLabel(text); });
    router->addWidget(routerLabel_);
    body->addWidget(routerBlock_);
    return content;
}

namespace {

void setShown(QWidget* widget, bool shown)
{
    if (widget->isHidden() == shown)
        widget->setVisible(shown);
}

void setTextUnlessFocused(QLineEdit* field, const QString& text)
{
    if (field->hasFocus() || field->text() == text)
        return;
    const QSignalBlocker blocker(field);
    field->setText(text);
}

// A value matching no entry leaves the picker on its placeholder (index -1).
void selectData(QComboBox* picker, const QVariant& value)
{
    const QSignalBlocker blocker(picker);
    picker->setCurrentIndex(picker->findData(value));
}

// Entries replaced only when the list changed, so an open popup stays put.
void fillPicker(QComboBox* picker, const QList<std::pair<QString, QString>>& entries)
{
    bool same = picker->count() == entries.size();
    for (int i = 0; same && i < picker->count(); ++i)
        same = picker->itemText(i) == entries[i].first && picker->itemData(i).toString() == entries[i].second;
    if (same)
        return;
    const QSignalBlocker blocker(picker);
    picker->clear();
    for (const auto& [label, value] : entries)
        picker->addItem(label, value);
}

}  // namespace

void ClipPropertiesView::setDeviceSources(devices::VideoCaptureDeviceDiscovery* capture,
                                          devices::SyphonServerDiscovery* frameShare)
{
    captureDiscovery_ = capture;
    frameShareDiscovery_ = frameShare;
    refresh();
}

void ClipPropertiesView::applySource(const model::Layer& layer)
{
    const model::PlaylistItem& source = layer.source;
    setTextIfDifferent(sourceKind_, model::toString(source.mediaType).toUpper());
    setTextIfDifferent(sourceLength_, sourceLengthText(source.duration));
    setTextIfDifferent(source_, source.name);
    setShown(sequenceBlock_, source.imageSequenceDescriptor.has_value());
    if (const auto& descriptor = source.imageSequenceDescriptor) {
        setTextIfDifferent(sequenceInfo_, descriptor->fileExtension.toUpper() + QStringLiteral(" Pattern: ") +
                                              descriptor->pattern + QStringLiteral("  ") +
                                              QStringLiteral("%1 frames").arg(descriptor->frameCount));
        selectData(frameRate_, descriptor->frameRate);
    }
    const bool capture = source.mediaType == model::MediaType::captureDevice;
    setShown(captureBlock_, capture);
    if (capture) {
        QList<std::pair<QString, QString>> devices;  // label, id
        if (captureDiscovery_) {
            for (const auto& device : captureDiscovery_->availableDevices())
                devices.append({device.name, device.id});
        }
        if (devices.isEmpty())
            devices.append({QStringLiteral("No Devices Detected"), QString()});
        fillPicker(captureDevice_, devices);
        selectData(captureDevice_, source.captureDeviceID.value_or(devices.front().second));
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
        selectData(frameShareServer_, source.syphonServerName.value_or(servers.front().second));
    }
    setShown(ndiBlock_, source.mediaType == model::MediaType::ndiInput);
    setTextUnlessFocused(ndiName_, source.liveSourceName.value_or(QString()));

    const bool generator = source.mediaType == model::MediaType::generator;
    setShown(generatorBlock_, generator);
    if (generator) {
        selectData(pattern_, static_cast<int>(source.generatorType.value_or(model::GeneratorPatternType::colorBarsSMPTE)));
        const bool solid = source.generatorType == model::GeneratorPatternType::solidColor;
        setShown(hexRow_, solid);
        const QString hex = source.generatorColorHex.value_or(QStringLiteral("#000000"));
        setTextUnlessFocused(hex_, hex);
        // Kept as typed; a text the renderer cannot read is marked, not refused.
        const bool readable = isReadableHexColor(hex_->text());
        hex_->setToolTip(readable ? QString() : QString::fromLatin1(kHexColorHelp));
        hex_->setStyleSheet(readable ? QString()
                                     : QStringLiteral("QLineEdit { border: 1px solid %1; }")
                                           .arg(system_color::orange().name()));
    }

    const bool router = source.mediaType == model::MediaType::trackRouter;
    setShown(routerBlock_, router);
    if (router) {
        QStringList entries{QStringLiteral("— Select Target Track —")};
        QStringList ids{QString()};
        for (const auto& track : viewModel_.model()->timeline().tracks) {
            entries << track.name;
            ids << track.id.toString(QUuid::WithoutBraces).toUpper();
        }
        const QSignalBlocker blocker(routerTrack_);
        if (routerTrack_->count() != entries.size() || routerTrack_->property("trackIDs").toStringList() != ids ||
            routerTrack_->property("trackNames").toStringList() != entries) {
            routerTrack_->clear();
            for (qsizetype i = 0; i < entries.size(); ++i)
                routerTrack_->addItem(entries[i], ids[i]);
            routerTrack_->setProperty("trackIDs", ids);
            routerTrack_->setProperty("trackNames", entries);
        }
        routerTrack_->setCurrentIndex(routerTrack_->findData(
            source.routerTrackID ? source.routerTrackID->toString(QUuid::WithoutBraces).toUpper() : QString()));
        const bool routed = state_.routerRouted;
        setTextIfDifferent(routerStatus_, routed ? QStringLiteral("● Live Feed Routed (0x Extra GPU/CPU)")
                                                 : QStringLiteral("● Offline • Dummy Placeholder Active"));
        setLabelColor(routerStatus_, routed ? system_color::green() : system_color::orange());
        selectData(routerFallback_,
                   static_cast<int>(source.routerFallbackPattern.value_or(model::GeneratorPatternType::colorBarsSMPTE)));
        setTextUnlessFocused(routerLabel_, source.routerPlaceholderLabel.value_or(QString()));
    }
}

QWidget* ClipPropertiesView::buildTiming(QWidget* parent)
{
    auto* content = new QWidget(parent);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(14);
    auto group = [&](const QString& caption, QLayout* controls) {
        auto* box = new QVBoxLayout;
        box->setSpacing(4);
        captions_.push_back(makeInspectorCaption(caption, content));
        box->addWidget(captions_.back());
        box->addLayout(controls);
        body->addLayout(box);
    };
    track_ = new QLabel(content);
    track_->setFont(inspectorFont(11.5, QFont::DemiBold));
    auto* trackRow = makeHRow(0);
    trackRow->addWidget(track_);
    group(QStringLiteral("TRACK"), trackRow);

    timelineIn_ = new ScrubbableNumberField(0, {0, 3600, 0.1, 1, QStringLiteral("s"), 64}, content);
    timelineOut_ = new ScrubbableNumberField(0, {0, 3600, 0.1, 1, QStringLiteral("s"), 64}, content);
    connect(timelineIn_, &ScrubbableNumberField::valueEdited, this, [this](double v) { viewModel_.setTimelineIn(v); });
    connect(timelineOut_, &ScrubbableNumberField::valueEdited, this, [this](double v) { viewModel_.setTimelineOut(v); });
    auto* timeRow = makeHRow(8);
    timeRow->addWidget(timelineIn_);
    timeRow->addWidget(timelineOut_);
    timeRow->addStretch(1);
    group(QStringLiteral("TIMELINE IN / OUT"), timeRow);

    fadeIn_ = new ScrubbableNumberField(0, {0, 60, 0.05, 1, QStringLiteral("s"), 64}, content);
    fadeOut_ = new ScrubbableNumberField(0, {0, 60, 0.05, 1, QStringLiteral("s"), 64}, content);
    connect(fadeIn_, &ScrubbableNumberField::valueEdited, this, [this](double v) { viewModel_.setFadeIn(v); });
    connect(fadeOut_, &ScrubbableNumberField::valueEdited, this, [this](double v) { viewModel_.setFadeOut(v); });
    auto* fadeRow = makeHRow(8);
    fadeRow->addWidget(fadeIn_);
    fadeRow->addWidget(fadeOut_);
    fadeRow->addStretch(1);
    group(QStringLiteral("FADE IN / FADE OUT"), fadeRow);

    timingNotice_ = makeNotice(content);
    const std::array<std::pair<ScrubbableNumberField*, const char*>, 4> timingFields{{
        {timelineIn_, "Timeline in"},
        {timelineOut_, "Timeline out"},
        {fadeIn_, "Fade in"},
        {fadeOut_, "Fade out"},
    }};
    for (const auto& [field, name] : timingFields) {
        const QString caption = QString::fromUtf8(name);
        connect(field, &ScrubbableNumberField::textRefused, this,
                [this, field, caption](const QString& typed) { refuseInput(timingNotice_, field, caption, typed); });
        connect(field, &ScrubbableNumberField::valueEdited, timingNotice_, &QWidget::hide);
    }
    body->addWidget(timingNotice_);

    loop_ = new SwitchButton(QStringLiteral("Loop"), content);
    loop_->setTint(system_color::cyan());
    keepOffShowKeys(loop_);
    connect(loop_, &SwitchButton::clicked, this, [this](bool on) { viewModel_.setLooping(on); });
    body->addWidget(loop_);
    return content;
}

QToolButton* ClipPropertiesView::makeKeyframeToggle(KeyframeProperty property, QWidget* parent)
{
    auto* toggle = makePlainButton(QString(), parent);
    toggle->setFont(inspectorFont(9, QFont::Normal));
    connect(toggle, &QToolButton::clicked, this, [this, property] { viewModel_.toggleKeyframe(property); });
    toggles_.at(propertyIndex(property)) = toggle;
    return toggle;
}

QWidget* ClipPropertiesView::buildTransform(QWidget* parent)
{
    auto* content = new QWidget(parent);
    auto* section = new QVBoxLayout(content);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(14);
    // Each group: its caption over its body, 4 px apart.
    QVBoxLayout* body = nullptr;
    const auto group = [&](const QString& caption, int spacing) {
        auto* box = new QVBoxLayout;
        box->setSpacing(4);
        captions_.push_back(makeInspectorCaption(caption, content));
        box->addWidget(captions_.back());
        body = new QVBoxLayout;
        body->setSpacing(spacing);
        box->addLayout(body);
        section->addLayout(box);
    };

    group(QStringLiteral("RESOLUTION & SIZING"), 8);
    sizeReadout_ = new QFrame(content);
    sizeReadout_->setObjectName(QStringLiteral("sizeReadout"));
    auto* readout = new QHBoxLayout(sizeReadout_);
    readout->setContentsMargins(8, 8, 8, 8);
    readout->setSpacing(8);
    const auto readoutColumn = [&](const QString& caption, QLabel** value, Qt::Alignment alignment) {
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        auto* label = new QLabel(caption, sizeReadout_);
        label->setFont(inspectorFont(9, QFont::Bold));
        label->setAlignment(alignment);
        captions_.push_back(label);
        *value = new QLabel(sizeReadout_);
        (*value)->setFont(inspectorFont(11, QFont::DemiBold, true));
        (*value)->setAlignment(alignment);
        column->addWidget(label);
        column->addWidget(*value);
        readout->addLayout(column);
    };
    readoutColumn(QStringLiteral("NATIVE SOURCE"), &nativeSize_, Qt::AlignLeft);
    readout->addStretch(1);
    readoutColumn(QStringLiteral("CANVAS PIXELS"), &canvasPixels_, Qt::AlignRight);
    body->addWidget(sizeReadout_);
    struct SizingButton {
        const char* text;
        const char* help;
        void (ClipInspectorViewModel::*action)();
    };
    const std::array<SizingButton, 5> sizingButtons{{
        {"1:1 Native", "Set to 1:1 native pixel resolution", &ClipInspectorViewModel::setNativeResolution},
        {"Fit", "Fit inside canvas preserving aspect ratio", &ClipInspectorViewModel::fitToCanvas},
        {"Fill", "Fill canvas preserving aspect ratio (crop)", &ClipInspectorViewModel::fillToCanvas},
        {"Stretch", "Stretch to 100% canvas width and height", &ClipInspectorViewModel::stretchToCanvas},
        {"", "Center on Canvas", &ClipInspectorViewModel::centerOnCanvas},
    }};
    auto* sizingRow = makeHRow(4);
    for (const auto& entry : sizingButtons) {
        auto* button = makePlainButton(QString::fromUtf8(entry.text), content);
        button->setFont(inspectorFont(9.5, QFont::Medium));
        button->setToolTip(QString::fromUtf8(entry.help));
        button->setAccessibleName(button->toolTip());
        const auto action = entry.action;
        connect(button, &QToolButton::clicked, this, [this, action] { (viewModel_.*action)(); });
        sizing_.push_back(button);
        boxedButtons_.push_back(button);
        sizingRow->addWidget(button);
    }
    sizingRow->addStretch(1);
    body->addLayout(sizingRow);

    group(QStringLiteral("TRANSFORM"), 6);
    transformNotice_ = makeNotice(content);
    auto fieldGroup = [&](QHBoxLayout* row, const QString& caption, KeyframeProperty property,
                          ScrubbableNumberField::Options options, const std::function<void(double)>& setter) {
        auto* label = new QLabel(caption, content);
        label->setFont(inspectorFont(10, QFont::Bold));
        captions_.push_back(label);
        auto* field = new ScrubbableNumberField(0, std::move(options), content);
        // Four digits fit the narrow field; a group separator pushed the
        // first one out of sight ("1,920" read ",920").
        QLocale plain = field->locale();
        plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
        field->setLocale(plain);
        connect(field, &ScrubbableNumberField::valueEdited, this, setter);
        connect(field, &ScrubbableNumberField::valueEdited, transformNotice_, &QWidget::hide);
        const QString name = caption == u"ROT" ? QStringLiteral("Rotation") : caption;
        connect(field, &ScrubbableNumberField::textRefused, this,
                [this, field, name](const QString& typed) { refuseInput(transformNotice_, field, name, typed); });
        transform_.at(propertyIndex(property) - 1) = field;
        row->addWidget(label);
        row->addWidget(field);
        row->addWidget(makeKeyframeToggle(property, content));
    };
    // The ranges follow the canvas at each refresh; these are a 1920 x 1080 one's.
    const ScrubbableNumberField::Options pixels{-1920, 3840, 2, 0, QStringLiteral("px"), 58};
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
    scalingLink_ = makePlainButton(QString(), content);
    scalingLink_->setFixedSize(18, 18);
    connect(scalingLink_, &QToolButton::clicked, this, [this] {
        viewModel_.isProportionalScalingLocked = !viewModel_.isProportionalScalingLocked;
        applyState();
    });
    size->addWidget(scalingLink_);
    fieldGroup(size, QStringLiteral("H"), KeyframeProperty::scaleY, pixels,
               [this](double v) { viewModel_.setPixelHeight(v); });
    size->addStretch(1);
    body->addLayout(size);
    auto* rotation = makeHRow(6);
    fieldGroup(rotation, QStringLiteral("ROT"), KeyframeProperty::rotation,
               {-360, 360, 1, 0, QStringLiteral("°"), 60}, [this](double v) { viewModel_.setRotation(v); });
    resetRotation_ = makePlainButton(QStringLiteral("Reset"), content);
    resetRotation_->setFont(inspectorFont(9, QFont::Normal));
    connect(resetRotation_, &QToolButton::clicked, this, [this] { viewModel_.resetRotation(); });
    rotation->addWidget(resetRotation_);
    rotation->addStretch(1);
    body->addLayout(rotation);
    body->addWidget(transformNotice_);

    group(QStringLiteral("ALIGNMENT"), 6);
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
    for (std::size_t i = 0; i < alignments.size(); ++i) {
        // Symbol only: named by its help text.
        auto* button = makePlainButton(QString(), content);
        button->setToolTip(compositor::helpText(alignments[i].alignment));
        button->setAccessibleName(button->toolTip());
        const auto alignment = alignments[i].alignment;
        connect(button, &QToolButton::clicked, this, [this, alignment] { viewModel_.alignSelection(alignment); });
        sizing_.push_back(button);
        alignButtons_[i] = button;
        alignSymbols_[i] = alignments[i].symbol;
        alignRow->addWidget(button);
    }
    alignRow->addStretch(1);
    body->addLayout(alignRow);

    group(QStringLiteral("CANVAS FIT & FILL"), 6);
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
        auto* button = makePlainButton(QString::fromUtf8(fitButtons[i].text), content);
        button->setFont(inspectorFont(10, QFont::DemiBold));
        button->setToolTip(QString::fromUtf8(fitButtons[i].help));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        if (i < 2)
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const auto action = fitButtons[i].action;
        connect(button, &QToolButton::clicked, this, [this, action] { (viewModel_.*action)(); });
        sizing_.push_back(button);
        fitButtons_.at(i) = button;
        fitSymbols_.at(i) = fitButtons[i].symbol;
        fitRow->addWidget(button);
    }
    body->addLayout(fitRow);

    group(QStringLiteral("ASPECT RATIO"), 4);
    auto* ratioRow = makeHRow(4);
    for (const auto ratio : compositor::kAllStandardAspectRatios) {
        auto* chip = makePlainButton(compositor::toString(ratio), content);
        chip->setFont(inspectorFont(9.5, QFont::Bold, true));
        chip->setToolTip(QStringLiteral("Apply %1 ratio").arg(compositor::toString(ratio)));
        chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(chip, &QToolButton::clicked, this, [this, ratio] { viewModel_.applyAspectRatio(ratio); });
        ratioRow->addWidget(chip);
    }
    body->addLayout(ratioRow);

    group(QStringLiteral("PIP PRESETS"), 6);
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
        auto* button = makePlainButton(QString::fromUtf8(presets[i].label), content);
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

    group(QStringLiteral("SCALING"), 0);
    scaling_ = new QButtonGroup(content);
    scaling_->setExclusive(true);
    auto* scalingRow = makeHRow(0);
    for (std::size_t i = 0; i < model::kAllLayerScalingModes.size(); ++i) {
        auto* segment = makePlainButton(model::title(model::kAllLayerScalingModes[i]), content);
        segment->setCheckable(true);
        segment->setFont(inspectorFont(10, QFont::Medium));
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        scaling_->addButton(segment, static_cast<int>(i));
        scalingRow->addWidget(segment);
    }
    connect(scaling_, &QButtonGroup::idClicked, this, [this](int id) {
        viewModel_.setScalingMode(model::kAllLayerScalingModes.at(static_cast<std::size_t>(id)));
    });
    body->addLayout(scalingRow);
    return content;
}

QWidget* ClipPropertiesView::buildEffects(QWidget* parent)
{
    auto* content = new QWidget(parent);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(14);
    auto caption = [&](const QString& text) {
        captions_.push_back(makeInspectorCaption(text, content));
        body->addWidget(captions_.back());
    };
    caption(QStringLiteral("OPACITY"));
    auto* opacityRow = makeHRow(6);
    opacity_ = new DoubleSlider(0, 1, 1.0 / kOpacitySteps, content);
    opacity_->setAccessibleName(QStringLiteral("Opacity"));
    keepOffShowKeys(opacity_);
    connect(opacity_, &DoubleSlider::valueEdited, this,
            [this](double v) { viewModel_.adjustLayerProperty(KeyframeProperty::opacity, v); });
    opacityText_ = new QLabel(content);
    opacityText_->setFont(inspectorFont(11, QFont::Normal, true));
    opacityText_->setFixedWidth(32);
    opacityText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    opacityRow->addWidget(opacity_, 1);
    opacityRow->addWidget(opacityText_);
    opacityRow->addWidget(makeKeyframeToggle(KeyframeProperty::opacity, content));
    body->addLayout(opacityRow);

    caption(QStringLiteral("BLEND MODE"));
    blend_ = new QButtonGroup(content);
    blend_->setExclusive(true);
    auto* blendRow = makeHRow(0);
    for (std::size_t i = 0; i < kBlendModeEntries.size(); ++i) {
        auto* segment = makePlainButton(QString::fromLatin1(kBlendModeEntries[i].label), content);
        segment->setCheckable(true);
        segment->setFont(inspectorFont(10, QFont::Medium));
        blend_->addButton(segment, static_cast<int>(i));
        blendRow->addWidget(segment);
    }
    blendRow->addStretch(1);
    connect(blend_, &QButtonGroup::idClicked, this,
            [this](int id) { viewModel_.setBlendMode(kBlendModeEntries.at(static_cast<std::size_t>(id)).mode); });
    body->addLayout(blendRow);

    caption(QStringLiteral("CHROMA KEY / GREEN SCREEN"));
    chromaSwitch_ = new SwitchButton(QStringLiteral("Enable Chroma Key"), content);
    chromaSwitch_->setTint(system_color::green());
    keepOffShowKeys(chromaSwitch_);
    connect(chromaSwitch_, &SwitchButton::clicked, this, [this](bool on) { viewModel_.setChromaKeyEnabled(on); });
    body->addWidget(chromaSwitch_);
    chromaPanel_ = new QWidget(content);
    auto* chroma = new QVBoxLayout(chromaPanel_);
    chroma->setContentsMargins(8, 8, 8, 8);
    chroma->setSpacing(8);
    auto* keyRow = makeHRow(6);
    keyGreen_ = makePlainButton(QStringLiteral("● Green"), chromaPanel_);
    keyBlue_ = makePlainButton(QStringLiteral("● Blue"), chromaPanel_);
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
        captions_.push_back(label);
        const auto& spec = chromaRows[i];
        auto* slider = new DoubleSlider(spec.minimum, spec.maximum, (spec.maximum - spec.minimum) / kOpacitySteps,
                                        chromaPanel_);
        slider->setAccessibleName(label->text());
        keepOffShowKeys(slider);
        const auto which = spec.slider;
        connect(slider, &DoubleSlider::valueEdited, this, [this, which](double v) { viewModel_.adjustChroma(which, v); });
        auto* value = new QLabel(chromaPanel_);
        value->setFixedWidth(32);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setFont(inspectorFont(10, QFont::Normal, true));
        captions_.push_back(value);
        chromaSliders_[i] = slider;
        chromaValues_[i] = value;
        row->addWidget(label);
        row->addWidget(slider, 1);
        row->addWidget(value);
        chroma->addLayout(row);
    }
    body->addWidget(chromaPanel_);

    caption(QStringLiteral("COLOR GRADING & REAL-TIME FX"));
    const std::array<QColor, 6> gradingTints{system_color::cyan(),   system_color::cyan(),   system_color::cyan(),
                                             system_color::purple(), system_color::orange(), system_color::blue()};
    for (std::size_t i = 0; i < kGradingRows.size(); ++i) {
        const GradingRow& spec = kGradingRows[i];
        auto* row = makeHRow(6);
        auto* label = new QLabel(QString::fromUtf8(spec.caption), content);
        label->setFixedWidth(70);
        label->setFont(inspectorFont(10, QFont::Medium));
        captions_.push_back(label);
        auto* slider = new DoubleSlider(spec.minimum, spec.maximum, (spec.maximum - spec.minimum) / spec.steps, content);
        slider->setAccessibleName(label->text());
        slider->setStyleSheet(QStringLiteral("QSlider::sub-page:horizontal { background: %1; }").arg(gradingTints[i].name()));
        keepOffShowKeys(slider);
        const auto control = spec.control;
        connect(slider, &DoubleSlider::valueEdited, this,
                [this, control](double v) { viewModel_.adjustGrading(control, v); });
        auto* value = new QLabel(content);
        value->setFixedWidth(44);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setFont(inspectorFont(10, QFont::Normal, true));
        captions_.push_back(value);
        gradingSliders_[i] = slider;
        gradingValues_[i] = value;
        row->addWidget(label);
        row->addWidget(slider, 1);
        row->addWidget(value);
        body->addLayout(row);
    }
    motionBlur_ = new SwitchButton(QStringLiteral("Motion Blur"), content);
    motionBlur_->setTint(system_color::cyan());
    motionBlur_->setToolTip(QStringLiteral(
        "Smooths fast animated movement (e.g. a layer sliding into frame) with directional motion blur based on "
        "keyframe velocity. On by default; costs nothing while the layer isn't moving."));
    keepOffShowKeys(motionBlur_);
    connect(motionBlur_, &SwitchButton::clicked, this, [this](bool on) { viewModel_.setMotionBlurEnabled(on); });
    body->addWidget(motionBlur_);
    auto* resetRowFX = makeHRow(0);
    resetRowFX->addStretch(1);
    resetFX_ = makePlainButton(QStringLiteral("↺ Reset All FX"), content);
    resetFX_->setFont(inspectorFont(9.5, QFont::Medium));
    connect(resetFX_, &QToolButton::clicked, this, [this] { viewModel_.resetAllFX(); });
    resetRowFX->addWidget(resetFX_);
    body->addLayout(resetRowFX);

    caption(QStringLiteral("SHAPE MASK & VIGNETTE"));
    using EffectSlider = ClipInspectorViewModel::EffectSlider;
    struct EffectRow {
        EffectSlider slider;
        const char* caption;
        double minimum;
        double maximum;
    };
    const auto effectRow = [&](QWidget* owner, QVBoxLayout* into, const EffectRow& spec) {
        auto* rowWidget = new QWidget(owner);
        auto* row = makeHRow(6);
        rowWidget->setLayout(row);
        auto* label = new QLabel(QString::fromUtf8(spec.caption), rowWidget);
        label->setFixedWidth(70);
        label->setFont(inspectorFont(10, QFont::Medium));
        captions_.push_back(label);
        auto* slider = new DoubleSlider(spec.minimum, spec.maximum, (spec.maximum - spec.minimum) / kOpacitySteps,
                                        rowWidget);
        slider->setAccessibleName(label->text());
        keepOffShowKeys(slider);
        const auto which = spec.slider;
        connect(slider, &DoubleSlider::valueEdited, this, [this, which](double v) { viewModel_.adjustEffect(which, v); });
        auto* value = new QLabel(rowWidget);
        value->setFixedWidth(44);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setFont(inspectorFont(10, QFont::Normal, true));
        captions_.push_back(value);
        effectSliders_.at(static_cast<std::size_t>(which)) = slider;
        effectValues_.at(static_cast<std::size_t>(which)) = value;
        row->addWidget(label);
        row->addWidget(slider, 1);
        row->addWidget(value);
        into->addWidget(rowWidget);
        return rowWidget;
    };
    maskSwitch_ = new SwitchButton(QStringLiteral("Enable Shape Mask"), content);
    maskSwitch_->setTint(system_color::cyan());
    keepOffShowKeys(maskSwitch_);
    connect(maskSwitch_, &SwitchButton::clicked, this, [this](bool on) { viewModel_.setMaskEnabled(on); });
    body->addWidget(maskSwitch_);
    maskPanel_ = new QWidget(content);
    auto* mask = new QVBoxLayout(maskPanel_);
    mask->setContentsMargins(8, 0, 0, 0);
    mask->setSpacing(7);
    maskShapes_ = new QButtonGroup(maskPanel_);
    maskShapes_->setExclusive(true);
    auto* shapeRow = makeHRow(0);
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
    effectRow(maskPanel_, mask, {EffectSlider::maskScaleX, "Width", 0.05, 1.0});
    effectRow(maskPanel_, mask, {EffectSlider::maskScaleY, "Height", 0.05, 1.0});
    effectRow(maskPanel_, mask, {EffectSlider::maskFeather, "Feather", 0.0, 100.0});
    maskCornerRow_ = effectRow(maskPanel_, mask, {EffectSlider::maskCornerRadius, "Corners", 0.0, 200.0});
    maskInvert_ = new SwitchButton(QStringLiteral("Invert Mask"), maskPanel_);
    maskInvert_->setTint(system_color::cyan());
    keepOffShowKeys(maskInvert_);
    connect(maskInvert_, &SwitchButton::clicked, this, [this](bool on) { viewModel_.setMaskInverted(on); });
    mask->addWidget(maskInvert_);
    body->addWidget(maskPanel_);
    vignetteSwitch_ = new SwitchButton(QStringLiteral("Enable Vignette"), content);
    vignetteSwitch_->setTint(system_color::cyan());
    keepOffShowKeys(vignetteSwitch_);
    connect(vignetteSwitch_, &SwitchButton::clicked, this, [this](bool on) { viewModel_.setVignetteEnabled(on); });
    body->addWidget(vignetteSwitch_);
    auto* vignetteBox = new QVBoxLayout;
    vignetteBox->setContentsMargins(8, 0, 0, 0);
    vignetteRow_ = effectRow(content, vignetteBox, {EffectSlider::vignetteIntensity, "Intensity", 0.0, 2.0});
    body->addLayout(vignetteBox);

    caption(QStringLiteral("PROJECTION WARP MESH"));
    warpSwitch_ = new SwitchButton(QStringLiteral("Enable Warp Mesh"), content);
    warpSwitch_->setTint(system_color::cyan());
    keepOffShowKeys(warpSwitch_);
    connect(warpSwitch_, &SwitchButton::clicked, this, [this](bool on) { viewModel_.setWarpEnabled(on); });
    body->addWidget(warpSwitch_);
    warpBody_ = new QWidget(content);
    auto* warp = new QVBoxLayout(warpBody_);
    warp->setContentsMargins(0, 0, 0, 0);
    warp->setSpacing(8);
    auto* densityRow = makeHRow(8);
    auto* densityCaption = new QLabel(QStringLiteral("Grid Density:"), warpBody_);
    densityCaption->setFont(inspectorFont(10, QFont::Medium));
    captions_.push_back(densityCaption);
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
        viewModel_.chooseWarpDensity(kWarpDensityChoices.at(static_cast<std::size_t>(id)).count);
        applyState();  // the checked segment follows the stored grid, not the click
    });
    warp->addLayout(densityRow);
    warpEditor_ = new WarpMeshMiniEditorView(
        [this](qint64 column, qint64 row, QPointF point) { viewModel_.updateWarpPoint(column, row, point); }, warpBody_);
    warp->addWidget(warpEditor_);
    auto* resetRow = makeHRow(0);
    resetRow->addStretch(1);
    warpReset_ = makePlainButton(QStringLiteral("↺ Reset Grid"), warpBody_);
    warpReset_->setFont(inspectorFont(9.5, QFont::Medium));
    connect(warpReset_, &QToolButton::clicked, this, [this] { viewModel_.resetWarpGrid(); });
    resetRow->addWidget(warpReset_);
    warp->addLayout(resetRow);
    body->addWidget(warpBody_);
    return content;
}

QWidget* ClipPropertiesView::buildAudio(QWidget* parent)
{
    auto* content = new QWidget(parent);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(14);
    auto* levels = new QVBoxLayout;
    levels->setSpacing(6);
    captions_.push_back(makeInspectorCaption(QStringLiteral("AUDIO"), content));
    levels->addWidget(captions_.back());
    auto* volumeRow = makeHRow(6);
    speaker_ = new QLabel(content);
    speaker_->setFixedSize(14, 14);
    speaker_->setAlignment(Qt::AlignCenter);
    volume_ = new DoubleSlider(0, 1, 1.0 / kOpacitySteps, content);
    volume_->setAccessibleName(QStringLiteral("Volume"));
    keepOffShowKeys(volume_);
    connect(volume_, &DoubleSlider::valueEdited, this,
            [this](double v) { viewModel_.adjustLayerProperty(KeyframeProperty::volume, v); });
    volumeText_ = new QLabel(content);
    volumeText_->setFont(inspectorFont(10, QFont::Normal, true));
    volumeText_->setFixedWidth(34);
    volumeText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    volumeRow->addWidget(speaker_);
    volumeRow->addWidget(volume_, 1);
    volumeRow->addWidget(volumeText_);
    volumeRow->addWidget(makeKeyframeToggle(KeyframeProperty::volume, content));
    levels->addLayout(volumeRow);
    mute_ = new SwitchButton(QStringLiteral("Mute Audio"), content);
    mute_->setTint(system_color::orange());
    keepOffShowKeys(mute_);
    connect(mute_, &SwitchButton::clicked, this, [this](bool on) { viewModel_.setAudioMuted(on); });
    levels->addWidget(mute_);
    body->addLayout(levels);
    captions_.push_back(makeInspectorCaption(QStringLiteral("16-CHANNEL AUDIO MATRIX ROUTING"), content));
    body->addWidget(captions_.back());
    matrix_ = new AudioMatrixInspectorView(
        [this](qint64 input, qint64 output) { viewModel_.toggleAudioCrosspoint(input, output); },
        [this](model::AudioMatrixPreset preset) { viewModel_.applyAudioMatrixPreset(preset); }, content);
    body->addWidget(matrix_);
    return content;
}

QWidget* ClipPropertiesView::buildAnimation(QWidget* parent)
{
    auto* content = new QWidget(parent);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(4);
    captions_.push_back(makeInspectorCaption(QStringLiteral("KEYFRAMES & EASING"), content));
    body->addWidget(captions_.back());
    auto* header = makeHRow(4);
    keyframes_ = new QLabel(content);
    keyframes_->setFont(inspectorFont(10, QFont::Bold, true));
    header->addWidget(keyframes_);
    header->addStretch(1);
    auto* previous = makePlainButton(QStringLiteral("‹"), content);
    previous->setToolTip(QStringLiteral("Jump to Previous Keyframe"));
    connect(previous, &QToolButton::clicked, this, [this] { viewModel_.jumpToPreviousKeyframe(); });
    auto* diamond = new QLabel(content);
    diamond->setPixmap(SymbolIcon(Symbol::diamondFill).pixmap(system_color::cyan(), 10, devicePixelRatioF()));
    auto* next = makePlainButton(QStringLiteral("›"), content);
    next->setToolTip(QStringLiteral("Jump to Next Keyframe"));
    connect(next, &QToolButton::clicked, this, [this] { viewModel_.jumpToNextKeyframe(); });
    header->addWidget(previous);
    header->addWidget(diamond);
    header->addWidget(next);
    body->addLayout(header);

    auto* curve = makeHRow(6);
    auto* caption = new QLabel(QStringLiteral("Curve:"), content);
    caption->setFont(inspectorFont(10, QFont::Medium));
    captions_.push_back(caption);
    curve->addWidget(caption);
    easing_ = makePlainButton(QString(), content);
    easing_->setFont(inspectorFont(9.5, QFont::Medium));
    easing_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(easing_);
    for (const auto easing : model::kAllKeyframeEasings) {
        menu->addAction(model::displayName(easing), this, [this, easing] { viewModel_.chooseEasing(easing); });
    }
    easing_->setMenu(menu);
    curve->addWidget(easing_);
    curve->addStretch(1);
    auto* clear = makePlainButton(QStringLiteral("Clear All"), content);
    clear->setFont(inspectorFont(9.5, QFont::DemiBold));
    connect(clear, &QToolButton::clicked, this, [this] { viewModel_.clearAllKeyframes(); });
    curve->addWidget(clear);
    body->addLayout(curve);
    keyframeButtons_ = {previous, next, clear};
    setLabelColor(keyframes_, system_color::cyan());
    setLabelColor(easing_, system_color::cyan());
    setLabelColor(clear, withAlpha(system_color::red(), 0.8));
    return content;
}

QToolButton* ClipPropertiesView::sectionHeader(Section section) const
{
    return sections_.at(static_cast<std::size_t>(section))->header();
}

QWidget* ClipPropertiesView::sectionContent(Section section) const
{
    return sections_.at(static_cast<std::size_t>(section))->content();
}

bool ClipPropertiesView::isSectionShown(Section section) const
{
    return !sections_.at(static_cast<std::size_t>(section))->isHidden();
}

QWidget* ClipPropertiesView::divider(Section section) const
{
    return dividers_.at(static_cast<std::size_t>(section));
}

QToolButton* ClipPropertiesView::keyframeToggle(KeyframeProperty property) const
{
    return toggles_.at(propertyIndex(property));
}

ScrubbableNumberField* ClipPropertiesView::transformField(KeyframeProperty property) const
{
    if (property == KeyframeProperty::opacity || property == KeyframeProperty::volume)
        return nullptr;
    return transform_.at(propertyIndex(property) - 1);
}

QToolButton* ClipPropertiesView::keyframeButton(const QString& name) const
{
    for (auto* button : keyframeButtons_) {
        if (button->toolTip() == name || button->text() == name)
            return button;
    }
    return nullptr;
}

QToolButton* ClipPropertiesView::sizingButton(const QString& text) const
{
    for (auto* button : sizing_) {
        if (button->text() == text || (button->text().isEmpty() && button->toolTip() == text))
            return button;
    }
    return nullptr;
}

void ClipPropertiesView::refuseInput(QLabel* notice, ScrubbableNumberField* field, const QString& caption,
                                     const QString& typed)
{
    notice->setText(refusedInputText(caption, typed));
    notice->setAccessibleDescription(notice->text());
    notice->show();
    field->editor()->selectAll();
}

void ClipPropertiesView::scheduleRefresh()
{
    refreshSoon_.request();
}

void ClipPropertiesView::refresh()
{
    state_ = viewModel_.refresh();
    applyState();
}

void ClipPropertiesView::applyState()
{
    const ClipInspectorState& s = state_;
    empty_->setVisible(!s.hasClip);
    column_->findChild<QWidget*>(QStringLiteral("clipHeader"))->setVisible(s.hasClip);
    const std::array<bool, 6> shown{s.hasClip, s.hasClip, s.hasClip, s.hasClip, s.hasClip && s.showsAudio,
                                    s.hasClip && s.showsAnimation};
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        if (sections_[i]->isHidden() == shown[i])
            sections_[i]->setVisible(shown[i]);
        if (dividers_[i]->isHidden() == shown[i])
            dividers_[i]->setVisible(shown[i]);
    }
    applyColors();
    if (!s.hasClip)
        return;

    if (!title_->hasFocus() && title_->text() != s.title) {
        const QSignalBlocker blocker(title_);
        title_->setText(s.title);
    }
    titleLock_->setVisible(s.isLocked);
    for (std::size_t i = 0; i < swatches_.size(); ++i)
        static_cast<ColorSwatch*>(swatches_[i])->setRing(kSwatchColors[i] == s.color, toQColor(viewModel_.model()->dividerColor()));
    lock_->setText(s.isLocked ? QStringLiteral("Locked") : QStringLiteral("Lock"));
    setToolTipIfDifferent(lock_, s.isLocked ? QStringLiteral("Unlock Clip") : QStringLiteral("Lock Clip"));
    setAccessibleNameIfDifferent(lock_, lock_->toolTip());

    if (viewModel_.shownLayer())
        applySource(*viewModel_.shownLayer());
    setTextIfDifferent(track_, s.trackName);
    timelineIn_->setValue(s.timelineIn);
    timelineOut_->setValue(s.timelineOut);
    fadeIn_->setValue(s.fadeIn);
    fadeOut_->setValue(s.fadeOut);
    {
        const QSignalBlocker blocker(loop_);
        loop_->setChecked(s.isLooping);
    }
    if (!opacity_->isDragging() && std::isfinite(s.opacity))
        opacity_->setDoubleValue(s.opacity);
    setTextIfDifferent(opacityText_, s.opacityText);
    setAccessibleDescriptionIfDifferent(opacity_, s.opacityText);
    for (std::size_t i = 0; i < kBlendModeEntries.size(); ++i) {
        auto* segment = blend_->button(static_cast<int>(i));
        const QSignalBlocker blocker(segment);
        segment->setChecked(kBlendModeEntries[i].mode == s.blendMode);
    }

    setTextIfDifferent(nativeSize_, s.nativeSizeText);
    setTextIfDifferent(canvasPixels_, s.canvasPixelsText);
    for (std::size_t i = 0; i < model::kAllLayerScalingModes.size(); ++i) {
        auto* segment = scaling_->button(static_cast<int>(i));
        const QSignalBlocker blocker(segment);
        segment->setChecked(model::kAllLayerScalingModes[i] == s.scalingMode);
    }
    if (s.layerID != noticeLayerID_) {
        noticeLayerID_ = s.layerID;
        timingNotice_->hide();
        transformNotice_->hide();
    }
    for (const auto property : {KeyframeProperty::positionX, KeyframeProperty::positionY, KeyframeProperty::scaleX,
                                KeyframeProperty::scaleY}) {
        if (const auto range = transformFieldRange(property, s.canvasWidth, s.canvasHeight))
            transformField(property)->setRange(range->lower, range->upper);
    }
    const std::array<double, 5> transformValues{s.x, s.y, s.width, s.height, s.rotation};
    for (std::size_t i = 0; i < transform_.size() - 1; ++i) {
        if (std::isfinite(transformValues[i]))
            transform_[i]->setValue(transformValues[i]);
    }
    setToolTipIfDifferent(scalingLink_, viewModel_.isProportionalScalingLocked
                                            ? QStringLiteral("Proportional Aspect Ratio Scaling: Locked")
                                            : QStringLiteral("Proportional Aspect Ratio Scaling: Unlocked"));
    setAccessibleNameIfDifferent(scalingLink_, scalingLink_->toolTip());
    {
        // Linked: cyan on a cyan tint; unlinked: the dimmed link with a plus on the panel colour.
        const bool linked = viewModel_.isProportionalScalingLocked;
        const model::AppTheme theme = theme_ ? theme_() : model::AppTheme::darkMode;
        const QColor ink = linked ? system_color::cyan() : withAlpha(toQColor(model::secondaryTextColor(theme)), 0.5);
        const QColor back = linked ? withAlpha(system_color::cyan(), 0.12) : toQColor(model::panelColor(theme));
        const QString look = QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: 3px;"
                                            " padding: 0px; }")
                                 .arg(ink.name(QColor::HexArgb), back.name(QColor::HexArgb));
        if (scalingLink_->styleSheet() != look) {
            scalingLink_->setStyleSheet(look);
            QPixmap symbol = SymbolIcon(Symbol::link).pixmap(ink, 12, devicePixelRatioF());
            if (!linked) {
                // The plus badge of the unlinked state, bottom right.
                QPainter badge(&symbol);
                badge.setRenderHint(QPainter::Antialiasing);
                badge.setPen(QPen(ink, 1.4));
                badge.drawLine(QPointF(8.5, 10.5), QPointF(11.5, 10.5));
                badge.drawLine(QPointF(10, 9), QPointF(10, 12));
            }
            scalingLink_->setIcon(QIcon(symbol));
            scalingLink_->setIconSize(QSize(12, 12));
        }
    }
    resetRotation_->setEnabled(s.canResetRotation);
    setLabelColor(resetRotation_, s.canResetRotation ? system_color::cyan()
                                                     : withAlpha(toQColor(model::secondaryTextColor(
                                                                     theme_ ? theme_() : model::AppTheme::darkMode)),
                                                                 0.4));
    for (const auto property : model::kAllKeyframeProperties) {
        auto* toggle = toggles_.at(propertyIndex(property));
        const auto& t = s.toggles.at(propertyIndex(property));
        setToolTipIfDifferent(toggle, t.helpText);
        setAccessibleNameIfDifferent(toggle, t.helpText);
        const QColor cyan = system_color::cyan();
        const QColor secondary = toQColor(model::secondaryTextColor(theme_ ? theme_() : model::AppTheme::darkMode));
        const QColor colour = t.onKeyframe ? cyan : t.hasKeyframes ? withAlpha(cyan, 0.8) : withAlpha(secondary, 0.35);
        setLabelColor(toggle, colour);
        const Symbol symbol = t.onKeyframe ? Symbol::diamondFill : Symbol::diamond;
        QString look = QString::number(static_cast<int>(symbol)) + colour.name(QColor::HexArgb);
        if (toggleLooks_.at(propertyIndex(property)) != look) {
            toggle->setIcon(SymbolIcon(symbol).icon(colour, 10));
            toggleLooks_.at(propertyIndex(property)) = std::move(look);
        }
    }

    {
        const QSignalBlocker blocker(chromaSwitch_);
        chromaSwitch_->setChecked(s.chromaKeyEnabled);
        const QSignalBlocker green(keyGreen_);
        const QSignalBlocker blue(keyBlue_);
        keyGreen_->setChecked(s.keyIsGreen);
        keyBlue_->setChecked(s.keyIsBlue);  // a custom key selects neither
    }
    if (chromaPanel_->isHidden() == s.chromaKeyEnabled)
        chromaPanel_->setVisible(s.chromaKeyEnabled);
    const std::array<double, 3> chromaValues{s.chromaTolerance, s.chromaSoftness, s.spillSuppression};
    for (std::size_t i = 0; i < chromaValues.size(); ++i) {
        if (!chromaSliders_[i]->isDragging() && std::isfinite(chromaValues[i]))
            chromaSliders_[i]->setDoubleValue(chromaValues[i]);  // pinned when stored outside the range
        setTextIfDifferent(chromaValues_[i], percentText(chromaValues[i]));
        setAccessibleDescriptionIfDifferent(chromaSliders_[i], chromaValues_[i]->text());
    }
    for (std::size_t i = 0; i < kGradingRows.size(); ++i) {
        if (!gradingSliders_[i]->isDragging() && std::isfinite(s.grading[i]))
            gradingSliders_[i]->setDoubleValue(s.grading[i]);
        setTextIfDifferent(gradingValues_[i], gradingValueText(kGradingRows[i].control, s.grading[i]));
        setAccessibleDescriptionIfDifferent(gradingSliders_[i], gradingValues_[i]->text());
    }
    {
        const QSignalBlocker motion(motionBlur_);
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
    const bool rounded = s.fx.maskShape == model::MaskShape::roundedRectangle;
    if (maskCornerRow_->isHidden() == rounded)
        maskCornerRow_->setVisible(rounded);
    if (vignetteRow_->isHidden() == s.fx.isVignetteEnabled)
        vignetteRow_->setVisible(s.fx.isVignetteEnabled);
    using EffectSlider = ClipInspectorViewModel::EffectSlider;
    const std::array<std::pair<double, QString>, 5> effects{{
        {s.fx.maskFeather, pixelsText(s.fx.maskFeather)},
        {s.fx.maskCornerRadius, pixelsText(s.fx.maskCornerRadius)},
        {s.fx.maskScaleX, percentText(s.fx.maskScaleX)},
        {s.fx.maskScaleY, percentText(s.fx.maskScaleY)},
        {s.fx.vignetteIntensity, std::isfinite(s.fx.vignetteIntensity)
                                     ? QString::number(s.fx.vignetteIntensity, 'f', 2)
                                     : QStringLiteral("--")},
    }};
    static_assert(static_cast<std::size_t>(EffectSlider::vignetteIntensity) == 4);
    for (std::size_t i = 0; i < effects.size(); ++i) {
        if (!effectSliders_[i]->isDragging() && std::isfinite(effects[i].first))
            effectSliders_[i]->setDoubleValue(effects[i].first);  // pinned when stored outside the range
        setTextIfDifferent(effectValues_[i], effects[i].second);
        setAccessibleDescriptionIfDifferent(effectSliders_[i], effects[i].second);
    }
    if (resetFX_->isHidden() == s.hasActiveEffects)
        resetFX_->setVisible(s.hasActiveEffects);
    {
        const QSignalBlocker blocker(warpSwitch_);
        warpSwitch_->setChecked(s.warpEnabled);
    }
    if (warpBody_->isHidden() == s.warpEnabled)
        warpBody_->setVisible(s.warpEnabled);
    for (std::size_t i = 0; i < kWarpDensityChoices.size(); ++i) {
        auto* segment = warpDensity_->button(static_cast<int>(i));
        const QSignalBlocker blocker(segment);
        segment->setChecked(s.warpDensity == QString::fromLatin1(kWarpDensityChoices[i].text));
    }
    warpEditor_->setMesh(s.warpMesh);

    if (s.showsAudio) {
        if (!volume_->isDragging() && std::isfinite(s.volume))
            volume_->setDoubleValue(s.volume);
        setTextIfDifferent(volumeText_, percentText(s.volume));
        setAccessibleDescriptionIfDifferent(volume_, volumeText_->text());
        volume_->setEnabled(!s.isAudioMuted);
        const QSignalBlocker blocker(mute_);
        mute_->setChecked(s.isAudioMuted);
        matrix_->setMatrix(viewModel_.shownLayer()->audioMatrix);
    }
    if (s.showsAnimation) {
        setTextIfDifferent(keyframes_, QStringLiteral("%1 keyframes").arg(s.keyframeCount));
        easing_->setText(model::displayName(s.currentEasing));
    }
}

void ClipPropertiesView::applyColors()
{
    const model::AppTheme theme = theme_ ? theme_() : model::AppTheme::darkMode;
    const auto* model = viewModel_.model();
    const QColor primary = model ? toQColor(model->primaryTextColor()) : QColor(Qt::white);
    const QColor divider = model ? toQColor(model->dividerColor()) : QColor(Qt::gray);
    const QColor secondary = toQColor(model::secondaryTextColor(theme));
    const QColor panel = toQColor(model::panelColor(theme));
    const QColor surface = toQColor(model::surfaceColor(theme));
    const bool locked = state_.isLocked;
    const bool muted = state_.isAudioMuted;
    const QString key = QStringList{primary.name(), divider.name(QColor::HexArgb), secondary.name(), panel.name(),
                                    surface.name(), locked ? QStringLiteral("L") : QStringLiteral("U"),
                                    muted ? QStringLiteral("M") : QStringLiteral("A")}
                            .join(u',');
    if (key == appliedColors_)
        return;
    appliedColors_ = key;
    QPalette background = column_->palette();
    background.setColor(QPalette::Window, surface);
    column_->setPalette(background);
    for (auto* line : dividers_) {
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, divider);
        line->setPalette(palette);
    }
    for (auto* caption : captions_)
        setLabelColor(caption, secondary);
    for (auto* section : sections_)
        section->setColors(primary, secondary);
    setLabelColor(empty_, secondary);
    setLabelColor(track_, primary);
    setLabelColor(source_, primary);
    setLabelColor(loop_, primary);
    loop_->setLabelColor(primary);
    warpSwitch_->setLabelColor(primary);
    chromaSwitch_->setLabelColor(primary);
    mute_->setLabelColor(primary);
    motionBlur_->setLabelColor(primary);
    maskSwitch_->setLabelColor(primary);
    maskInvert_->setLabelColor(primary);
    vignetteSwitch_->setLabelColor(primary);
    setLabelColor(volumeText_, secondary);
    speaker_->setPixmap(SymbolIcon(muted ? Symbol::speakerSlash : Symbol::speakerWave)
                            .pixmap(muted ? system_color::orange() : secondary, 10, devicePixelRatioF()));
    speaker_->setAccessibleName(muted ? QStringLiteral("Muted") : QStringLiteral("Audible"));
    setLabelColor(opacityText_, secondary);
    titleLock_->setPixmap(SymbolIcon(Symbol::lock).pixmap(system_color::red(), 14, devicePixelRatioF()));
    const QColor lockText = locked ? system_color::red() : secondary;
    const QColor lockBack = locked ? withAlpha(system_color::red(), 0.15) : panel;
    lock_->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: 4px;"
                                        " padding: 3px 7px; }")
                             .arg(lockText.name(QColor::HexArgb), lockBack.name(QColor::HexArgb)));
    lock_->setIcon(SymbolIcon(locked ? Symbol::lock : Symbol::lockOpen).icon(lockText, 12));
    lock_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setLabelColor(warpReset_, system_color::orange());
    sizeReadout_->setStyleSheet(
        QStringLiteral("QFrame#sizeReadout { background: %1; border-radius: 5px; }").arg(panel.name(QColor::HexArgb)));
    setLabelColor(nativeSize_, primary);
    setLabelColor(canvasPixels_, system_color::cyan());
    for (auto* button : boxedButtons_) {
        button->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: 4px;"
                                             " padding: 4px 6px; }")
                                  .arg(primary.name(QColor::HexArgb), panel.name(QColor::HexArgb)));
    }
    boxedButtons_.back()->setIcon(SymbolIcon(Symbol::target).icon(primary, 12));
    for (std::size_t i = 0; i < alignButtons_.size(); ++i)
        alignButtons_[i]->setIcon(SymbolIcon(alignSymbols_[i]).icon(primary, 12));
    for (std::size_t i = 0; i < fitButtons_.size(); ++i) {
        const bool highlighted = i == 0;
        const QColor text = highlighted ? system_color::cyan() : primary;
        const QColor back = highlighted ? withAlpha(system_color::cyan(), 0.18) : withAlpha(Qt::white, 0.08);
        const QColor outline = highlighted ? withAlpha(system_color::cyan(), 0.5) : withAlpha(system_color::grey(), 0.3);
        fitButtons_[i]->setStyleSheet(
            QStringLiteral("QToolButton { color: %1; background: %2; border: 1px solid %3; border-radius: 4px;"
                           " padding: 4px %4px; }")
                .arg(text.name(QColor::HexArgb), back.name(QColor::HexArgb), outline.name(QColor::HexArgb),
                     QString::number(i == 2 ? 8 : 4)));
        fitButtons_[i]->setIcon(SymbolIcon(fitSymbols_[i]).icon(text, 12));
    }
    setLabelColor(resetFX_, system_color::orange());
}

}  // namespace tv::ui
