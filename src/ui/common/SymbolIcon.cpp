/*
 * Resolves each Symbol to an SVG resource, swaps its currentColor for the requested colour and
 * renders it into a square pixmap. Finished pixmaps are kept in one shared hash keyed by path,
 * colour, pixel count and ratio. pixmap is the only rendering path: icon bundles its 1x and 2x
 * results. isValid parses the file on every call and caches nothing.
 */
#include "ui/common/SymbolIcon.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace tv::ui {

namespace {

// Gives each enumerator its file's base name, which is the enumerator in kebab case except for
// dragHandle's "line-3".
const char* fileName(Symbol symbol)
{
    switch (symbol) {
    case Symbol::play: return "play";
    case Symbol::brightness: return "brightness";
    case Symbol::midiMap: return "midi-map";
    case Symbol::undoHistory: return "undo-history";
    case Symbol::settings: return "settings";
    case Symbol::theme: return "theme";
    case Symbol::close: return "close";
    case Symbol::display: return "display";
    case Symbol::sliders: return "sliders";
    case Symbol::lockShield: return "lock-shield";
    case Symbol::book: return "book";
    case Symbol::envelope: return "envelope";
    case Symbol::application: return "application";
    case Symbol::keyboard: return "keyboard";
    case Symbol::folder: return "folder";
    case Symbol::speaker: return "speaker";
    case Symbol::radioWaves: return "radio-waves";
    case Symbol::network: return "network";
    case Symbol::clock: return "clock";
    case Symbol::lightbulb: return "lightbulb";
    case Symbol::sync: return "sync";
    case Symbol::info: return "info";
    case Symbol::document: return "document";
    case Symbol::magnifier: return "magnifier";
    case Symbol::copy: return "copy";
    case Symbol::checkmark: return "checkmark";
    case Symbol::chevronDown: return "chevron-down";
    case Symbol::chevronUp: return "chevron-up";
    case Symbol::restore: return "restore";
    case Symbol::clearCircle: return "clear-circle";
    case Symbol::openExternal: return "open-external";
    case Symbol::seal: return "seal";
    case Symbol::sparkles: return "sparkles";
    case Symbol::hand: return "hand";
    case Symbol::lock: return "lock";
    case Symbol::docBadgePlus: return "doc-badge-plus";
    case Symbol::plusCircleFill: return "plus-circle-fill";
    case Symbol::film: return "film";
    case Symbol::musicNote: return "music-note";
    case Symbol::photo: return "photo";
    case Symbol::photoStack: return "photo-stack";
    case Symbol::timer: return "timer";
    case Symbol::squareStack: return "square-stack";
    case Symbol::loop: return "loop";
    case Symbol::speakerSlash: return "speaker-slash";
    case Symbol::speakerWave: return "speaker-wave";
    case Symbol::trash: return "trash";
    case Symbol::dragHandle: return "line-3";
    case Symbol::chevronRight: return "chevron-right";
    case Symbol::arrowDown: return "arrow-down";
    case Symbol::arrowUp: return "arrow-up";
    case Symbol::arrowLeft: return "arrow-left";
    case Symbol::arrowUpDown: return "arrow-up-down";
    case Symbol::pause: return "pause";
    case Symbol::jump: return "jump";
    case Symbol::circle: return "circle";
    case Symbol::circleFill: return "circle-fill";
    case Symbol::checkmarkCircleFill: return "checkmark-circle-fill";
    case Symbol::slashCircle: return "slash-circle";
    case Symbol::target: return "target";
    case Symbol::backward: return "backward";
    case Symbol::forward: return "forward";
    case Symbol::stop: return "stop";
    case Symbol::waveform: return "waveform";
    case Symbol::link: return "link";
    case Symbol::folderGear: return "folder-gear";
    case Symbol::number: return "number";
    case Symbol::pin: return "pin";
    case Symbol::pinFill: return "pin-fill";
    case Symbol::closeCircle: return "close-circle";
    case Symbol::displayPair: return "display-pair";
    case Symbol::layers: return "layers";
    case Symbol::windowOnRectangle: return "window-on-rectangle";
    case Symbol::popOut: return "pop-out";
    case Symbol::redock: return "redock";
    case Symbol::fullScreen: return "full-screen";
    case Symbol::video: return "video";
    case Symbol::arrowsUpDown: return "arrows-up-down";
    case Symbol::plus: return "plus";
    case Symbol::aspectRatio: return "aspect-ratio";
    case Symbol::cableConnector: return "cable-connector";
    case Symbol::squareSplit: return "square-split";
    case Symbol::squareGrid: return "square-grid";
    case Symbol::shuffle: return "shuffle";
    case Symbol::square: return "square";
    case Symbol::squareFill: return "square-fill";
    case Symbol::skipBackward: return "skip-backward";
    case Symbol::scissors: return "scissors";
    case Symbol::clipboard: return "clipboard";
    case Symbol::distributeHorizontal: return "distribute-horizontal";
    case Symbol::distributeVertical: return "distribute-vertical";
    case Symbol::flag: return "flag";
    case Symbol::arrowBarLeft: return "arrow-bar-left";
    case Symbol::arrowBarRight: return "arrow-bar-right";
    case Symbol::arrowBarUp: return "arrow-bar-up";
    case Symbol::arrowBarDown: return "arrow-bar-down";
    case Symbol::arrowLeftRight: return "arrow-left-right";
    case Symbol::star: return "star";
    case Symbol::starFill: return "star-fill";
    case Symbol::warning: return "warning";
    case Symbol::lockOpen: return "lock-open";
    case Symbol::diamond: return "diamond";
    case Symbol::diamondFill: return "diamond-fill";
    case Symbol::videoBadgeWaveform: return "video-badge-waveform";
    case Symbol::sparklesRectangleStack: return "sparkles-rectangle-stack";
    case Symbol::chartBars: return "chart-bars";
    case Symbol::arrowRightCircleFill: return "arrow-right-circle-fill";
    }
    // Reached only for a value that no case matches, such as a cast integer. It falls back to the
    // close symbol's file so a path always results.
    return "close";
}

// Views ask again on every refresh with the same few colours; parsing and
// drawing the SVG each time showed in the header's refresh. Main thread.
constexpr qsizetype kMaxCachedPixmaps = 256;

// Created on first use and shared by every SymbolIcon. Entries live until the cache is cleared.
QHash<QString, QPixmap>& pixmapCache()
{
    static QHash<QString, QPixmap> cache;
    return cache;
}

QByteArray tintedSource(const QString& path, const QColor& color)
{
    // A missing resource yields an empty array, which the SVG renderer rejects. Callers then get a
    // transparent pixmap, or false from isValid.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray source = file.readAll();
    // QtSvg knows no CSS colour inheritance; the fill and stroke take the
    // colour literally. Opacity goes separately: SVG colours have no alpha.
    source.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    return source;
}

}  // namespace

QString SymbolIcon::resourcePath() const
{
    // For example, Symbol::chevronDown gives ":/icons/chevron-down.svg".
    return QStringLiteral(":/icons/") + QString::fromLatin1(fileName(symbol_)) + QStringLiteral(".svg");
}

bool SymbolIcon::isValid() const
{
    // The black colour does not matter here; validity depends only on whether the recoloured file
    // parses.
    QSvgRenderer renderer(tintedSource(resourcePath(), Qt::black));
    return renderer.isValid();
}

QPixmap SymbolIcon::pixmap(const QColor& color, int size, qreal devicePixelRatio) const
{
    // The size is rounded to device pixels with a minimum of 1. Size 16 at ratio 1.5 gives 24 px,
    // and size 0 still gives 1.
    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    // The key holds the colour with its alpha, and both the pixel count and the ratio. Two ratios
    // can round to the same pixel count (16 at 1.49 and at 1.5 both give 24) yet need a different
    // devicePixelRatio on the result.
    const QString key = resourcePath() + QLatin1Char('|') + color.name(QColor::HexArgb) + QLatin1Char('|')
                        + QString::number(pixels) + QLatin1Char('|') + QString::number(devicePixelRatio);
    QHash<QString, QPixmap>& cache = pixmapCache();
    // A hit returns the stored pixmap; QPixmap is implicitly shared, so no pixels are copied.
    if (const auto found = cache.constFind(key); found != cache.cend())
        return *found;
    // The pixmap is cleared to transparent first, so an invalid SVG still returns a blank pixmap
    // of the right size, which is cached like any other.
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    // The source is read and recoloured again on every miss; only the finished pixmap is cached.
    QSvgRenderer renderer(tintedSource(resourcePath(), color));
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The opacity carries the alpha that the hex colour written into the SVG lost.
        painter.setOpacity(color.alphaF());
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    }
    // The ratio is set after painting, so rendering used raw pixel coordinates and consumers then
    // see `size` device-independent pixels.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // When the cache is full, the whole cache is dropped rather than one entry evicted, and the
    // new pixmap becomes its only entry.
    if (cache.size() >= kMaxCachedPixmaps)
        cache.clear();
    cache.insert(key, pixmap);
    return pixmap;
}

QIcon SymbolIcon::icon(const QColor& color, int size) const
{
    QIcon icon;
    // One pixmap per ratio lets QIcon choose the sharper one on high-density screens. Both go
    // through the cache.
    for (qreal ratio : {1.0, 2.0})
        icon.addPixmap(pixmap(color, size, ratio));
    return icon;
}

}  // namespace tv::ui
