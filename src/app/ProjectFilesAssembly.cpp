/*
 * Puts together the project-file side of the playout hub by setting factories on the hub's
 * services. The hub calls them to make its reachability cache, its project file manager and its
 * watch-folder manager, and it takes ownership of what they return. The assembly keeps non-owning
 * pointers to those objects, and it owns the adapters it builds around the hub: project hub,
 * routing target, metadata loader, cue-add host, transport, recent list and watch-folder target.
 * The watch-folder lambdas read `cueAdds_` and `metadata_` when they are called, not when they are
 * made. `makeProjectFiles` hands `watchfolderTarget_` on only if the watch-folder factory has
 * already run.
 */
#include "app/ProjectFilesAssembly.h"

#include "app/EngineProgramTransport.h"
#include "app/HubCueAddHost.h"
#include "app/HubCueMetadataHost.h"
#include "app/RecentProjectsAdapter.h"
#include "app/WatchfolderProjectTarget.h"
#include "media/MediaReachabilityCache.h"
#include "playout/PlaylistManager.h"
#include "platform/UserDefaults.h"
#include "playout/PlayoutServices.h"
#include "project/CueMetadataLoader.h"
#include "project/OutputRoutingManagerTarget.h"
#include "project/PlaylistManagerHub.h"
#include "project/ProjectFileManager.h"
#include "watchfolders/WatchfolderManager.h"

namespace tv::app {

ProjectFilesAssembly::ProjectFilesAssembly(Neighbours neighbours) : neighbours_(std::move(neighbours)) {}

ProjectFilesAssembly::~ProjectFilesAssembly() = default;

void ProjectFilesAssembly::install(playout::PlayoutServices& services)
{
    // Which cues' media can be reached: the open finds moved media only
    // among the cues it knows to be missing, and the relinks likewise.
    services.make.reachabilityCache = [errors = neighbours_.errorManager](playout::PlaylistManager&) {
        media::MediaReachabilityCache::Options options;
        options.errorManager = errors;
        // An empty weak pointer: the cache is made with no ReachabilityCacheManager, only with the
        // error manager.
        return std::make_unique<media::MediaReachabilityCache>(std::weak_ptr<media::ReachabilityCacheManager>(),
                                                               options);
    };
    services.make.projectFiles = [this](playout::PlaylistManager& hub) { return makeProjectFiles(hub); };
    // Folders whose finished media files become cues; their cues start like
    // the add panels' and load their metadata the same way.
    services.make.watchFolders = [this](playout::PlaylistManager&) {
        watchfolders::WatchfolderManager::Options options;
        options.errors = neighbours_.errorManager;
        options.volumes = neighbours_.volumes;
        // Asked for each new watch-folder cue, so it sees `cueAdds_` as it is then. Before the
        // project files exist, or without bookmarks, the cue gets a value-initialised
        // NewCueSettings.
        options.newCueSettings = [this] {
            if (!cueAdds_)
                return watchfolders::NewCueSettings{};
            const project::NewCueDefaults defaults = cueAdds_->newCueDefaults();
            return watchfolders::NewCueSettings{defaults.fadeInDuration, defaults.fadeOutDuration, defaults.isLooping,
                                                defaults.videoGravity};
        };
        // Reads `metadata_` at call time. Cues found before `makeProjectFiles` has run load no
        // metadata.
        options.loadCueMetadata = [this](const model::PlaylistItem& cue) {
            if (metadata_)
                metadata_->loadCueMetadata(cue.id, cue.url, cue.mediaType, cue.name);
        };
        auto manager = std::make_unique<watchfolders::WatchfolderManager>(std::move(options));
        // Only a plain pointer is kept: the returned unique_ptr hands the manager to the hub.
        watchfolders_ = manager.get();
        // Made here so that `makeProjectFiles` can pass it on as `project.watchFolders`. It refers
        // to the manager the hub now owns.
        watchfolderTarget_ = std::make_unique<WatchfolderProjectTarget>(*manager);
        return manager;
    };
}

std::unique_ptr<project::ProjectFileManager> ProjectFilesAssembly::makeProjectFiles(playout::PlaylistManager& hub)
{
    // Each call replaces the adapters that an earlier call made, starting with this one.
    projectHub_ = std::make_unique<project::PlaylistManagerHub>(hub);
    project::ProjectFileManager::Services project;
    project.hub = projectHub_.get();
    // The routing function is asked once, here. If there is no function or it returns null,
    // `project.routing` stays unset and `routing_` stays empty.
    if (output::OutputRoutingManager* routing = neighbours_.routing ? neighbours_.routing() : nullptr) {
        routing_ = std::make_unique<project::OutputRoutingManagerTarget>(*routing, &hub.audioEngine());
        project.routing = routing_.get();
    }
    project.settings = neighbours_.settings ? neighbours_.settings() : nullptr;
    project.panels = neighbours_.panels;
    project.bookmarks = neighbours_.bookmarks;
    project.sessionRecovery = hub.services().sessionRecovery;
    project.recoveryManager = neighbours_.recoveryManager ? neighbours_.recoveryManager() : nullptr;
    project.reachabilityCache = hub.services().reachabilityCache;
    project.errorManager = neighbours_.errorManager;
    project.stageSync = neighbours_.stageSync;
    project.externalControl = neighbours_.externalControl ? neighbours_.externalControl() : nullptr;
    project.compositor = neighbours_.compositor ? neighbours_.compositor() : nullptr;
    project.watchFolders = watchfolderTarget_.get();
    // Uses the hub's own defaults when it has them, otherwise UserDefaults::standard(). Failed
    // writes go to the neighbours' error manager.
    recentProjects_ = std::make_unique<RecentProjectsAdapter>(
        hub.services().defaults ? *hub.services().defaults : platform::UserDefaults::standard(), neighbours_.errorManager);
    project.recentProjects = recentProjects_.get();
    // Durations, thumbnails and waveforms of added, opened and restored
    // cues load in the background into the hub's list.
    metadataHost_ = std::make_unique<HubCueMetadataHost>(hub);
    metadata_ = std::make_unique<project::CueMetadataLoader>(*metadataHost_, project::CueMetadataLoader::Options{});
    // Captures the raw loader pointer. It stays valid only while `metadata_` holds this loader.
    project.loadCueMetadata = [loader = metadata_.get()](const model::PlaylistItem& cue) {
        loader->loadCueMetadata(cue.id, cue.url, cue.mediaType, cue.name);
    };
    // The add panels' cues go into the hub's list and undo history; the
    // program they let stop is resumed through the playback engine.
    if (neighbours_.bookmarks) {
        HubCueAddHost::Options cueAddOptions;
        // The same function as the file manager's, so added cues load their metadata through the
        // same loader.
        cueAddOptions.loadCueMetadata = project.loadCueMetadata;
        cueAddOptions.errors = neighbours_.errorManager;
        cueAddOptions.settings = project.settings;
        cueAdds_ = std::make_unique<HubCueAddHost>(hub, *neighbours_.bookmarks, cueAddOptions);
        project.cueAdds = cueAdds_.get();
    }
    transport_ = std::make_unique<EngineProgramTransport>(hub);
    project.programTransport = transport_.get();
    auto files = std::make_unique<project::ProjectFileManager>(project);
    // A QPointer, so the accessor below turns null by itself once the hub destroys the manager.
    projectFiles_ = files.get();
    return files;
}

project::ProjectFileManager* ProjectFilesAssembly::projectFileManager() const { return projectFiles_.data(); }

// Stays null when there were no bookmarks, because the host is only made with them.
project::CueAddHost* ProjectFilesAssembly::cueAdds() const { return cueAdds_.get(); }

}  // namespace tv::app
