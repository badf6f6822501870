/*
 * Shows the preview monitor: a header, a 16:9 surface holding one content widget chosen for the
 * hub's selected cue, the in and out point buttons with the transport group, a progress bar, and
 * the cue name with its timecode. Engine, item, reachability and monitors view model signals all
 * funnel into refresh(), which updates labels and button symbols, then calls rebuildContent().
 * rebuildContent() keys the shown widget on content kind, cue id, URL, player and thumbnail
 * presence, replacing it only when one of these changes and otherwise just pushing the picture
 * look to a live video surface. The buttons act on the selected cue through the hub, its engine,
 * controller and state machine.
 */
#include "ui/playlist/PreviewVideoMonitorView.h"

#include "app/SettingsManager.h"
#include "model/AppTheme.h"
#include "model/CompositionTimeline.h"
#include "model/PlaybackTimeTracker.h"
#include "media/MediaReachabilityCache.h"
#include "playout/PlaybackController.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutStateMachine.h"
#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/monitors/MonitorsViewModel.h"
#include "ui/monitors/PreviewPictureSurface.h"
#include "ui/monitors/PreviewProgressBar.h"
#include "ui/monitors/PreviewStillViews.h"
#include "ui/playlist/PlaylistRules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tv::ui {

using namespace Qt::Literals::StringLiterals;
using model::MediaType;
using model::PlaylistItem;

namespace {

// Sizes are set in pixels, matching the pixel geometry the painters below lay out by hand.
QFont monitorFont(int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// Dark mode when the panel has no settings manager.
model::AppTheme monitorTheme(const PanelServices& services)
{
    return services.settings ? services.settings->appTheme() : model::AppTheme::darkMode;
}

// A symbol over one or two lines of text, centred: the placeholders.
class SymbolCaption final : public QWidget {
public:
    struct Line {
        QString text;
        QFont font;
        QColor colour;
    };
    SymbolCaption(Symbol symbol, int symbolSize, QColor symbolColour, std::vector<Line> lines, QWidget* parent)
        : QWidget(parent), symbol_(symbol), size_(symbolSize), colour_(symbolColour), lines_(std::move(lines))
    {
    }

protected:
    // Centres the whole block vertically: its height is the symbol plus, per line, a 10 px gap and
    // the line's height. E.g. a 34 px symbol with one 14 px line gives 58 px, so in a 200 px tall
    // widget drawing starts at y = 71.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        double height = size_;
        for (const Line& line : lines_)
            height += 10 + QFontMetricsF(line.font).height();
        double y = (this->height() - height) / 2;
        // The pixmap is rendered at the device pixel ratio and drawn into a square of size_
        // logical pixels, so it stays sharp on high-density screens.
        const QPixmap pixmap = SymbolIcon(symbol_).pixmap(colour_, size_, devicePixelRatioF());
        p.drawPixmap(QRectF(width() / 2.0 - size_ / 2.0, y, size_, size_), pixmap, QRectF(pixmap.rect()));
        y += size_;
        for (const Line& line : lines_) {
            y += 10;
            const double h = QFontMetricsF(line.font).height();
            p.setFont(line.font);
            p.setPen(line.colour);
            p.drawText(QRectF(0, y, width(), h), Qt::AlignCenter, line.text);
            y += h;
        }
    }

private:
    Symbol symbol_;
    int size_;
    QColor colour_;
    std::vector<Line> lines_;
};

// A cue whose media was looked for and not found.
QWidget* mediaMissing(QWidget* parent)
{
    return new SymbolCaption(Symbol::warning, 34, system_color::red(),
                             {{u"MEDIA FILE MISSING"_s, monitorFont(11, QFont::Bold), system_color::red()}}, parent);
}

// Only these kinds have a media file whose absence replaces the picture; any other kind, such as
// wait or composition, never shows the missing caption.
bool playsAFile(MediaType kind)
{
    return kind == MediaType::video || kind == MediaType::audio || kind == MediaType::image
           || kind == MediaType::imageSequence;
}

QWidget* noCueLoaded(QWidget* parent)
{
    return new SymbolCaption(Symbol::film, 34, system_color::grey(), {{u"NO CUE LOADED"_s, monitorFont(11), system_color::grey()}},
                             parent);
}

// A thumbnail with the COMPOSITION and track-count badges at the top.
class CompositionThumbnail final : public QWidget {
public:
    CompositionThumbnail(QImage thumbnail, std::optional<qsizetype> tracks, QWidget* parent)
        : QWidget(parent), thumbnail_(std::move(thumbnail)), tracks_(tracks)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        drawImageWithGravity(p, thumbnail_, rect(), u"fit"_s);
        const QFont font = monitorFont(9, QFont::Bold);
        const QFontMetricsF metrics(font);
        const QString badge = u"COMPOSITION"_s;
        // Badge width is 6 px padding, the 9 px symbol, a 4 px gap, the text and 6 px padding; its
        // height is the text height plus 6.
        const QRectF left(8, 8, 6 + 9 + 4 + metrics.horizontalAdvance(badge) + 6, metrics.height() + 6);
        p.setPen(QPen(withAlpha(system_color::cyan(), 0.6), 1));
        p.setBrush(withAlpha(Qt::black, 0.7));
        // Inset by half a pixel so the 1 px outline falls on whole pixels instead of straddling
        // two.
        p.drawRoundedRect(left.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        const QPixmap symbol = SymbolIcon(Symbol::squareStack).pixmap(system_color::cyan(), 9, devicePixelRatioF());
        // The 9 px symbol is centred on the badge: its top is the badge centre minus 4.5.
        p.drawPixmap(QRectF(left.left() + 6, left.center().y() - 4.5, 9, 9), symbol, QRectF(symbol.rect()));
        p.setFont(font);
        p.setPen(system_color::cyan());
        p.drawText(left.adjusted(6 + 9 + 4, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter, badge);
        // The track badge appears only when a count is known; it sits 8 px from the right edge and
        // takes the left badge's height.
        if (tracks_) {
            const QFont count = monitorFont(9, QFont::DemiBold);
            const QString text = QString::number(*tracks_) + u" Tracks"_s;
            const double w = QFontMetricsF(count).horizontalAdvance(text) + 12;
            const QRectF right(width() - 8 - w, 8, w, left.height());
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(Qt::black, 0.7));
            p.drawRoundedRect(right, 4, 4);
            p.setFont(count);
            p.setPen(Qt::white);
            p.drawText(right, Qt::AlignCenter, text);
        }
    }

private:
    QImage thumbnail_;
    std::optional<qsizetype> tracks_;
};

QPushButton* pointButton(const QString& title, const QColor& colour, const QString& help, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(help);
    button->setCursor(Qt::PointingHandCursor);
    // The given colour becomes the title's text colour, e.g. yellow for SET IN and red for SET
    // OUT.
    button->setStyleSheet(u"QPushButton { background-color: rgb(77, 77, 77); color: %1; border: none; "
                          "border-radius: 3px; padding: 3px 6px; font-family: 'DejaVu Sans'; font-size: 8px; "
                          "font-weight: bold; }"_s.arg(colour.name()));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

QToolButton* transportButton(const QString& help, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(help);
    button->setAccessibleName(help);
    // Icons are 11 px, the size setSymbol renders them at.
    button->setIconSize(QSize(11, 11));
    button->setStyleSheet(u"QToolButton { border: none; padding: 0px; }"_s);
    return button;
}

}  // namespace

// ---- the 16:9 surface with its yellow outline ----
class PreviewVideoMonitorView::Surface final : public QWidget {
public:
    explicit Surface(QWidget* parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setMinimumSize(160, 90);
    }
    // Stores the new content and places it at once; the caller deletes the previous content.
    void setContent(QWidget* content)
    {
        content_ = content;
        place();
    }
    [[nodiscard]] QRect pictureRect() const
    {
        // Largest 16:9 rectangle that fits, centred; e.g. a 400×300 surface gives 400×225 placed
        // at y = 37.
        QSize fitted = QSize(16, 9).scaled(size(), Qt::KeepAspectRatio);
        return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(pictureRect());
        QPainterPath clip;
        clip.addRoundedRect(r, 6, 6);
        // Only the picture area is painted black, with rounded corners; the space around it is
        // left unpainted.
        p.fillPath(clip, Qt::black);
    }
private:
    // The yellow outline, a child above the content.
    class Outline final : public QWidget {
    public:
        // Transparent to the mouse so clicks reach the content beneath the outline.
        explicit Outline(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(system_color::yellow(), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        }
    };

    void place()
    {
        const QRect picture = pictureRect();
        // Content sits 2 px inside the picture rect so the 2 px yellow pen along the outline's
        // edge does not cover it.
        if (content_)
            content_->setGeometry(picture.adjusted(2, 2, -2, -2));
        // Created on first placement; raised each time so it stays above content set later.
        if (!outline_)
            outline_ = new Outline(this);
        outline_->setGeometry(picture);
        outline_->raise();
        outline_->show();
    }

    QWidget* content_ = nullptr;
    Outline* outline_ = nullptr;
};

// ---- the header: a yellow dot and the title ----
class PreviewVideoMonitorView::Header final : public QWidget {
public:
    // Keeps a reference to the services it is given and reads the theme from them at every paint.
    Header(const PanelServices& services, QWidget* parent) : QWidget(parent), services_(services) { setFixedHeight(14); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(system_color::yellow());
        p.drawEllipse(QRectF(4, height() / 2.0 - 4, 8, 8));
        p.setFont(monitorFont(10, QFont::Bold));
        // Theme and brightness are read at paint time, so the title follows a theme change on the
        // next repaint.
        p.setPen(toQColor(model::secondaryTextColor(monitorTheme(services_), model::AppThemeBrightness::currentBrightness())));
        p.drawText(QRectF(4 + 8 + 8, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, u"PREVIEW MONITOR"_s);
    }

private:
    const PanelServices& services_;
};

PreviewVideoMonitorView::PreviewVideoMonitorView(MonitorsViewModel& viewModel, QWidget* parent)
    : QWidget(parent), vm_(viewModel), services_(viewModel.services())
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    header_ = new Header(services_, this);
    column->addWidget(header_);
    surface_ = new Surface(this);
    // Only the surface stretches, so extra height goes to the picture.
    column->addWidget(surface_, 1);

    auto* controls = new QVBoxLayout;
    controls->setContentsMargins(4, 4, 4, 0);
    controls->setSpacing(6);
    pointsRow_ = new QWidget(this);
    auto* points = new QHBoxLayout(pointsRow_);
    points->setContentsMargins(0, 0, 0, 0);
    points->setSpacing(8);
    gotoIn_ = pointButton(u"GOTO IN"_s, Qt::white, u"Seek preview player to the cue In Point"_s, pointsRow_);
    setIn_ = pointButton(u"SET IN"_s, system_color::yellow(), u"Set cue In Point to current preview playhead time"_s,
                         pointsRow_);
    setOut_ = pointButton(u"SET OUT"_s, system_color::red(), u"Set cue Out Point to current preview playhead time"_s,
                          pointsRow_);
    gotoOut_ = pointButton(u"GOTO OUT"_s, Qt::white, u"Seek preview player to the cue Out Point"_s, pointsRow_);
    // The transport group is a child of the points row, so its geometry is in that row's
    // coordinates; paintEvent maps it when drawing the plate.
    transport_ = new QWidget(pointsRow_);
    transport_->setObjectName(u"transport"_s);
    auto* transport = new QHBoxLayout(transport_);
    transport->setContentsMargins(14, 8, 14, 8);
    transport->setSpacing(16);
    back_ = transportButton(u"Seek preview player to the cue In Point"_s, transport_);
    play_ = transportButton(u"Start playing the selected cue in the preview monitor (Spacebar)"_s, transport_);
    pause_ = transportButton(u"Pause playback of the preview monitor"_s, transport_);
    mute_ = transportButton(u"Mute preview audio"_s, transport_);
    forward_ = transportButton(u"Seek preview player to the cue Out Point"_s, transport_);
    for (QToolButton* button : {back_, play_, pause_, mute_, forward_})
        transport->addWidget(button);
    points->addWidget(gotoIn_);
    points->addWidget(setIn_);
    // Stretches on both sides keep the transport group centred between the in and out buttons.
    points->addStretch(1);
    points->addWidget(transport_);
    points->addStretch(1);
    points->addWidget(setOut_);
    points->addWidget(gotoOut_);
    controls->addWidget(pointsRow_);
    bar_ = new PreviewProgressBar(services_, this);
    bar_->setContentsMargins(0, 4, 0, 4);
    controls->addWidget(bar_);
    auto* nameRow = new QHBoxLayout;
    nameRow->setContentsMargins(0, 0, 0, 0);
    name_ = new QLabel(this);
    name_->setFont(monitorFont(10, QFont::Bold));
    name_->setTextFormat(Qt::PlainText);
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    timecode_ = new PreviewTimecodeView(services_, this);
    nameRow->addWidget(name_, 1);
    nameRow->addWidget(timecode_);
    controls->addLayout(nameRow);
    column->addLayout(controls);

    connect(gotoIn_, &QPushButton::clicked, this, &PreviewVideoMonitorView::gotoIn);
    // The back and forward transport buttons do the same as GOTO IN and GOTO OUT.
    connect(back_, &QToolButton::clicked, this, &PreviewVideoMonitorView::gotoIn);
    connect(setIn_, &QPushButton::clicked, this, &PreviewVideoMonitorView::setInPoint);
    connect(setOut_, &QPushButton::clicked, this, &PreviewVideoMonitorView::setOutPoint);
    connect(gotoOut_, &QPushButton::clicked, this, &PreviewVideoMonitorView::gotoOut);
    connect(forward_, &QToolButton::clicked, this, &PreviewVideoMonitorView::gotoOut);
    // Play, pause and mute go straight to the hub and its state machine; the resulting engine
    // signals come back through refresh().
    connect(play_, &QToolButton::clicked, this, [this] { services_.hub->startPreviewPlayback(); });
    connect(pause_, &QToolButton::clicked, this, [this] { services_.hub->playoutStateMachine().pausePreview(); });
    connect(mute_, &QToolButton::clicked, this, [this] { services_.hub->playoutStateMachine().togglePreviewMute(); });

    playout::PlaybackEngine& engine = services_.hub->playbackEngine();
    // Every source just calls refresh(); repeated calls stay cheap because the name, symbols,
    // content and panel colours each check for a change before acting.
    const auto relay = [this] { refresh(); };
    connect(&vm_, &MonitorsViewModel::changed, this, relay);
    for (auto signal : {&playout::PlaybackEngine::previewPlayerChanged, &playout::PlaybackEngine::isPreviewMutedChanged})
        connect(&engine, signal, this, relay);
    connect(services_.hub, &playout::PlaylistManager::itemsChanged, this, relay);
    if (media::MediaReachabilityCache* reachability = services_.hub->services().reachabilityCache)
        connect(reachability, &media::MediaReachabilityCache::reachabilityChanged, this, relay);
    // Run once so the widgets match the current selection before any signal arrives.
    refresh();
}

PreviewVideoMonitorView::~PreviewVideoMonitorView() = default;

QWidget* PreviewVideoMonitorView::surface() const
{
    return surface_;
}

QString PreviewVideoMonitorView::nameText() const
{
    return name_->text();
}

void PreviewVideoMonitorView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const model::AppTheme theme = monitorTheme(services_);
    const double brightness = model::AppThemeBrightness::currentBrightness();
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(panel, toQColor(model::surfaceColor(theme, brightness)));
    // The border colour comes from the monitors view model, one of the colours refresh() compares
    // before repainting.
    p.setPen(QPen(vm_.panelBorderColor(), 1));
    p.drawPath(panel);
    // The transport group's plate.
    if (transport_->isVisible()) {
        // transport_'s geometry is relative to pointsRow_; adding the row's position maps it into
        // this widget's coordinates.
        const QRectF plate = QRectF(transport_->geometry().translated(pointsRow_->pos())).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath group;
        group.addRoundedRect(plate, 6, 6);
        p.fillPath(group, toQColor(model::panelColor(theme, brightness)));
        // The pen still holds the panel border colour, so the plate gets the same outline.
        p.drawPath(group);
    }
}

void PreviewVideoMonitorView::refresh()
{
    playout::PlaylistManager& hub = *services_.hub;
    const std::optional<PlaylistItem>& cue = hub.selectedItem();
    const model::AppTheme theme = monitorTheme(services_);
    const double brightness = model::AppThemeBrightness::currentBrightness();
    const QColor primary = vm_.primaryTextColor();
    const QColor secondary = toQColor(model::secondaryTextColor(theme, brightness));

    // With no cue the in/out row and the progress bar are hidden and the name falls back to No Cue
    // Selected.
    pointsRow_->setVisible(cue.has_value());
    bar_->setVisible(cue.has_value());
    bar_->setItem(cue);
    const QString name = cue ? cue->name : u"No Cue Selected"_s;
    // Set only when different, since this runs on every change of the show.
    if (name_->text() != name)
        name_->setText(name);
    QPalette palette = name_->palette();
    palette.setColor(QPalette::WindowText, primary);
    name_->setPalette(palette);
    timecode_->setColor(primary);

    setSymbol(back_, Symbol::backward, primary);
    setSymbol(forward_, Symbol::forward, primary);
    setSymbol(play_, Symbol::play, system_color::green());
    setSymbol(pause_, Symbol::stop, system_color::red());
    // Mute has three looks: disabled and faded while program plays out, secondary colour when
    // muted, blue when audible, each with its own tooltip and accessible name.
    const bool programPlaying = hub.isProgramPlaying();
    const bool muted = hub.playbackEngine().isPreviewMutedFlag();
    QString muteHelp;
    if (programPlaying) {
        setSymbol(mute_, Symbol::speakerSlash, withAlpha(secondary, 0.5));
        muteHelp = u"Preview audio disabled: Program playout active"_s;
    } else if (muted) {
        setSymbol(mute_, Symbol::speakerSlash, secondary);
        muteHelp = u"Unmute preview audio"_s;
    } else {
        setSymbol(mute_, Symbol::speakerWave, system_color::blue());
        muteHelp = u"Mute preview audio"_s;
    }
    mute_->setEnabled(!programPlaying);
    mute_->setToolTip(muteHelp);
    mute_->setAccessibleName(muteHelp);
    rebuildContent();
    // This runs at every change of the show (the program time many times a
    // second): the panel is repainted, around the live picture, only when
    // its colours changed.
    const std::array<QColor, 3> colours = {toQColor(model::surfaceColor(theme, brightness)),
                                           toQColor(model::panelColor(theme, brightness)), vm_.panelBorderColor()};
    if (colours != paintedColours_) {
        paintedColours_ = colours;
        update();
    }
}

void PreviewVideoMonitorView::setSymbol(QToolButton* button, Symbol symbol, const QColor& colour)
{
    // setIcon lays the button's row out anew each time, even with the same icon.
    const std::pair<Symbol, QRgb> shown = {symbol, colour.rgba()};
    // Keyed by button and compared on symbol plus RGBA, so a colour differing only in alpha still
    // sets a new icon.
    if (const auto found = shownSymbols_.find(button); found != shownSymbols_.end() && found->second == shown)
        return;
    shownSymbols_[button] = shown;
    button->setIcon(SymbolIcon(symbol).icon(colour, 11));
}

void PreviewVideoMonitorView::rebuildContent()
{
    playout::PlaylistManager& hub = *services_.hub;
    const std::optional<PlaylistItem>& cue = hub.selectedItem();
    const std::shared_ptr<media::MediaEnginePlayer>& player = hub.playbackEngine().previewMediaPlayer();
    // Video and any other kind not listed show the video surface only when the engine has a
    // preview player; without one the no-cue caption shows.
    Content content = Content::noCue;
    if (cue) {
        switch (cue->mediaType) {
        case MediaType::audio: content = Content::audio; break;
        case MediaType::image: content = Content::image; break;
        case MediaType::wait: content = Content::wait; break;
        case MediaType::composition: content = Content::composition; break;
        default: content = player ? Content::video : Content::noCue; break;
        }
        // Its media is not there: said so, rather than waiting for a picture.
        const media::MediaReachabilityCache* reachability = hub.services().reachabilityCache;
        // Runs after the switch and overrides it, but only for file kinds with a cached false
        // answer.
        if (playsAFile(cue->mediaType) && reachability
            && reachability->cachedReachability(cue->id) == std::optional<bool>(false))
            content = Content::missing;
    }
    const std::optional<QUuid> id = cue ? std::optional<QUuid>(cue->id) : std::nullopt;
    const QUrl url = cue ? cue->url : QUrl();
    // Only a composition's face shows the thumbnail: a video's arriving
    // (the cue's metadata is read after it is added) changes nothing shown.
    const bool thumbnail = content == Content::composition && cue->thumbnail;
    // The player pointer enters the key only for video content, so a player change behind an
    // image, audio or wait cue rebuilds nothing.
    const void* shownPlayer = content == Content::video ? player.get() : nullptr;
    // The picture settings of a playing video follow every edit.
    PreviewPictureSurface::Look look;
    if (cue) {
        const QString gravity = cue->videoGravity.toLower();
        look.gravity = gravity;
        // Custom scales are passed only for custom gravity; other gravities keep the Look's own
        // scale values.
        if (gravity == u"custom"_s) {
            look.scaleX = cue->customScaleX;
            look.scaleY = cue->customScaleY;
        }
        look.brightness = cue->brightness;
        look.contrast = cue->contrast;
        look.saturation = cue->saturation;
    }
    // Same key as what is shown: keep the widget and push only the look, so brightness, contrast,
    // saturation or gravity edits reach a playing video without recreating its surface.
    if (content == content_ && id == shownID_ && url == shownURL_ && shownPlayer == shownPlayer_ &&
        thumbnail == shownThumbnail_ && contentWidget_) {
        if (auto* picture = qobject_cast<PreviewPictureSurface*>(contentWidget_))
            picture->setLook(look);
        return;
    }
    content_ = content;
    shownID_ = id;
    shownURL_ = url;
    shownPlayer_ = shownPlayer;
    shownThumbnail_ = thumbnail;
    // The old widget is deleted before the new one is built; setContent below replaces the
    // surface's pointer to it.
    delete contentWidget_;
    contentWidget_ = nullptr;
    // Still images take no custom scale, so a custom gravity is shown as fit.
    const QString fitGravity = look.gravity == u"custom"_s ? u"fit"_s : look.gravity;
    switch (content) {
    case Content::noCue: contentWidget_ = noCueLoaded(surface_); break;
    case Content::missing: contentWidget_ = mediaMissing(surface_); break;
    case Content::audio: contentWidget_ = new AudioPlaceholderView(cue->name, surface_); break;
    case Content::image: contentWidget_ = new AsyncImageView(cue->url, fitGravity, surface_); break;
    case Content::wait:
        contentWidget_ = new SymbolCaption(Symbol::clock, 34, system_color::yellow(),
                                           {{u"Wait Cue"_s, monitorFont(13, QFont::Bold), system_color::yellow()}},
                                           surface_);
        break;
    case Content::composition: {
        std::optional<qsizetype> tracks;
        // A track count exists only when the cue has a timeline; the caption below relies on that
        // when it dereferences it.
        if (cue->compositionTimeline)
            tracks = static_cast<qsizetype>(cue->compositionTimeline->tracks.size());
        if (cue->thumbnail) {
            contentWidget_ = new CompositionThumbnail(*cue->thumbnail, tracks, surface_);
        } else {
            std::vector<SymbolCaption::Line> lines{{u"Composition"_s, monitorFont(13, QFont::Bold), system_color::cyan()}};
            if (cue->compositionTimeline) {
                // E.g. 3 tracks lasting 12.34 s read as "3 tracks · 12.3s".
                lines.push_back({QString::number(*tracks) + u" tracks · "_s +
                                     QString::asprintf("%.1fs", cue->compositionTimeline->duration()),
                                 monitorFont(11), withAlpha(system_color::cyan(), 0.7)});
            }
            contentWidget_ = new SymbolCaption(Symbol::squareStack, 34, system_color::cyan(), std::move(lines), surface_);
        }
        break;
    }
    case Content::video: {
        auto* picture = new PreviewPictureSurface(surface_);
        picture->setLook(look);
        picture->setPlayer(player);
        contentWidget_ = picture;
        break;
    }
    }
    // The surface places the widget inside the picture rect; show() is needed because a child
    // created under an already visible parent stays hidden.
    surface_->setContent(contentWidget_);
    contentWidget_->show();
}

void PreviewVideoMonitorView::gotoIn()
{
    // Does nothing when no cue is selected.
    if (const std::optional<PlaylistItem>& cue = services_.hub->selectedItem())
        services_.hub->playbackEngine().seekPreview(cue->inPoint);
}

void PreviewVideoMonitorView::gotoOut()
{
    if (const std::optional<PlaylistItem>& cue = services_.hub->selectedItem())
        services_.hub->playbackEngine().seekPreview(playlist_rules::gotoOutTime(*cue));
}

void PreviewVideoMonitorView::setInPoint()
{
    playout::PlaylistManager& hub = *services_.hub;
    // A copy of the selected cue, with its in point set by the rules at the preview playhead time,
    // is handed to the playback controller; nothing happens without a selection.
    if (const std::optional<PlaylistItem> cue = hub.selectedItem()) {
        hub.playbackController().updateItem(playlist_rules::withInPointAt(*cue, hub.timeTracker().previewTime()));
    }
}

void PreviewVideoMonitorView::setOutPoint()
{
    playout::PlaylistManager& hub = *services_.hub;
    if (const std::optional<PlaylistItem> cue = hub.selectedItem()) {
        // The same for the out point, again at the preview playhead time.
        hub.playbackController().updateItem(playlist_rules::withOutPointAt(*cue, hub.timeTracker().previewTime()));
    }
}

}  // namespace tv::ui
