/*
 * Paints the playlist's rows and answers their tooltips. Each call looks up the cue for a view row
 * in the list model and reads theme, row state, jump colours and program time from its view model.
 * CueRowLayout supplies the rectangles, and the same layout and titleRuns feed both painting and
 * helpText, so a tooltip matches what was drawn under the pointer. Group markers get a shorter row
 * and a simpler painter; the row whose ID is in menuRow_ gets a blue ring, and visual mapping mode
 * tints every row.
 */
#include "ui/playlist/CueRowDelegate.h"

#include "app/UIStateController.h"
#include "model/CueColor.h"
#include "model/PlaylistItem.h"
#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/common/VisualMappingHighlight.h"
#include "ui/playlist/PlaylistListModel.h"
#include "ui/playlist/PlaylistRules.h"
#include "ui/playlist/PlaylistViewModel.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QtMath>
#include <QToolTip>

namespace tv::ui {

using model::MediaType;
using model::PlaylistItem;

namespace {

// The family is fixed by name and the size is given in pixels rather than points.
QFont rowFont(int pixels, QFont::Weight weight = QFont::Normal, bool monospace = false)
{
    QFont font(monospace ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

const QColor kDeleteRed = QColor::fromRgbF(0.8F, 0.25F, 0.25F);
const QColor kOrange = QColor(255, 149, 0);
const QColor kPurple = QColor(175, 82, 222);

// Returns the symbol for a media type and writes its tint through `colour`: grey unless the type
// has its own (purple for image sequences, cyan for compositions). Any type not listed gets the
// film symbol.
Symbol kindSymbol(MediaType type, QColor& colour)
{
    colour = system_color::grey();
    switch (type) {
    case MediaType::audio: return Symbol::musicNote;
    case MediaType::image: return Symbol::photo;
    case MediaType::imageSequence: colour = kPurple; return Symbol::photoStack;
    case MediaType::wait: return Symbol::timer;
    case MediaType::composition: colour = system_color::cyan(); return Symbol::squareStack;
    default: return Symbol::film;
    }
}

void drawSymbol(QPainter& p, Symbol symbol, const QColor& colour, const QRectF& frame, int size)
{
    // The icon is rendered at the device pixel ratio, then drawn centred in `frame` at `size`
    // logical pixels.
    const QPixmap pixmap = SymbolIcon(symbol).pixmap(colour, size, p.device()->devicePixelRatioF());
    const QRectF target(frame.center().x() - size / 2.0, frame.center().y() - size / 2.0, size, size);
    p.save();
    // A colour's alpha is applied through the painter's opacity, multiplied into any opacity
    // already set; save and restore keep it from reaching later drawing.
    if (colour.alphaF() < 1)
        p.setOpacity(p.opacity() * colour.alphaF());
    p.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
    p.restore();
}

// A strip button's circle, filled or outlined. Rows repaint on every scroll
// step and a stroked antialiased ellipse is the costliest thing in a row, so
// each look is drawn once into a pixmap and reused.
QPixmap buttonDisc(QSizeF size, std::optional<QColor> fill, const QColor& outline, qreal ratio)
{
    // The key uses the device-pixel size, so the same logical size at two pixel ratios gets two
    // entries.
    const QSize pixels(qCeil(size.width() * ratio), qCeil(size.height() * ratio));
    // A filled disc is keyed only by its fill and an outlined one only by its outline, with 0 in
    // the unused slot, because the unused colour does not change the picture.
    const QString key = QStringLiteral("tv-row-disc:%1x%2:%3:%4:%5")
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(fill ? fill->rgba() : 0U)
                            .arg(fill ? 0U : outline.rgba())
                            .arg(ratio);
    QPixmap disc;
    // A cache miss, including after eviction, simply draws the disc again and reinserts it.
    if (QPixmapCache::find(key, &disc))
        return disc;
    disc = QPixmap(pixels);
    disc.setDevicePixelRatio(ratio);
    disc.fill(Qt::transparent);
    QPainter p(&disc);
    p.setRenderHint(QPainter::Antialiasing);
    if (fill) {
        p.setPen(Qt::NoPen);
        p.setBrush(*fill);
    } else {
        p.setPen(QPen(outline, 1.5));
        p.setBrush(Qt::NoBrush);
    }
    // Inset by 0.75, half the 1.5-px pen, so the stroke stays inside the pixmap.
    p.drawEllipse(QRectF(QPointF(), size).adjusted(0.75, 0.75, -0.75, -0.75));
    p.end();
    QPixmapCache::insert(key, disc);
    return disc;
}

// A strip button: a symbol in a filled circle, or an outlined one.
void drawButton(QPainter& p, const QRectF& frame, Symbol symbol, const QColor& symbolColour,
                std::optional<QColor> fill, const QColor& outline)
{
    p.drawPixmap(frame.topLeft(), buttonDisc(frame.size(), fill, outline, p.device()->devicePixelRatioF()));
    // The symbol is always 10 px, centred on the disc.
    drawSymbol(p, symbol, symbolColour, frame, 10);
}

struct AutoFollowLook {
    Symbol symbol;
    QColor symbolColour;
    std::optional<QColor> fill;
};

// Maps the follow mode to the button's symbol, symbol colour and fill. The jump case dereferences
// the cue's jumpTargetID, so that mode requires it to be set, and its ink is black on light target
// colours and white on dark ones. Disabled is the only outlined look, with no fill.
AutoFollowLook autoFollowLook(playlist_rules::AutoFollowMode mode, const PlaylistItem& cue, const playlist_rules::JumpColors& jumps,
                              const QColor& secondary)
{
    switch (mode) {
    case playlist_rules::AutoFollowMode::linkedToNext: return {Symbol::arrowDown, Qt::black, system_color::green()};
    case playlist_rules::AutoFollowMode::linkedToFirst: return {Symbol::arrowLeft, Qt::black, system_color::red()};
    case playlist_rules::AutoFollowMode::linkedToPrevious: return {Symbol::arrowUp, Qt::black, system_color::yellow()};
    case playlist_rules::AutoFollowMode::holdLastFrame: return {Symbol::pause, Qt::black, kOrange};
    case playlist_rules::AutoFollowMode::jump: {
        const QColor colour = jumps.colorOf(*cue.jumpTargetID);
        return {Symbol::jump, playlist_rules::JumpColors::isLight(colour) ? QColor(Qt::black) : QColor(Qt::white), colour};
    }
    case playlist_rules::AutoFollowMode::disabled: return {Symbol::circle, withAlpha(secondary, 0.5), std::nullopt};
    case playlist_rules::AutoFollowMode::autoPlayWrapping:
        return {Symbol::arrowLeft, Qt::white, withAlpha(system_color::red(), 0.85)};
    case playlist_rules::AutoFollowMode::autoPlay:
        return {Symbol::arrowDown, Qt::white, withAlpha(system_color::green(), 0.85)};
    }
    // Reached only when `mode` holds a value outside the enumeration.
    return {Symbol::circle, secondary, std::nullopt};
}

// Measures `text` in `font` and returns a box starting at x, vertically centred on centreY, padded
// on both sides, plus `extra` room for an icon. For example, 20-px text with padX 5 and extra 11
// gives a width of 20 + 10 + 11 = 41.
QRectF pill(const QString& text, const QFont& font, double x, double centreY, double padX, double padY,
            double extra = 0)
{
    const QFontMetricsF metrics(font);
    const double w = metrics.horizontalAdvance(text) + 2 * padX + extra;
    const double h = metrics.height() + 2 * padY;
    return QRectF(x, centreY - h / 2, w, h);
}

}  // namespace

CueRowDelegate::CueRowDelegate(PlaylistListModel& model, QObject* parent) : QStyledItemDelegate(parent), model_(model)
{
}

QSize CueRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const PlaylistItem* cue = model_.itemAt(index.row());
    // Height depends only on whether the row is a group marker, and a missing cue falls back to
    // the cue height; width follows the view.
    const int height = cue && cue->mediaType == MediaType::group ? CueRowLayout::kGroupRowHeight
                                                                  : CueRowLayout::kCueRowHeight;
    return {option.rect.width(), height};
}

// Lays out the title line from left to right: the name, then whichever of the sequence, speed,
// jump and targeted-by badges have text, each 5 px after the previous. Absent badges stay null
// rectangles, which paintCue and helpText test for. The fonts here must match the ones paintCue
// draws with, or the pills will not fit their text.
CueRowDelegate::TitleRuns CueRowDelegate::titleRuns(const PlaylistItem& cue, const QRectF& title) const
{
    const PlaylistViewModel& vm = model_.viewModel();
    const std::vector<PlaylistItem>& items = vm.items();
    TitleRuns runs;
    const QFont nameFont = rowFont(13, QFont::Bold);
    const QFont badgeFont = rowFont(8, QFont::Bold, true);
    const QFont jumpFont = rowFont(9, QFont::Bold);
    const QFont targetFont = rowFont(8, QFont::Bold);
    const double mid = title.center().y();
    double x = title.left();
    const double nameWidth = QFontMetricsF(nameFont).horizontalAdvance(cue.name);
    // A long name takes the whole title width, which pushes the badges after it to the right edge
    // or beyond.
    runs.name = QRectF(x, title.top(), std::min(nameWidth, title.width()), title.height());
    x = runs.name.right() + 5;
    if (const QString seq = playlist_rules::sequenceBadgeText(cue); !seq.isEmpty()) {
        runs.sequence = pill(seq, badgeFont, x, mid, 4, 1);
        x = runs.sequence.right() + 5;
    }
    if (const QString speed = playlist_rules::speedBadgeText(cue.playbackSpeed); !speed.isEmpty()) {
        runs.speed = pill(speed, badgeFont, x, mid, 4, 1);
        x = runs.speed.right() + 5;
    }
    if (const QString jump = playlist_rules::jumpBadgeText(items, vm.jumpIndex(), cue); !jump.isEmpty()) {
        // 8 + 3 reserves room for the 8-px jump symbol and a 3-px gap before the text, matching
        // the offsets paintCue uses when drawing it.
        runs.jump = pill(jump, jumpFont, x, mid, 5, 2, 8 + 3);
        x = runs.jump.right() + 5;
    }
    if (const QString targeted = playlist_rules::targetedByText(items, vm.jumpIndex(), cue); !targeted.isEmpty())
        runs.targetedBy = pill(targeted, targetFont, x, mid, 4, 2, 8 + 3);
    return runs;
}

void CueRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const PlaylistItem* cue = model_.itemAt(index.row());
    // Rows past the model's end draw nothing.
    if (!cue)
        return;
    painter->save();
    // Translating lets the row painters and CueRowLayout work in row-local coordinates from 0,0;
    // the restore at the end undoes it.
    painter->translate(option.rect.topLeft());
    const QRectF rect(0, 0, option.rect.width(), option.rect.height());
    if (cue->mediaType == MediaType::group)
        paintGroup(*painter, rect, *cue);
    else
        paintCue(*painter, rect, *cue, model_.originalIndexAt(index.row()));
    // The divider under every row.
    const PlaylistViewModel& vm = model_.viewModel();
    // Drawn after the row body, whose fill stops one pixel short of the bottom to leave room for
    // it.
    painter->fillRect(QRectF(0, rect.height() - 1, rect.width(), 1), dividerColor(vm.theme(), vm.brightness()));
    // The row whose ID matches menuRow_ gets a 2-px blue rounded outline, inset so the stroke
    // clears the divider.
    if (menuRow_ == cue->id) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(system_color::blue(), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(rect.adjusted(1, 1, -1, -2), 4, 4);
    }
    // In visual mapping mode every row is a target of the GO-cue action.
    if (app::UIStateController* state = vm.services().interfaceState; state && state->isVisualMappingMode()) {
        // The target ID is compared against the cue's UUID, written without braces and in upper
        // case. The chosen row gets a stronger tint and a 3-px border, every other row a faint
        // tint and a 1-px border.
        const bool chosen = VisualMappingHighlight::isChosen(state->activeMappingAction(), state->activeMappingTargetID(),
                                                             model::MIDIActionType::goCue,
                                                             cue->id.toString(QUuid::WithoutBraces).toUpper());
        const QColor cyan = system_color::cyan();
        painter->fillRect(rect, withAlpha(cyan, chosen ? 0.6 : 0.2));
        const double border = chosen ? 3 : 1;
        painter->setPen(QPen(cyan, border));
        painter->setBrush(Qt::NoBrush);
        // Inset by half the pen width so the border lies wholly inside the row.
        painter->drawRect(rect.adjusted(border / 2, border / 2, -border / 2, -border / 2));
    }
    painter->restore();
}

// Draws from back to front: background and state bar, number badge, kind tile, the title line with
// its badges, the detail line, then the control strip.
void CueRowDelegate::paintCue(QPainter& p, const QRectF& rect, const PlaylistItem& cue, qint64 originalIndex) const
{
    const PlaylistViewModel& vm = model_.viewModel();
    const playlist_rules::RowState state = vm.stateOf(cue);
    const model::AppTheme theme = vm.theme();
    const double brightness = vm.brightness();
    const playlist_rules::RowColors colours = playlist_rules::rowColors(state, cue.cueColor, theme, brightness);
    const QColor primary = primaryTextColor(theme, brightness);
    const QColor secondary = toQColor(model::secondaryTextColor(theme, brightness));
    const QColor divider = dividerColor(theme, brightness);
    const QString label = playlist_rules::badgeLabel(cue, originalIndex);
    // The label is passed in because the layout sizes the badge from it.
    const CueRowLayout::Cue l = CueRowLayout::cue(rect.width(), label);

    // Stopping one pixel short leaves the bottom row for the divider that paint() draws.
    p.fillRect(QRectF(0, 0, rect.width(), rect.height() - 1), colours.background);
    if (colours.colorBar)
        p.fillRect(l.stateBar, *colours.colorBar);
    // The state mark is drawn over the cue colour bar in the same rectangle, so it wins where it
    // is opaque; a fully transparent mark is skipped.
    if (colours.stateMark && colours.stateMark->alpha() > 0)
        p.fillRect(l.stateBar, *colours.stateMark);

    p.setRenderHint(QPainter::Antialiasing);
    // Number badge.
    p.setPen(Qt::NoPen);
    p.setBrush(colours.badgeFill);
    p.drawRoundedRect(l.badge, l.badge.height() / 2, l.badge.height() / 2);
    p.setFont(rowFont(playlist_rules::badgeFontPixelSize(label), QFont::Bold));
    p.setPen(colours.badgeText);
    p.drawText(l.badge, Qt::AlignCenter, label);
    if (cue.cueColor != model::CueColor::none) {
        // The colour dot sits near the badge's right end, 8 px below its centre.
        const QPointF dot = l.badge.center() + QPointF(l.badge.width() / 2 - 2, 8);
        p.setPen(QPen(withAlpha(Qt::black, 0.3), 0.5));
        p.setBrush(toQColor(model::color(cue.cueColor)));
        p.drawEllipse(dot, 3.5, 3.5);
    }

    // Kind tile.
    {
        QPainterPath clip;
        clip.addRoundedRect(l.tile, 4, 4);
        p.save();
        // Clipping to the rounded tile keeps the black ground and the thumbnail inside its
        // corners; the outline is stroked after restore so it is not clipped.
        p.setClipPath(clip);
        p.fillRect(l.tile, Qt::black);
        if (cue.thumbnail && !cue.thumbnail->isNull()) {
            // Scaled with its aspect ratio kept and centred, so any letterbox bars show the black
            // fill.
            const QSizeF fitted = QSizeF(cue.thumbnail->size()).scaled(l.tile.size(), Qt::KeepAspectRatio);
            const QRectF target(l.tile.center().x() - fitted.width() / 2, l.tile.center().y() - fitted.height() / 2,
                                fitted.width(), fitted.height());
            p.drawImage(target, *cue.thumbnail);
        } else {
            QColor colour;
            const Symbol symbol = kindSymbol(cue.mediaType, colour);
            drawSymbol(p, symbol, colour, l.tile, 16);
        }
        p.restore();
        p.setPen(QPen(withAlpha(system_color::grey(), 0.3), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(clip);
    }

    // Title line with its badges.
    const TitleRuns runs = titleRuns(cue, l.title);
    p.save();
    // Clips the title and detail text to l.text, so long names and badges cannot spill into the
    // control strip.
    p.setClipRect(l.text);
    p.setFont(rowFont(13, QFont::Bold));
    p.setPen(primary);
    p.drawText(runs.name, Qt::AlignLeft | Qt::AlignVCenter, cue.name);
    const auto drawPill = [&p](const QRectF& r, const QColor& fill, const QColor& text, const QFont& font,
                               const QString& s, double radius) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, radius, radius);
        p.setFont(font);
        p.setPen(text);
        p.drawText(r, Qt::AlignCenter, s);
    };
    if (!runs.sequence.isNull())
        drawPill(runs.sequence, withAlpha(kPurple, 0.85), Qt::white, rowFont(8, QFont::Bold, true),
                 playlist_rules::sequenceBadgeText(cue), 3);
    if (!runs.speed.isNull())
        drawPill(runs.speed, kOrange, Qt::black, rowFont(8, QFont::Bold, true),
                 playlist_rules::speedBadgeText(cue.playbackSpeed), 3);
    const std::vector<PlaylistItem>& items = vm.items();
    if (!runs.jump.isNull()) {
        // The jump pill takes its colour from the target cue, and the targeted-by pill from this
        // cue's own ID, so both ends of a jump share a colour.
        const QColor colour = vm.jumpColors().colorOf(*cue.jumpTargetID);
        const QColor ink = playlist_rules::JumpColors::isLight(colour) ? QColor(Qt::black) : QColor(Qt::white);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRoundedRect(runs.jump, 4, 4);
        drawSymbol(p, Symbol::jump, ink, QRectF(runs.jump.left() + 5, runs.jump.top(), 8, runs.jump.height()), 8);
        p.setFont(rowFont(9, QFont::Bold));
        p.setPen(ink);
        // Text starts after the 5-px padding, the 8-px symbol and a 3-px gap, matching the extra
        // width titleRuns reserved.
        p.drawText(runs.jump.adjusted(5 + 8 + 3, 0, -5, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   playlist_rules::jumpBadgeText(items, vm.jumpIndex(), cue));
    }
    if (!runs.targetedBy.isNull()) {
        const QColor colour = vm.jumpColors().colorOf(cue.id);
        p.setPen(QPen(colour, 1.5));
        p.setBrush(withAlpha(colour, 0.25));
        // Inset by 0.75, half the 1.5-px pen, so the stroke stays inside the laid-out pill.
        p.drawRoundedRect(runs.targetedBy.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
        drawSymbol(p, Symbol::target, colour,
                   QRectF(runs.targetedBy.left() + 4, runs.targetedBy.top(), 8, runs.targetedBy.height()), 8);
        p.setFont(rowFont(8, QFont::Bold));
        p.setPen(colour);
        p.drawText(runs.targetedBy.adjusted(4 + 8 + 3, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   playlist_rules::targetedByText(items, vm.jumpIndex(), cue));
    }

    // Detail line: duration, and the progress of the cue on air.
    const QFont caption = rowFont(11);
    p.setFont(caption);
    // A cue counts as missing only when it has no duration and the view model reports it missing;
    // the duration text is then red.
    const bool missing = !cue.duration && vm.isMissing(cue);
    p.setPen(missing ? system_color::red() : secondary);
    const QString duration = playlist_rules::durationText(cue.duration, missing);
    const double durationWidth = QFontMetricsF(caption).horizontalAdvance(duration);
    p.drawText(QRectF(l.detail.left(), l.detail.top(), durationWidth + 1, l.detail.height()),
               Qt::AlignLeft | Qt::AlignVCenter, duration);
    // The progress track appears only on the cue on air with a positive duration, 8 px after the
    // duration text.
    if (state.activeProgram && cue.duration && *cue.duration > 0) {
        const QRectF track(l.detail.left() + durationWidth + 8, l.detail.center().y() - 1.5,
                           CueRowLayout::kProgressWidth, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(divider);
        p.drawRoundedRect(track, 1, 1);
        const double filled = playlist_rules::progressWidth(vm.programTime(), *cue.duration);
        // A zero width skips the bar. The bar takes the cue's colour, or blue when the cue has
        // none.
        if (filled > 0) {
            p.setBrush(cue.cueColor == model::CueColor::none ? system_color::blue()
                                                             : toQColor(model::color(cue.cueColor)));
            p.drawRoundedRect(QRectF(track.left(), track.top(), filled, 3), 1, 1);
        }
    }
    p.restore();

    // Control strip.
    if (state.activeProgram) {
        p.setFont(rowFont(10, QFont::Normal, true));
        p.setPen(withAlpha(primary, 0.8));
        // The timecode is right-aligned in its own slot, so its width changes do not move the
        // buttons.
        p.drawText(l.timeSlot, Qt::AlignRight | Qt::AlignVCenter,
                   playlist_rules::activeTimecodeText(vm.programTime(), cue.duration));
    }
    // Active toggles are filled discs with white symbols; inactive ones are outlined in the
    // divider colour with secondary-coloured symbols.
    if (cue.isLooping)
        drawButton(p, l.loop, Symbol::loop, Qt::white, system_color::blue(), divider);
    else
        drawButton(p, l.loop, Symbol::loop, secondary, std::nullopt, divider);
    const AutoFollowLook follow = autoFollowLook(
        playlist_rules::autoFollowMode(cue, vm.isAutoPlay(), vm.isLastCue(cue.id)), cue, vm.jumpColors(), secondary);
    drawButton(p, l.autoFollow, follow.symbol, follow.symbolColour, follow.fill, divider);
    if (cue.isMuted)
        drawButton(p, l.mute, Symbol::speakerSlash, Qt::white, kDeleteRed, divider);
    else
        drawButton(p, l.mute, Symbol::speakerWave, secondary, std::nullopt, divider);
    // The delete button is always a filled red disc.
    drawButton(p, l.remove, Symbol::trash, Qt::black, kDeleteRed, divider);
    drawSymbol(p, Symbol::dragHandle, secondary, l.handle, 12);
}

// Group markers show a rounded band (tinted blue when selected), an expand chevron, the elided
// name, and delete and drag controls, with no badge, tile or state colours.
void CueRowDelegate::paintGroup(QPainter& p, const QRectF& rect, const PlaylistItem& cue) const
{
    const PlaylistViewModel& vm = model_.viewModel();
    const playlist_rules::RowState state = vm.stateOf(cue);
    const model::AppTheme theme = vm.theme();
    const double brightness = vm.brightness();
    const QColor primary = primaryTextColor(theme, brightness);
    const QColor secondary = toQColor(model::secondaryTextColor(theme, brightness));
    const CueRowLayout::Group l = CueRowLayout::group(rect.width());
    p.fillRect(QRectF(0, 0, rect.width(), rect.height() - 1), toQColor(model::backgroundColor(theme, brightness)));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(state.selected ? withAlpha(system_color::blue(), 0.3)
                              : withAlpha(toQColor(model::surfaceColor(theme, brightness)), 0.8));
    p.drawRoundedRect(l.background, 6, 6);
    drawSymbol(p, cue.isGroupExpanded ? Symbol::chevronDown : Symbol::chevronRight, primary, l.chevron, 14);
    p.setFont(rowFont(16, QFont::Bold));
    p.setPen(primary);
    p.drawText(l.name, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(p.font()).elidedText(cue.name, Qt::ElideRight, l.name.width()));
    // A filled disc ignores its outline in both drawing and cache key, so an empty colour is
    // passed.
    drawButton(p, l.remove, Symbol::trash, Qt::white, kDeleteRed, {});
    drawSymbol(p, Symbol::dragHandle, secondary, l.handle, 12);
}

// Rebuilds the layout from the same width and label as painting, so hit areas match the drawn
// buttons; `at` is in row-local coordinates. Groups only explain their delete button. For cues,
// the control-strip buttons are checked first, then the jump and targeted-by pills, and an empty
// string means no tip.
QString CueRowDelegate::helpText(const PlaylistItem& cue, qint64 originalIndex, double width, QPointF at) const
{
    const PlaylistViewModel& vm = model_.viewModel();
    if (cue.mediaType == MediaType::group) {
        const CueRowLayout::Group l = CueRowLayout::group(width);
        return CueRowLayout::hitGroup(l, at) == CueRowLayout::Hit::remove ? QStringLiteral("Delete this group marker")
                                                                          : QString();
    }
    const CueRowLayout::Cue l = CueRowLayout::cue(width, playlist_rules::badgeLabel(cue, originalIndex));
    switch (CueRowLayout::hitCue(l, at)) {
    case CueRowLayout::Hit::loop: return QStringLiteral("Toggle looping for this cue");
    case CueRowLayout::Hit::autoFollow:
        return playlist_rules::autoFollowHelp(playlist_rules::autoFollowMode(cue, vm.isAutoPlay(), vm.isLastCue(cue.id)));
    case CueRowLayout::Hit::mute: return cue.isMuted ? QStringLiteral("Unmute this cue") : QStringLiteral("Mute this cue");
    case CueRowLayout::Hit::remove: return QStringLiteral("Delete this cue from the playlist");
    default: break;
    }
    const TitleRuns runs = titleRuns(cue, l.title);
    // A null rectangle from titleRuns contains no point, so absent badges are never hit.
    if (runs.jump.contains(at))
        return playlist_rules::jumpBadgeHelp(vm.items(), vm.jumpIndex(), cue);
    if (runs.targetedBy.contains(at))
        return playlist_rules::targetedByHelp(vm.items(), vm.jumpIndex(), cue);
    return {};
}

bool CueRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                               const QModelIndex& index)
{
    const PlaylistItem* cue = model_.itemAt(index.row());
    // Events other than tooltips, and rows without a cue, go to the base class.
    if (!event || !cue || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = helpText(*cue, model_.originalIndexAt(index.row()), option.rect.width(),
                                  QPointF(event->pos() - option.rect.topLeft()));
    if (text.isEmpty()) {
        // An empty text hides any tip still showing from another button and ignores the event, but
        // returns true so the base class does not show the item's own tooltip.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    QToolTip::showText(event->globalPos(), text, view);
    return true;
}

}  // namespace tv::ui
