// The batch relink from a show folder: the folder asked for, indexed on the
// thread pool, and applied to the cue list and the compositor on the main
// thread. Members of ProjectFileManager.

#include "diagnostics/ErrorManager.h"
#include "project/MediaIndex.h"
#include "project/MediaRelink.h"
#include "project/ProjectBookmarks.h"
#include "project/ProjectFileManager.h"
#include "project/ProjectHub.h"
#include "project/ProjectPanels.h"
#include "project/StageCompositorTarget.h"
#include "media/MediaReachabilityCache.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <memory>
#include <utility>

namespace tv::project {

namespace {

// What both relinks read: the hub's reachability cache, bookmarks for the
// relinked files, and the cue metadata loader.
RelinkContext relinkContextOf(const ProjectFileManager::Services& services)
{
    // The reachability cache pointer is copied as it is, so the context can carry a null cache
    // when the hub has none.
    RelinkContext context;
    context.reachability = services.reachabilityCache;
    if (auto* bookmarks = services.bookmarks) {
        // Without a bookmarks service makeBookmark stays empty. A failed create gives nullopt
        // instead of a bookmark.
        context.makeBookmark = [bookmarks](const QUrl& url) -> std::optional<QByteArray> {
            auto made = bookmarks->create(url);
            if (!made)
                return std::nullopt;
            return *made;
        };
    }
    context.loadMetadata = services.loadCueMetadata;
    return context;
}

// The caller's completion, shared by the copies the relink's steps hold;
// only the first call runs it. Called on the main thread only.
class OnceCompletion {
public:
    // The function sits behind a shared_ptr, so every copy of this object shares the same
    // completion.
    explicit OnceCompletion(std::function<void()> completion)
        : completion_(std::make_shared<std::function<void()>>(std::move(completion)))
    {
    }
    void operator()() const
    {
        // std::exchange leaves nullptr behind and returns the stored function. The first call
        // therefore gets the function and runs it, and every later call gets an empty one and does
        // nothing.
        if (auto completion = std::exchange(*completion_, nullptr))
            completion();
    }

private:
    std::shared_ptr<std::function<void()>> completion_;
};

}  // namespace

// What the relink reads and changes, on the manager's neighbours.
class ProjectFileManager::RelinkHost final : public MediaRelinkHost {
public:
    RelinkHost(ProjectFileManager& manager, ProjectHub& hub) : m_(manager), hub_(hub) {}

    [[nodiscard]] std::vector<model::PlaylistItem> items() const override { return *hub_.sharedItems(); }
    // The position is checked against the current list before editItems is called, so an
    // out-of-range position leaves the list untouched.
    void replaceItem(std::size_t position, const model::PlaylistItem& item) override
    {
        if (position >= hub_.sharedItems()->size())
            return;
        hub_.editItems([&](ProjectHub::CueList& items) { items[position] = item; });
    }
    // Returns nullopt when there is no compositor, so the relink has no timeline to change.
    [[nodiscard]] std::optional<model::CompositionTimeline> compositorTimeline() const override
    {
        if (auto* compositor = m_.services_.compositor)
            return compositor->timeline();
        return std::nullopt;
    }
    void setCompositorTimeline(const model::CompositionTimeline& timeline) override
    {
        if (auto* compositor = m_.services_.compositor)
            compositor->setTimeline(timeline);
    }
    // Without a panels neighbour the alert is dropped silently.
    void showAlert(const QString& title, const QString& informativeText, bool warningStyle) override
    {
        if (auto* panels = m_.services_.panels)
            panels->showAlert(title, informativeText, warningStyle);
    }
    void logStatus(const QString& text) override { m_.logStatus(text); }

private:
    ProjectFileManager& m_;
    ProjectHub& hub_;
};

// Asks for the folder through the panels and runs no completion.
void ProjectFileManager::batchRelinkFromShowFolder()
{
    batchRelinkFromShowFolder(std::nullopt, {});
}

// Every path calls done exactly once: directly on early exit or cancel, or after the index has
// been applied.
void ProjectFileManager::batchRelinkFromShowFolder(const std::optional<QString>& folder,
                                                   std::function<void()> completion)
{
    const OnceCompletion done(std::move(completion));
    if (!services_.hub) {
        done();
        return;
    }
    QPointer<ProjectFileManager> self(this);
    // Each indexing step takes its own copy of done; all copies share one completion.
    const auto indexFolder = [self, done](const QString& chosen) {
        if (!self) {
            done();
            return;
        }
        // A newer relink supersedes this one: its index is dropped unused.
        const std::uint64_t generation = ++self->relinkGeneration_;
        // The folder is indexed on the global thread pool. The index is held by a shared_ptr, so
        // the queued main-thread call can take it without copying it.
        QThreadPool::globalInstance()->start([self, generation, chosen, done] {
            auto index = std::make_shared<const MediaIndex>(buildMediaIndex(chosen));
            // A queued call on the application object brings the index back to the main thread,
            // where applyRelinkIndex touches the hub.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, generation, chosen, index, done] {
                    // done runs even when the manager is gone, so the caller is always answered.
                    if (self)
                        self->applyRelinkIndex(generation, chosen, *index);
                    done();
                },
                Qt::QueuedConnection);
        });
    };
    // A folder passed in skips the panel and is indexed straight away.
    if (folder) {
        indexFolder(*folder);
        return;
    }
    if (!services_.panels) {
        done();
        return;
    }
    services_.panels->chooseShowFolder([indexFolder, done](std::optional<QUrl> chosen) {
        // A cancelled or empty answer completes without indexing anything.
        if (!chosen || chosen->isEmpty()) {
            done();
            return;
        }
        indexFolder(chosen->toLocalFile());
    });
}

// The generation is checked first. For example, relink A takes generation 1, then relink B takes
// generation 2; when A's index arrives, 1 does not equal 2, so A's index is never applied.
void ProjectFileManager::applyRelinkIndex(std::uint64_t generation, const QString& folder, const MediaIndex& index)
{
    if (generation != relinkGeneration_ || !services_.hub)
        return;
    const RelinkContext context = relinkContextOf(services_);
    RelinkHost host(*this, *services_.hub);
    (void)applyBatchRelink(host, errors(), folder, index, context, !runsUnderTestHarness());
}

// Needs both a hub and panels. An itemID that is not in the current list does nothing.
void ProjectFileManager::relinkMissingMedia(const QUuid& itemID)
{
    using namespace Qt::Literals::StringLiterals;
    if (!services_.hub || !services_.panels)
        return;
    const std::shared_ptr<const ProjectHub::CueList> items = services_.hub->sharedItems();
    const auto cue = std::find_if(items->begin(), items->end(), [&itemID](const auto& c) { return c.id == itemID; });
    if (cue == items->end())
        return;
    // The cue's name is copied before the panel opens, so the prompt does not depend on the list
    // staying alive.
    const QString name = cue->name;
    QPointer<ProjectFileManager> self(this);
    services_.panels->chooseRelinkFile(
        u"Relink Missing Media: "_s + name, u"Select the new file location for '"_s + name + u"'"_s,
        [self, itemID](std::optional<QUrl> chosen) {
            // A cancel, an empty URL or a destroyed manager ends the relink with nothing changed.
            if (self && chosen && !chosen->isEmpty())
                self->finishRelink(itemID, *chosen);
        });
}

void ProjectFileManager::finishRelink(const QUuid& itemID, const QUrl& chosen)
{
    if (!services_.hub)
        return;
    const RelinkContext context = relinkContextOf(services_);
    RelinkHost host(*this, *services_.hub);
    // Without the hub's cache no other cue is known to be missing: no scan.
    media::MediaReachabilityCache unchecked;
    media::MediaReachabilityCache& reachability = services_.reachabilityCache ? *services_.reachabilityCache : unchecked;
    // When relinkOneCue returns a folder, a batch relink runs from that folder with no panel and
    // no completion.
    if (const std::optional<QString> folder = relinkOneCue(host, errors(), reachability, itemID, chosen, context))
        batchRelinkFromShowFolder(*folder, {});
}

}  // namespace tv::project
