/*
 * Adapts the playlist manager to the cue adder's host interface. It forwards list, selection,
 * show-lock, removal and undo calls to the hub, creates bookmarks through the project bookmarks,
 * and takes new-cue defaults, error reporting and metadata loading from the optional collaborators
 * in Options.
 */
#include "app/HubCueAddHost.h"

#include "diagnostics/AppError.h"
#include "diagnostics/ErrorManager.h"
#include "playout/PlaybackController.h"
#include "playout/PlaylistManager.h"
#include "project/ProjectBookmarks.h"
#include "project/ProjectSettingsTarget.h"

#include <QMetaObject>
#include <QPointer>

namespace tv::app {

HubCueAddHost::HubCueAddHost(playout::PlaylistManager& hub, project::ProjectBookmarks& bookmarks, Options options)
    : hub_(hub), bookmarks_(bookmarks), options_(std::move(options))
{
}

std::vector<model::PlaylistItem> HubCueAddHost::items() const { return hub_.items(); }

void HubCueAddHost::setItems(std::vector<model::PlaylistItem> items) { hub_.setItems(std::move(items)); }

std::optional<QUuid> HubCueAddHost::selectedItemID() const
{
    const auto& selected = hub_.selectedItem();
    // Gives the ID of the hub's selected cue, or none when nothing is selected.
    return selected ? std::optional<QUuid>(selected->id) : std::nullopt;
}

void HubCueAddHost::selectItem(const QUuid& id)
{
    // Selection goes through the playback controller. An ID that is not in the hub's list is
    // ignored.
    if (const auto cue = hub_.itemWithID(id))
        hub_.playbackController().selectItem(*cue);
}

bool HubCueAddHost::isShowModeLocked() const { return hub_.isShowModeLocked(); }

void HubCueAddHost::removeItems(const std::vector<QUuid>& ids, const QString& actionName)
{
    hub_.removeItems(ids, actionName);
}

platform::UndoManager& HubCueAddHost::undoManager() { return hub_.undoManager(); }

// Undo actions are registered against the hub itself.
QObject* HubCueAddHost::undoTarget() { return &hub_; }

project::NewCueDefaults HubCueAddHost::newCueDefaults() const
{
    project::ProjectSettingsTarget* settings = options_.settings;
    // Without settings, the defaults are those of a value-initialised NewCueDefaults.
    if (!settings)
        return {};
    // Fields in order: fade-in duration, fade-out duration, looping, video gravity.
    return {settings->defaultFadeInDuration(), settings->defaultFadeOutDuration(), settings->defaultIsLooping(),
            settings->defaultVideoGravity()};
}

std::optional<QByteArray> HubCueAddHost::makeBookmark(const QUrl& url)
{
    auto bookmark = bookmarks_.create(url);
    if (!bookmark)
        return std::nullopt;
    // Moves the bookmark bytes out of the result instead of copying them.
    return *std::move(bookmark);
}

void HubCueAddHost::reportBookmarkFailure(const QUrl& url)
{
    // Uses the injected error manager, else the shared one.
    diagnostics::ErrorManager* errors = options_.errors ? options_.errors : &diagnostics::ErrorManager::shared();
    // The URL is captured by value, so it stays valid after this call returns.
    QMetaObject::invokeMethod(
        errors,
        [errors, url] { errors->reportAppError(diagnostics::AppError::bookmarkCreationFailed(url), false); },
        Qt::QueuedConnection);
}

void HubCueAddHost::loadCueMetadata(const model::PlaylistItem& item)
{
    // Without a callback, a new cue's metadata is simply not loaded.
    if (options_.loadCueMetadata)
        options_.loadCueMetadata(item);
}

}  // namespace tv::app
