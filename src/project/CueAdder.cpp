/*
 * Turns a URL, a duration or a name into a filled playlist item and hands it to commit. commit
 * registers an undo closure, inserts the item into a copy of the host's list and writes the list
 * back in one assignment. Each add numbers its cue from the current list with nextCueNumber. Media
 * cues also take the settings defaults and a bookmark, and only media adds ask the host to load
 * metadata. While Show Mode is locked, every add except addImageSequenceCue returns early;
 * addCompositionCue still returns an unlisted item.
 */
#include "project/CueAdder.h"

#include "media/ImageSequenceDetector.h"
#include "model/CompositionTimeline.h"
#include "model/SupportedMediaFormats.h"
#include "platform/UndoManager.h"
#include "project/CueNumbering.h"

#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace tv::project {

namespace {

using model::MediaType;
using model::PlaylistItem;
using namespace Qt::Literals::StringLiterals;

// The file URL of an empty path: what cues without media point at.
QUrl noMediaURL() { return QUrl::fromLocalFile(QString()); }

// The kind comes from the lower-cased extension alone: 'clip.PNG' gives 'png', an image, and an
// unknown or missing extension falls through to video.
MediaType kindOfFile(const QUrl& url)
{
    const QString extension = QFileInfo(url.fileName()).suffix().toLower();
    if (model::SupportedMediaFormats::imageExtensions().contains(extension))
        return MediaType::image;
    if (model::SupportedMediaFormats::audioExtensions().contains(extension))
        return MediaType::audio;
    return MediaType::video;
}

// A dot at index 0 is kept, so '.hidden' stays whole, while 'show.final.mov' becomes 'show.final'.
QString nameWithoutExtension(const QUrl& url)
{
    const QString name = url.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

}  // namespace

// Reads the defaults afresh on each call, so a settings change applies to the next cue; only
// fades, looping and gravity are set, never durations.
void CueAdder::applyDefaults(PlaylistItem& item) const
{
    const NewCueDefaults defaults = host_.newCueDefaults();
    item.fadeInDuration = defaults.fadeInDuration;
    item.fadeOutDuration = defaults.fadeOutDuration;
    item.isLooping = defaults.isLooping;
    item.videoGravity = defaults.videoGravity;
}

// The undo closure is registered before the list changes and holds only the id and a host pointer,
// so undo removes that cue wherever it now sits. The action name is set only outside an undo or
// redo, so replaying a step does not rename it.
void CueAdder::commit(PlaylistItem item, Placement placement, const QString& actionName, bool loadsMetadata)
{
    platform::UndoManager& undo = host_.undoManager();
    if (!undo.isUndoing() && !undo.isRedoing())
        undo.setActionName(actionName);
    CueAddHost* host = &host_;
    undo.registerUndo(host_.undoTarget(), [host, id = item.id, actionName] { host->removeItems({id}, actionName); });

    // With no selection, or when the selected id is no longer listed, the cue goes at the end.
    // Example: [A, B, C] with B selected and afterSelection gives [A, B, X, C].
    std::vector<PlaylistItem> items = host_.items();
    auto position = items.end();
    if (placement == Placement::afterSelection) {
        if (const auto selected = host_.selectedItemID()) {
            const auto found =
                std::find_if(items.begin(), items.end(), [&](const PlaylistItem& cue) { return cue.id == *selected; });
            if (found != items.end())
                position = found + 1;
        }
    }
    items.insert(position, item);
    host_.setItems(std::move(items));

    // An existing selection is kept; the new cue is selected only when nothing was.
    if (!host_.selectedItemID())
        host_.selectItem(item.id);
    if (loadsMetadata)
        host_.loadCueMetadata(item);
}

void CueAdder::addCue(const QUrl& url)
{
    if (host_.isShowModeLocked())
        return;
    // A file that is a frame of a sequence is added as the whole sequence, detected at
    // kSequenceFrameRate, instead of taking the single-file path below.
    if (const auto sequence = media::ImageSequenceDetector::detectSequence(url, kSequenceFrameRate)) {
        addImageSequenceCue(*sequence);
        return;
    }
    const QString name = nameWithoutExtension(url);
    PlaylistItem item(url, name, kindOfFile(url));
    item.cueID = nextCueNumber(host_.items());
    applyDefaults(item);
    // Stills have no length of their own, so kStillImageDuration (10 s) becomes both duration and
    // out point.
    if (item.mediaType == MediaType::image) {
        item.duration = kStillImageDuration;
        item.outPoint = kStillImageDuration;
    }
    item.bookmarkData = host_.makeBookmark(url);
    // A failed bookmark is reported, but the cue is still added, without bookmark data.
    if (!item.bookmarkData)
        host_.reportBookmarkFailure(url);
    commit(std::move(item), Placement::append, u"Add Cue ("_s + name + u")"_s, true);
}

void CueAdder::addImageSequenceCue(const model::ImageSequenceDescriptor& descriptor)
{
    // With no frames listed, the cue points at the sequence's directory.
    const QUrl url = descriptor.frameURLs.empty() ? descriptor.directoryURL : descriptor.frameURLs.front();
    PlaylistItem item(url, descriptor.pattern, MediaType::imageSequence);
    item.imageSequenceDescriptor = descriptor;
    item.cueID = nextCueNumber(host_.items());
    // Example: 240 frames at 24 fps give 10 s; a zero rate or zero count gives 0 instead of a
    // division.
    const double duration = descriptor.frameRate > 0.0 && descriptor.frameCount > 0
                                ? static_cast<double>(descriptor.frameCount) / descriptor.frameRate
                                : 0.0;
    item.duration = duration;
    item.outPoint = duration;
    applyDefaults(item);
    item.bookmarkData = host_.makeBookmark(descriptor.directoryURL);  // a failure is not reported
    commit(std::move(item), Placement::append, u"Add Image Sequence ("_s + descriptor.pattern + u")"_s, true);
}

void CueAdder::addWaitCue(double durationSeconds)
{
    if (host_.isShowModeLocked())
        return;
    PlaylistItem item(noMediaURL(), u"Wait Cue"_s, MediaType::wait);
    item.cueID = nextCueNumber(host_.items());
    item.duration = durationSeconds;
    item.outPoint = durationSeconds;
    // Wait cues are linked to the next cue and get no defaults and no bookmark; the false flag
    // skips metadata loading.
    item.isLinked = true;
    commit(std::move(item), Placement::afterSelection, u"Add Wait Cue"_s, false);
}

void CueAdder::addGroupCue(const QString& name)
{
    if (host_.isShowModeLocked())
        return;
    PlaylistItem item(noMediaURL(), name, MediaType::group);
    item.cueID = nextCueNumber(host_.items());
    commit(std::move(item), Placement::afterSelection, u"Add Group Cue"_s, false);
}

PlaylistItem CueAdder::addCompositionCue(const QString& name)
{
    PlaylistItem item(noMediaURL(), name, MediaType::composition);
    // Under Show Mode the returned item has no cue number and no timeline, and it is not in the
    // list.
    if (host_.isShowModeLocked())
        return item;
    model::CompositionTimeline timeline;
    timeline.id = QUuid::createUuid();
    timeline.name = name;
    item.duration = timeline.duration();
    item.compositionTimeline = std::make_shared<const model::CompositionTimeline>(std::move(timeline));
    item.cueID = nextCueNumber(host_.items());
    // Passed by copy, so the caller gets the same item, with the same id, as the one listed.
    commit(item, Placement::afterSelection, u"Add Composition Cue"_s, false);
    return item;
}

}  // namespace tv::project
