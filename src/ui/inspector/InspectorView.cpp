/*
 * A fixed-width panel with two faces in a stacked layout. The cue face is a scroll area holding
 * the title, a locked badge and the stack of inspector sections; the compositor face holds a pane
 * for the compositor's own inspector. Hub and settings signals only call scheduleRefresh, and
 * refreshNow does the work. It recomputes the theme colours and picks the face; in compositor mode
 * it swaps in the compositor pane once. Otherwise it copies the representative cue into
 * inspected_, dims the stack when unusable, then shows and refreshes each section that the cue's
 * media type and appliesTo allow.
 */
#include "ui/inspector/InspectorView.h"

#include "app/SettingsManager.h"
#include "compositor/StageCompositorViewModel.h"
#include "media/MediaReachabilityCache.h"
#include "model/PlaylistItem.h"
#include "playout/PlaylistManager.h"
#include "playout/ProjectFileService.h"
#include "project/ProjectFileManager.h"
#include "ui/inspector/CueFieldBinding.h"
#include "ui/inspector/ImageSequenceInspectorView.h"
#include "ui/inspector/InspectorAudioSection.h"
#include "ui/inspector/InspectorCompositionSection.h"
#include "ui/inspector/InspectorCueHeaderSection.h"
#include "ui/inspector/InspectorDurationSection.h"
#include "ui/inspector/InspectorMetadataSection.h"
#include "ui/inspector/InspectorPlaybackSection.h"
#include "ui/inspector/InspectorTimecodeSection.h"
#include "ui/inspector/InspectorVideoSection.h"
#include "ui/inspector/SectionParts.h"
#include "ui/common/ThemeColors.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace tv::ui {

using inspector::SectionKind;

namespace {

constexpr int kDefaultPadding = 16;

QLabel* headline(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSize(13);
    font.setBold(true);
    label->setFont(font);
    return label;
}

}  // namespace

// placeholder_ is a video item with an empty local URL, copied into inspected_ whenever there is
// no representative cue.
InspectorView::InspectorView(const PanelServices& services, QWidget* parent)
    : QWidget(parent),
      services_(services),
      hub_(*services.hub),
      placeholder_(std::make_unique<model::PlaylistItem>(QUrl::fromLocalFile(QString()),
                                                         QString::fromLatin1(kPlaceholderName),
                                                         model::MediaType::video))
{
    setFixedWidth(kWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    faces_ = new QStackedLayout(this);
    faces_->setContentsMargins(0, 0, 0, 0);
    cueFace_ = makeCueFace();
    compositorFace_ = makeCompositorFace();
    faces_->addWidget(cueFace_);
    faces_->addWidget(compositorFace_);

    // Every change that can alter what is shown goes through scheduleRefresh, so refreshNow is not
    // called directly once for each signal.
    for (const auto signal : {&playout::PlaylistManager::itemsChanged, &playout::PlaylistManager::selectedItemChanged,
                              &playout::PlaylistManager::selectedItemIdsChanged,
                              &playout::PlaylistManager::isCompositorModeChanged,
                              &playout::PlaylistManager::isShowModeLockedChanged})
        connect(&hub_, signal, this, &InspectorView::scheduleRefresh);
    // Settings are optional; without them refreshNow uses dark mode with a brightness of 0.
    if (services_.settings) {
        connect(services_.settings, &app::SettingsManager::appThemeChanged, this, &InspectorView::scheduleRefresh);
        connect(services_.settings, &app::SettingsManager::themeBrightnessChanged, this,
                &InspectorView::scheduleRefresh);
    }
    // Called directly, so the view holds a cue or the placeholder before any signal arrives.
    refreshNow();
}

InspectorView::~InspectorView() = default;

QWidget* InspectorView::makeCueFace()
{
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget(scroll_);
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kDefaultPadding, kDefaultPadding, kDefaultPadding, kDefaultPadding);
    column->setSpacing(20);

    auto* titleRow = new QWidget(content);
    title_ = headline(QString::fromLatin1(kCueTitle), titleRow);
    badge_ = new QLabel(QStringLiteral("\u25a0 LOCKED"), titleRow);
    badge_->setStyleSheet(QStringLiteral("QLabel { color: rgb(255,204,0); background: rgba(255,204,0,0.2);"
                                         " font-size: 9pt; font-weight: bold; padding: 2px 6px; border-radius: 4px; }"));
    inspector::makeRow(titleRow, {title_, nullptr, badge_});
    column->addWidget(titleRow);

    stack_ = new QWidget(content);
    auto* sections = new QVBoxLayout(stack_);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(18);
    // The cache may be null, in which case the lambda reports no reachability for any cue.
    media::MediaReachabilityCache* cache = hub_.services().reachabilityCache;
    auto* header = new inspector::InspectorCueHeaderSection(
        [cache](const QUuid& id) { return cache ? cache->cachedReachability(id) : std::nullopt; }, stack_);
    // Forwarded as this view's own signal, and also handled below when the projectFiles callback
    // yields a manager.
    connect(header, &inspector::InspectorCueHeaderSection::relinkRequested, this, &InspectorView::relinkRequested);
    connect(header, &inspector::InspectorCueHeaderSection::relinkRequested, this, [this](const QUuid& cue) {
        if (project::ProjectFileManager* files = services_.projectFiles ? services_.projectFiles() : nullptr)
            files->relinkMissingMedia(cue);
    });
    connect(header, &inspector::InspectorCueHeaderSection::locateShowFolderRequested, this, [this] {
        if (playout::ProjectFileService* files = hub_.services().projectFiles)
            files->batchRelinkFromShowFolder();
    });
    auto* composition = new inspector::InspectorCompositionSection(hub_, stack_);
    connect(composition, &inspector::InspectorCompositionSection::openRequested, this,
            &InspectorView::openInCompositor);
    // The order of this list is both the layout order and the order refreshNow visits the sections
    // in.
    sections_ = {
        {SectionKind::cueHeader, header},
        {SectionKind::metadata, new inspector::InspectorMetadataSection(hub_, stack_)},
        {SectionKind::playback, new inspector::InspectorPlaybackSection(hub_, stack_)},
        {SectionKind::timecode, new inspector::InspectorTimecodeSection(hub_, stack_)},
        {SectionKind::imageDuration, new inspector::InspectorDurationSection(hub_, model::MediaType::image, stack_)},
        {SectionKind::imageSequence, new inspector::ImageSequenceInspectorView(hub_, stack_)},
        {SectionKind::waitDuration, new inspector::InspectorDurationSection(hub_, model::MediaType::wait, stack_)},
        {SectionKind::video, new inspector::InspectorVideoSection(hub_, stack_)},
        {SectionKind::audio, new inspector::InspectorAudioSection(hub_, {}, stack_)},
        {SectionKind::composition, composition},
    };
    for (const auto& [kind, section] : sections_)
        sections->addWidget(section);
    sections->addStretch(1);
    // Dims the whole stack at once when there is no selection or the show is locked.
    opacity_ = new QGraphicsOpacityEffect(stack_);
    opacity_->setOpacity(1.0);
    stack_->setGraphicsEffect(opacity_);
    column->addWidget(stack_, 1);
    scroll_->setWidget(content);
    return scroll_;
}

QWidget* InspectorView::makeCompositorFace()
{
    auto* face = new QWidget(this);
    auto* column = new QVBoxLayout(face);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    compositorTitle_ = headline(QString::fromLatin1(kCompositorTitle), face);
    compositorTitle_->setContentsMargins(kDefaultPadding, kDefaultPadding, kDefaultPadding, kDefaultPadding);
    column->addWidget(compositorTitle_);
    // The compositor's own inspector goes here; it takes the rest of the height.
    compositorPane_ = new QWidget(face);
    compositorPane_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(compositorPane_, 1);
    return face;
}

void InspectorView::scheduleRefresh()
{
    refreshSoon_.request();
}

void InspectorView::refreshNow()
{
    const model::AppTheme theme = services_.settings ? services_.settings->appTheme() : model::AppTheme::darkMode;
    const double brightness = services_.settings ? services_.settings->themeBrightness() : 0.0;
    const inspector::InspectorColors colors = inspector::inspectorColors(theme, brightness);
    // The palette is reset only when the surface colour changes, not on every refresh.
    if (surface_ != colors.surface) {
        surface_ = colors.surface;
        QPalette palette = this->palette();
        // The scroll view and the faces fill with the window colour.
        palette.setColor(QPalette::Window, colors.surface);
        palette.setColor(QPalette::WindowText, colors.primaryText);
        setPalette(palette);
        update();
    }

    const bool compositor = hub_.isCompositorMode();
    faces_->setCurrentWidget(compositor ? compositorFace_ : cueFace_);
    if (compositor) {
        // The compositor's own pane, made once its model exists.
        if (compositorPaneModel_ == nullptr && services_.compositorInspector && services_.stageCompositor) {
            if (compositor::StageCompositorViewModel* model = services_.stageCompositor()) {
                if (QWidget* pane = services_.compositorInspector(model, compositorFace_)) {
                    compositorPaneModel_ = model;
                    pane->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
                    // The layout hands back the placeholder's item, ours to delete.
                    delete compositorFace_->layout()->replaceWidget(compositorPane_, pane);
                    delete compositorPane_;
                    compositorPane_ = pane;
                }
            }
        }
        // In compositor mode the cue face is left as it was and its sections are not refreshed.
        return;
    }

    const model::PlaylistItem* representative = inspector::representativeCue(hub_);
    // A new copy is made when there is none, when the representative differs, or when there is no
    // representative; in that last case the placeholder is copied again on every refresh.
    if (!inspected_ || !representative || !(*inspected_ == *representative))
        inspected_ = std::make_unique<model::PlaylistItem>(representative ? *representative : *placeholder_);
    hasSelection_ = !hub_.selectedItemIds().isEmpty() || hub_.selectedItem().has_value();
    const bool locked = hub_.isShowModeLocked();
    badge_->setVisible(locked);
    // Sections are enabled only with a selection and while the show is unlocked; otherwise they
    // are disabled and dimmed to kDimmedOpacity.
    const bool usable = hasSelection_ && !locked;
    stack_->setEnabled(usable);
    opacity_->setOpacity(usable ? 1.0 : kDimmedOpacity);

    const inspector::InspectorContext context{hub_,   *inspected_, hub_.selectedItemIds().size(),
                                              inspector::multiSelectedCues(hub_), colors, theme, brightness};
    // A section shows only if its kind is in the list for this media type and it also accepts the
    // context.
    const std::vector<SectionKind> built = inspector::sectionsFor(inspected_->mediaType);
    for (const auto& [kind, section] : sections_) {
        const bool shows =
            std::find(built.begin(), built.end(), kind) != built.end() && section->appliesTo(context);
        // isHidden() equal to shows means the state is out of step, so setVisible is called only
        // on a real change.
        if (section->isHidden() == shows)
            section->setVisible(shows);
        // Hidden sections are not refreshed, so they keep the values from the last time they were
        // shown.
        if (shows)
            section->refresh(context);
    }
}

const model::PlaylistItem& InspectorView::inspectedItem() const { return *inspected_; }

bool InspectorView::isCompositorFaceShown() const { return faces_->currentWidget() == compositorFace_; }

// Reads isHidden, so the result reflects what refreshNow chose, even while the cue face itself is
// not showing.
std::vector<SectionKind> InspectorView::shownSections() const
{
    std::vector<SectionKind> shown;
    for (const auto& [kind, section] : sections_)
        if (!section->isHidden())
            shown.push_back(kind);
    return shown;
}

inspector::InspectorSection* InspectorView::section(SectionKind kind) const
{
    for (const auto& [which, section] : sections_)
        if (which == kind)
            return section;
    return nullptr;
}

// Editing begins only when a compositor model is available, but the mode is switched either way.
// The mode-change signal then schedules the refresh that changes the face.
void InspectorView::openInCompositor(const QUuid& cue)
{
    if (services_.stageCompositor) {
        if (compositor::StageCompositorViewModel* model = services_.stageCompositor())
            model->beginEditingItem(cue);
    }
    hub_.setIsCompositorMode(true);
}

// Fills with the surface colour that refreshNow last set.
void InspectorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), surface_);
}

}  // namespace tv::ui
