// The clip inspector: the header and the collapsible sections, made once
// and set in place on each refresh.

#include "ui/compositor/inspector/ClipPropertiesView.h"

#include "compositor/StageCompositorViewModel.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/CompositorViewState.h"
#include "ui/compositor/inspector/ClipAnimationSection.h"
#include "ui/compositor/inspector/ClipAudioSection.h"
#include "ui/compositor/inspector/ClipEffectsSection.h"
#include "ui/compositor/inspector/ClipHeaderSection.h"
#include "ui/compositor/inspector/ClipInspectorRules.h"
#include "ui/compositor/inspector/ClipSourceSection.h"
#include "ui/compositor/inspector/ClipTimingSection.h"
#include "ui/compositor/inspector/ClipTransformSection.h"
#include "ui/monitors/MonitorStyle.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tv::ui {

namespace {

// Duration in milliseconds of one chevron turn between closed and open; setExpanded uses it only
// when monitor_style reports animations enabled.
constexpr int kChevronTurnMs = 150;

// The turning chevron of a section header: 0° closed, 90° open.
class SectionChevron final : public QWidget {
public:
    // Paints a small open arrow and handles no input itself; its angle is set from outside, either
    // at once or step by step by an animation.
    explicit SectionChevron(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(12, 12);
        // Mouse events pass through to the header button underneath, so a click on the arrow still
        // toggles the section.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setAngle(double degrees)
    {
        // The angle is stored as given and paintEvent rotates by it unchanged; update() only
        // schedules a repaint.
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
    // Draws around the widget's centre: with the 12×12 size the origin moves to (6, 6), then the
    // painter turns by angle_ degrees. The tip (2, 0) points right at 0° and, because Qt's y axis
    // grows downward, points down at 90°.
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
    // Starts at 90°, the open pose, to agree with FoldSection's expanded_ default of true, so a
    // new section shows an open chevron with no animation.
    double angle_ = 90;
    QColor color_ = Qt::gray;
};

}  // namespace

// A collapsible section: a flat header row (icon, title, chevron) over its
// content, shown while the flag is set.
class ClipPropertiesView::FoldSection final : public QWidget {
public:
    // Puts a header button over the given content; adding content to this section's layout
    // reparents it to this section. Each click on the header flips expanded_ through setExpanded.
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
        // The row layout is installed on the button itself, so the title and chevron are painted
        // inside the clickable area.
        auto* row = new QHBoxLayout(header_);
        row->setContentsMargins(0, 2, 0, 2);
        row->setSpacing(6);
        title_ = new QLabel(title, header_);
        title_->setFont(inspectorFont(11, QFont::Black, true));
        // As with the chevron, clicks on the title fall through to the header button.
        title_->setAttribute(Qt::WA_TransparentForMouseEvents);
        chevron_ = new SectionChevron(header_);
        row->addWidget(title_);
        row->addStretch(1);
        row->addWidget(chevron_);
        // Leaves room for the row's 2-pixel top and bottom margins: a title hinting 14 pixels tall
        // gives a header at least 18 pixels tall.
        header_->setMinimumHeight(title_->sizeHint().height() + 4);
        layout->addWidget(header_);
        // This 12-pixel gap is a spacer item, so it stays in the layout while the content is
        // hidden.
        layout->addSpacing(12);
        layout->addWidget(content_);
        connect(header_, &QToolButton::clicked, this, [this] { setExpanded(!expanded_); });
    }
    // The content is shown or hidden at once; only the chevron is animated. Calling with the
    // current value still sets visibility and starts a turn to the same angle.
    void setExpanded(bool expanded)
    {
        expanded_ = expanded;
        content_->setVisible(expanded);
        const double target = expanded ? 90.0 : 0.0;
        // With animations off, the chevron jumps straight to its final angle.
        if (!monitor_style::animationsEnabled()) {
            chevron_->setAngle(target);
            return;
        }
        auto* turn = new QVariantAnimation(this);
        turn->setDuration(kChevronTurnMs);
        turn->setEasingCurve(QEasingCurve::InOutQuad);
        // Starting from the chevron's present angle means a click in the middle of a turn goes
        // back from where the arrow is, for example from 40° down to 0°, without a jump.
        turn->setStartValue(chevron_->angle());
        turn->setEndValue(target);
        // The connection's context is the chevron, so its updates stop if the chevron is
        // destroyed; the lambda copies the chevron pointer instead of capturing this.
        connect(turn, &QVariantAnimation::valueChanged, chevron_,
                [chevron = chevron_](const QVariant& value) { chevron->setAngle(value.toDouble()); });
        // DeleteWhenStopped frees each animation once it ends, so repeated clicks leave no
        // finished animations behind.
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

// view may be null: the view model then gets a null editor, no model signals are connected, and
// applyColors falls back to fixed colours.
ClipPropertiesView::ClipPropertiesView(CompositorViewState* view, ThemeSource theme, QWidget* parent)
    : QWidget(parent), view_(view), viewModel_(view ? &view->editor() : nullptr), theme_(std::move(theme))
{
    // The widgets must exist before the first refresh, because applyState touches every one of
    // them.
    build();
    if (compositor::StageCompositorViewModel* model = viewModel_.model()) {
        using M = compositor::StageCompositorViewModel;
        // Each listed model signal only asks refreshSoon_ for a refresh; the model is read later,
        // in refresh.
        for (auto signal : {&M::objectWillChange, &M::timelineChanged, &M::selectedLayerIDChanged, &M::scrubTimeChanged,
                            &M::selectedKeyframeIDChanged, &M::unfoldedCurvesChanged}) {
            connect(model, signal, this, &ClipPropertiesView::scheduleRefresh);
        }
    }
    // The first state is applied at once, so the inspector is correct before any model signal
    // arrives.
    refresh();
}

ClipPropertiesView::~ClipPropertiesView() = default;

// Builds the whole widget tree once: a scroll area over a padded column holding the empty-state
// label, the clip header, and a divider plus fold section for each entry of the section table.
// Later, applyState only shows, hides and sets these widgets.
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
    // Auto-fill lets applyColors paint the column's background through the Window role of its
    // palette.
    column_->setAutoFillBackground(true);
    scroll_->setWidget(column_);
    auto* stack = new QVBoxLayout(column_);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(0);

    empty_ = new QLabel(QStringLiteral("No Clip Selected"), column_);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setFont(inspectorFont(11, QFont::Medium));
    stack->addWidget(empty_);
    header_ = new ClipHeaderSection(viewModel_, view_, column_);
    stack->addWidget(header_);

    // Made in this order, the source last, as the keyboard focus moves through them.
    const auto reapply = [this] { applyState(); };
    timing_ = new ClipTimingSection(viewModel_, column_);
    transform_ = new ClipTransformSection(viewModel_, theme_, reapply, column_);
    effects_ = new ClipEffectsSection(viewModel_, theme_, reapply, column_);
    audio_ = new ClipAudioSection(viewModel_, theme_, column_);
    animation_ = new ClipAnimationSection(viewModel_, column_);
    // The order of this table must match the Section enum (media, timing, transform, fx, audio,
    // animation), because the accessors index sections_ and dividers_ by the enum's value.
    const std::array<std::pair<const char*, QWidget*>, 6> sections{{
        {"MEDIA & SOURCE", nullptr},
        {"TIMING", timing_},
        {"TRANSFORM & LAYOUT", transform_},
        {"VISUAL FX", effects_},
        {"AUDIO", audio_},
        {"ANIMATION", animation_},
    }};
    for (const auto& [title, built] : sections) {
        // A null entry marks the media row: the source section is made here, inside the loop, and
        // is also stored in source_, so it exists by the time parts_ is filled.
        QWidget* content = built ? built : (source_ = new ClipSourceSection(viewModel_, column_));
        // One divider is made for every section, the first included, and pushed in the same order,
        // so dividers_[i] sits directly above sections_[i].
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
    // applyState and applyColors walk the parts in this order, which puts effects before transform
    // even though transform comes first on screen.
    parts_ = {header_, source_, timing_, effects_, transform_, audio_, animation_};
}

QToolButton* ClipPropertiesView::sectionHeader(Section section) const
{
    // at() throws std::out_of_range for an index past the six built sections instead of reading
    // past the vector.
    return sections_.at(static_cast<std::size_t>(section))->header();
}

QWidget* ClipPropertiesView::sectionContent(Section section) const
{
    return sections_.at(static_cast<std::size_t>(section))->content();
}

bool ClipPropertiesView::isSectionShown(Section section) const
{
    // Reads the section's own hidden flag as applyState set it; a section folded shut still counts
    // as shown.
    return !sections_.at(static_cast<std::size_t>(section))->isHidden();
}

QWidget* ClipPropertiesView::divider(Section section) const { return dividers_.at(static_cast<std::size_t>(section)); }

void ClipPropertiesView::setDeviceSources(devices::VideoCaptureDeviceDiscovery* capture,
                                          devices::SyphonServerDiscovery* frameShare)
{
    // The source section takes the lists, then refresh runs because these sources are read only
    // during a refresh.
    source_->setDeviceSources(capture, frameShare);
    refresh();
}

void ClipPropertiesView::scheduleRefresh()
{
    // Only marks a refresh as wanted; refreshSoon_, built with a callback to refresh, carries it
    // out later.
    refreshSoon_.request();
}

void ClipPropertiesView::refresh()
{
    // The view model returns a plain state snapshot; it is kept so that the reapply callbacks and
    // shownState use it without asking the model again.
    state_ = viewModel_.refresh();
    applyState();
}

// Pushes state_ into the widgets in a fixed order: visibility of the empty label and header, then
// of the sections and dividers, then colours, then each part's apply. Colours come before the
// early return, so the "No Clip Selected" label is tinted even with no clip.
void ClipPropertiesView::applyState()
{
    const ClipInspectorState& s = state_;
    empty_->setVisible(!s.hasClip);
    header_->setVisible(s.hasClip);
    // This array lines up with sections_ by index: the first four follow hasClip alone, audio also
    // needs showsAudio, and animation needs showsAnimation. With hasClip true and showsAudio
    // false, only the audio section and its divider are hidden.
    const std::array<bool, 6> shown{
        s.hasClip, s.hasClip, s.hasClip, s.hasClip, s.hasClip && s.showsAudio, s.hasClip && s.showsAnimation};
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        // setVisible is called only when the hidden flag disagrees with the wanted state, so
        // widgets already in the right state get no call.
        if (sections_[i]->isHidden() == shown[i])
            sections_[i]->setVisible(shown[i]);
        if (dividers_[i]->isHidden() == shown[i])
            dividers_[i]->setVisible(shown[i]);
    }
    applyColors();
    // Without a clip the parts keep the values they last held, but their sections and the header
    // are hidden.
    if (!s.hasClip)
        return;
    // Parts are set even when their section is folded, so a folded section is current as soon as
    // it is opened.
    for (ClipSection* part : parts_)
        part->apply(s);
}

void ClipPropertiesView::applyColors()
{
    // An empty theme source falls back to dark mode; with no view, primary text is white and
    // dividers are gray.
    const model::AppTheme theme = theme_ ? theme_() : model::AppTheme::darkMode;
    ClipSectionColors colors;
    colors.primary = view_ ? toQColor(view_->primaryTextColor()) : QColor(Qt::white);
    colors.divider = view_ ? toQColor(view_->dividerColor()) : QColor(Qt::gray);
    colors.secondary = toQColor(model::secondaryTextColor(theme));
    colors.panel = toQColor(model::panelColor(theme));
    colors.surface = toQColor(model::surfaceColor(theme));
    colors.locked = state_.isLocked;
    colors.muted = state_.isAudioMuted;
    // Every input to the colours goes into one comma-joined key that ends in L or U and M or A;
    // only the divider colour is written with its alpha channel.
    const QString key = QStringList{colors.primary.name(),
                                    colors.divider.name(QColor::HexArgb),
                                    colors.secondary.name(),
                                    colors.panel.name(),
                                    colors.surface.name(),
                                    colors.locked ? QStringLiteral("L") : QStringLiteral("U"),
                                    colors.muted ? QStringLiteral("M") : QStringLiteral("A")}
                            .join(u',');
    // An unchanged key means every palette is already set, so the palette writes and each part's
    // applyColors are skipped, although this runs on every applyState.
    if (key == appliedColors_)
        return;
    appliedColors_ = key;
    QPalette background = column_->palette();
    background.setColor(QPalette::Window, colors.surface);
    column_->setPalette(background);
    // The dividers are plain filled frames, so their Window colour is the colour of the line.
    for (auto* line : dividers_) {
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, colors.divider);
        line->setPalette(palette);
    }
    for (auto* section : sections_)
        section->setColors(colors.primary, colors.secondary);
    setLabelColor(empty_, colors.secondary);
    for (ClipSection* part : parts_)
        part->applyColors(colors);
}

// ---- the controls, for the window's tests ----

QLineEdit* ClipPropertiesView::titleField() const { return header_->titleField(); }
// Each accessor below forwards to the section that owns the control; the constructor makes every
// section, so these pointers exist for as long as the view does.
QLabel* ClipPropertiesView::titleLock() const { return header_->titleLock(); }
const std::vector<QToolButton*>& ClipPropertiesView::swatches() const { return header_->swatches(); }
QToolButton* ClipPropertiesView::lockButton() const { return header_->lockButton(); }
QLabel* ClipPropertiesView::trackLabel() const { return timing_->trackLabel(); }
ScrubbableNumberField* ClipPropertiesView::timelineInField() const { return timing_->timelineInField(); }
ScrubbableNumberField* ClipPropertiesView::timelineOutField() const { return timing_->timelineOutField(); }
ScrubbableNumberField* ClipPropertiesView::fadeInField() const { return timing_->fadeInField(); }
ScrubbableNumberField* ClipPropertiesView::fadeOutField() const { return timing_->fadeOutField(); }
SwitchButton* ClipPropertiesView::loopSwitch() const { return timing_->loopSwitch(); }
QLabel* ClipPropertiesView::timingNotice() const { return timing_->notice(); }
DoubleSlider* ClipPropertiesView::opacitySlider() const { return effects_->opacitySlider(); }
QLabel* ClipPropertiesView::opacityLabel() const { return effects_->opacityLabel(); }
QButtonGroup* ClipPropertiesView::blendModes() const { return effects_->blendModes(); }

// Asks the transform, effects and audio sections in that order and returns the first toggle found
// for the property; returns null when none of them has one.
QToolButton* ClipPropertiesView::keyframeToggle(model::KeyframeProperty property) const
{
    for (ClipSection* part : {static_cast<ClipSection*>(transform_), static_cast<ClipSection*>(effects_),
                              static_cast<ClipSection*>(audio_)}) {
        if (QToolButton* toggle = part->keyframeToggle(property))
            return toggle;
    }
    return nullptr;
}

ScrubbableNumberField* ClipPropertiesView::transformField(model::KeyframeProperty property) const
{
    return transform_->transformField(property);
}
QToolButton* ClipPropertiesView::scalingLink() const { return transform_->scalingLink(); }
QToolButton* ClipPropertiesView::resetRotationButton() const { return transform_->resetRotationButton(); }
QToolButton* ClipPropertiesView::sizingButton(const QString& text) const { return transform_->sizingButton(text); }
QLabel* ClipPropertiesView::nativeSizeLabel() const { return transform_->nativeSizeLabel(); }
QLabel* ClipPropertiesView::canvasPixelsLabel() const { return transform_->canvasPixelsLabel(); }
QButtonGroup* ClipPropertiesView::scalingModes() const { return transform_->scalingModes(); }
QLabel* ClipPropertiesView::transformNotice() const { return transform_->notice(); }
SwitchButton* ClipPropertiesView::chromaKeySwitch() const { return effects_->chromaKeySwitch(); }
QWidget* ClipPropertiesView::chromaKeyPanel() const { return effects_->chromaKeyPanel(); }
QToolButton* ClipPropertiesView::keyColorButton(bool blue) const { return effects_->keyColorButton(blue); }
DoubleSlider* ClipPropertiesView::chromaSlider(int index) const { return effects_->chromaSlider(index); }
QLabel* ClipPropertiesView::chromaValueLabel(int index) const { return effects_->chromaValueLabel(index); }
DoubleSlider* ClipPropertiesView::gradingSlider(int index) const { return effects_->gradingSlider(index); }
QLabel* ClipPropertiesView::gradingValueLabel(int index) const { return effects_->gradingValueLabel(index); }
QToolButton* ClipPropertiesView::resetFXButton() const { return effects_->resetFXButton(); }
SwitchButton* ClipPropertiesView::motionBlurSwitch() const { return effects_->motionBlurSwitch(); }
SwitchButton* ClipPropertiesView::maskSwitch() const { return effects_->maskSwitch(); }
QWidget* ClipPropertiesView::maskPanel() const { return effects_->maskPanel(); }
QButtonGroup* ClipPropertiesView::maskShapes() const { return effects_->maskShapes(); }
SwitchButton* ClipPropertiesView::maskInvertSwitch() const { return effects_->maskInvertSwitch(); }
QWidget* ClipPropertiesView::maskCornerRow() const { return effects_->maskCornerRow(); }
SwitchButton* ClipPropertiesView::vignetteSwitch() const { return effects_->vignetteSwitch(); }
DoubleSlider* ClipPropertiesView::effectSlider(ClipInspectorViewModel::EffectSlider slider) const
{
    return effects_->effectSlider(slider);
}
QLabel* ClipPropertiesView::effectValueLabel(ClipInspectorViewModel::EffectSlider slider) const
{
    return effects_->effectValueLabel(slider);
}
SwitchButton* ClipPropertiesView::warpSwitch() const { return effects_->warpSwitch(); }
QButtonGroup* ClipPropertiesView::warpDensities() const { return effects_->warpDensities(); }
WarpMeshMiniEditorView* ClipPropertiesView::warpEditor() const { return effects_->warpEditor(); }
QToolButton* ClipPropertiesView::warpResetButton() const { return effects_->warpResetButton(); }
DoubleSlider* ClipPropertiesView::volumeSlider() const { return audio_->volumeSlider(); }
SwitchButton* ClipPropertiesView::muteSwitch() const { return audio_->muteSwitch(); }
QLabel* ClipPropertiesView::volumeLabel() const { return audio_->volumeLabel(); }
QLabel* ClipPropertiesView::speakerSymbol() const { return audio_->speakerSymbol(); }
AudioMatrixInspectorView* ClipPropertiesView::audioMatrix() const { return audio_->audioMatrix(); }
// The only control here owned directly by this view rather than by a section.
QLabel* ClipPropertiesView::emptyLabel() const { return empty_; }
QLabel* ClipPropertiesView::sourceKindLabel() const { return source_->sourceKindLabel(); }
QLabel* ClipPropertiesView::sourceLengthLabel() const { return source_->sourceLengthLabel(); }
QWidget* ClipPropertiesView::sequenceBlock() const { return source_->sequenceBlock(); }
QComboBox* ClipPropertiesView::frameRatePicker() const { return source_->frameRatePicker(); }
QWidget* ClipPropertiesView::generatorBlock() const { return source_->generatorBlock(); }
QComboBox* ClipPropertiesView::patternPicker() const { return source_->patternPicker(); }
QLineEdit* ClipPropertiesView::hexField() const { return source_->hexField(); }
QWidget* ClipPropertiesView::routerBlock() const { return source_->routerBlock(); }
QComboBox* ClipPropertiesView::routerTrackPicker() const { return source_->routerTrackPicker(); }
QLabel* ClipPropertiesView::routerStatusLabel() const { return source_->routerStatusLabel(); }
QLineEdit* ClipPropertiesView::ndiField() const { return source_->ndiField(); }
QComboBox* ClipPropertiesView::captureDevicePicker() const { return source_->captureDevicePicker(); }
QComboBox* ClipPropertiesView::frameSharePicker() const { return source_->frameSharePicker(); }
QLabel* ClipPropertiesView::keyframeCountLabel() const { return animation_->keyframeCountLabel(); }
QToolButton* ClipPropertiesView::easingMenuButton() const { return animation_->easingMenuButton(); }
// Passes the name unchanged to the animation section's lookup.
QToolButton* ClipPropertiesView::keyframeButton(const QString& name) const { return animation_->keyframeButton(name); }

}  // namespace tv::ui
