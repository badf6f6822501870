// The watch-folder manager on a real playout hub: what a finished file
// becomes (a relinked offline cue, replaced media, a new cue at the end or in
// a group), that the same file is ingested once, one undo step per new cue,
// stored folders and records that cannot be read, and a file dropped into a
// watched folder reaching the list through the engine.

#include "media/MediaReachabilityCache.h"
#include "platform/UndoManager.h"
#include "playout/PlaybackEngine.h"
#include "platform/UserDefaults.h"
#include "playout/PlayoutFixture.h"
#include "watchfolders/WatchfolderManager.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/fsuid.h>

using namespace Qt::Literals::StringLiterals;

namespace tv::watchfolders {
namespace {

using model::CueColor;
using model::MediaType;
using model::PlaylistItem;
using model::WatchfolderConfig;
using model::WatchfolderStatus;
using model::WatchfolderTargetAction;

class WatchfolderIngest : public playout::test::PlayoutFixture {
protected:
    // `fakeSelection` off, so the hub's real selection is checked. The services lambda reads
    // `manager.get()` when the hub is built, so `makeManager` must create the manager before
    // calling `hub()`.
    WatchfolderIngest()
    {
        fakeSelection = false;
        adjustServices = [this](playout::PlayoutServices& s) {
            s.reachabilityCache = &cache;
            s.watchFolders = manager.get();
        };
    }
    // The hub is destroyed first, in the body, because it holds pointers to `cache` and `manager`,
    // which are destroyed only after the body.
    ~WatchfolderIngest() override { destroyHub(); }

    void makeManager()
    {
        WatchfolderManager::Options options;
        options.defaults = store.get();
        options.errors = &errors.manager();
        options.scheduler = &clock;
        options.engine.runTimers = false;
        // Fixed new-cue settings: fade in 0.5, fade out 1.5, looping, gravity "fill", all checked
        // on each new cue.
        options.newCueSettings = [] { return NewCueSettings{0.5, 1.5, true, u"fill"_s}; };
        // Records cue ids so tests can count metadata loads per new cue.
        options.loadCueMetadata = [this](const PlaylistItem& cue) { metadataLoads.push_back(cue.id); };
        manager = std::make_unique<WatchfolderManager>(options);
        hub();  // attaches the manager
    }
    WatchfolderConfig folderConfig(WatchfolderTargetAction action = WatchfolderTargetAction::appendToPlaylist(),
                                   bool relink = false, CueColor color = CueColor::blue)
    {
        WatchfolderConfig c;
        c.id = QUuid::createUuid();
        c.name = u"Drop"_s;
        c.url = QUrl::fromLocalFile(folder.path());
        c.targetAction = action;
        c.autoRelinkMissingCues = relink;
        c.colorTag = color;
        c.stabilizationDelaySeconds = 0.0;
        return c;
    }
    // The file is made too: the reachability checks look at the disk.
    StableFile file(const QString& name, qint64 size = 10, double modified = 700000000.0)
    {
        const QString path = folder.filePath(name);
        QFile made(path);
        EXPECT_TRUE(made.open(QIODevice::WriteOnly));
        return StableFile{QUrl::fromLocalFile(path), path, size, model::ReferenceDate{modified}, QByteArray("bookmark")};
    }
    PlaylistItem cue(const QString& name, const QString& mediaPath, MediaType type = MediaType::video)
    {
        PlaylistItem item(QUrl::fromLocalFile(mediaPath), name, type);
        // The cue number is set to the name, so tests can see which cue kept its number.
        item.cueID = name;
        return item;
    }
    [[nodiscard]] std::vector<QString> names() const
    {
        std::vector<QString> out;
        // `hub()` is not const, hence the `const_cast` in this const helper.
        for (const auto& item : const_cast<WatchfolderIngest*>(this)->hub().items())
            out.push_back(item.name);
        return out;
    }
    // Reports reach the history on a later turn.
    [[nodiscard]] bool logged(const std::function<bool(const QString&)>& matches) const
    {
        // Polls the error history until a message matches or `waitUntil` gives up.
        return tv::test::waitUntil([&] {
            for (const auto& entry : errors.history()) {
                if (matches(entry.message))
                    return true;
            }
            return false;
        });
    }
    [[nodiscard]] bool logged(const QString& text) const
    {
        return logged([&text](const QString& message) { return message == text; });
    }

    tv::test::TempFolder folder;
    std::unique_ptr<platform::UserDefaults> store = platform::UserDefaults::temporary();
    media::MediaReachabilityCache cache;
    std::vector<QUuid> metadataLoads;
    std::unique_ptr<WatchfolderManager> manager;
};

TEST_F(WatchfolderIngest, ANewCueTakesItsKindDefaultsColourAndNumber)
{
    makeManager();
    // Every new cue takes this scripted number.
    projectFiles.scriptedCueNumber = u"7"_s;
    struct Case {
        QString fileName;
        MediaType type;
        std::optional<double> duration;
    };
    // Only the still image gets a duration, 10 seconds, which is also its out point; audio and
    // video have none.
    const Case cases[] = {{u"Still.PNG"_s, MediaType::image, 10.0},
                          {u"song.wav"_s, MediaType::audio, std::nullopt},
                          {u"clip.mov"_s, MediaType::video, std::nullopt}};
    const WatchfolderConfig c = folderConfig();
    for (const Case& k : cases)
        manager->ingestFile(file(k.fileName), c);

    const auto& items = hub().items();
    ASSERT_EQ(items.size(), 3U);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].fileName.toStdString());
        EXPECT_EQ(items[i].mediaType, cases[i].type);
        EXPECT_EQ(items[i].duration, cases[i].duration);
        EXPECT_EQ(items[i].outPoint, cases[i].duration);
        // The name is the file name without its extension, e.g. "Still" from "Still.PNG".
        EXPECT_EQ(items[i].name, QFileInfo(cases[i].fileName).completeBaseName());
        EXPECT_EQ(items[i].cueID, u"7"_s);
        EXPECT_EQ(items[i].cueColor, CueColor::blue);
        EXPECT_EQ(items[i].fadeInDuration, 0.5);
        EXPECT_EQ(items[i].fadeOutDuration, 1.5);
        EXPECT_TRUE(items[i].isLooping);
        EXPECT_EQ(items[i].videoGravity, u"fill"_s);
        EXPECT_EQ(items[i].bookmarkData, QByteArray("bookmark"));
    }
    // The first became the selection; the later ones left it alone.
    EXPECT_EQ(hub().selectedItemIds(), QSet<QUuid>{items[0].id});
    EXPECT_EQ(metadataLoads.size(), 3U);
    // The message names the last file ingested.
    EXPECT_EQ(manager->lastActivityMessage(), u"Ingested 'clip.mov' into playlist"_s);
    EXPECT_EQ(manager->statusByFolder().value(c.id), WatchfolderStatus::monitoring());
    EXPECT_TRUE(logged(u"[Watchfolder] Ingesting stabilized file 'song.wav' from watchfolder 'Drop'"_s));
}

TEST_F(WatchfolderIngest, TheSameFileIsIngestedOnceUntilItChanges)
{
    makeManager();
    const WatchfolderConfig c = folderConfig();
    // The folder is registered first, so its imported-file count and last-scan time are kept in
    // the manager's list.
    manager->setWatchfolders({c});
    manager->ingestFile(file(u"clip.mov"_s, 10, 1000.0), c);
    // Same size and a time within the same second as 1000.0: treated as the same file.
    manager->ingestFile(file(u"clip.mov"_s, 10, 1000.9), c);
    EXPECT_EQ(hub().items().size(), 1U);
    // A new whole second, then a new size: both count as changed, making three cues in all.
    manager->ingestFile(file(u"clip.mov"_s, 10, 1001.0), c);
    manager->ingestFile(file(u"clip.mov"_s, 11, 1001.0), c);
    EXPECT_EQ(hub().items().size(), 3U);
    EXPECT_EQ(manager->watchfolders().front().importedFileCount, 3);
    EXPECT_TRUE(manager->watchfolders().front().lastScanned.has_value());
}

TEST_F(WatchfolderIngest, EachNewCueIsOneUndoStepAndTheRecordStays)
{
    makeManager();
    const WatchfolderConfig c = folderConfig();
    manager->ingestFile(file(u"a.mov"_s), c);
    // Both cues are registered before the loop runs; `pumpEvents` then lets the two undo steps
    // settle.
    manager->ingestFile(file(u"b.mov"_s), c);  // the same turn of the loop
    tv::test::pumpEvents();
    ASSERT_EQ(names(), (std::vector<QString>{u"a"_s, u"b"_s}));
    EXPECT_EQ(hub().undoStack(), (QStringList{u"Watchfolder Ingest (a)"_s, u"Watchfolder Ingest (b)"_s}));
    hub().undoManager().undo();
    tv::test::pumpEvents();
    EXPECT_EQ(names(), std::vector<QString>{u"a"_s});
    EXPECT_EQ(hub().undoStack(), QStringList{u"Watchfolder Ingest (a)"_s});
    // Same name, size and time as the undone cue.
    manager->ingestFile(file(u"b.mov"_s), c);
    EXPECT_EQ(names(), std::vector<QString>{u"a"_s}) << "its record keeps it out";
}

TEST_F(WatchfolderIngest, AnOfflineCueIsRelinkedByItsFileNameInAnyCase)
{
    makeManager();
    // Its name matches but it is reachable, so it is left alone.
    PlaylistItem reachable = cue(u"Reachable"_s, u"/media/CLIP.mov"_s);
    // Matches clip.mov ignoring case and is offline: this is the cue relinked.
    PlaylistItem missing = cue(u"Missing"_s, u"/gone/Clip.MOV"_s);
    PlaylistItem other = cue(u"Other"_s, u"/gone/other.mov"_s);
    show({reachable, missing, other}, std::nullopt);
    cache.markReachability(reachable.id, reachable.url, true);
    cache.markReachability(missing.id, missing.url, false);
    cache.markReachability(other.id, other.url, false);

    // Relinking comes before the group target, so no cue is added to "In".
    const WatchfolderConfig c = folderConfig(WatchfolderTargetAction::addToGroup(u"In"_s), /*relink=*/true);
    manager->ingestFile(file(u"clip.mov"_s), c);
    ASSERT_EQ(hub().items().size(), 3U) << "relinked, not added";
    EXPECT_EQ(hub().items()[0].url, reachable.url);
    EXPECT_EQ(hub().items()[1].id, missing.id);
    EXPECT_EQ(hub().items()[1].url, QUrl::fromLocalFile(folder.filePath(u"clip.mov"_s)));
    EXPECT_EQ(hub().items()[1].bookmarkData, QByteArray("bookmark"));
    // The cache is updated at once, so the relinked cue counts as reachable.
    EXPECT_EQ(cache.cachedReachability(missing.id), true);
    EXPECT_EQ(manager->lastActivityMessage(), u"Auto-relinked missing cue 'clip' from watchfolder"_s);
    tv::test::pumpEvents();
    // A relink adds no undo step.
    EXPECT_TRUE(hub().undoStack().isEmpty());
}

TEST_F(WatchfolderIngest, AReplaceMatchesByNameFirstAndNeverTouchesTheCueOnAir)
{
    makeManager();
    // Matches by file name only.
    PlaylistItem byFile = cue(u"Opener"_s, u"/old/promo.mov"_s);
    // Matches by cue name, ignoring case, and wins over the file-name match.
    PlaylistItem byName = cue(u"PROMO"_s, u"/old/anything.mov"_s);
    byName.cueColor = CueColor::red;
    show({byFile, byName}, std::nullopt);
    // A folder colour of none leaves the cue's red in place.
    const WatchfolderConfig c = folderConfig(WatchfolderTargetAction::replaceMatchingCue(), false, CueColor::none);
    manager->ingestFile(file(u"promo.mov"_s, 10, 1.0), c);
    ASSERT_EQ(hub().items().size(), 2U);
    EXPECT_EQ(hub().items()[1].url, QUrl::fromLocalFile(folder.filePath(u"promo.mov"_s)));
    EXPECT_EQ(hub().items()[1].id, byName.id);
    EXPECT_EQ(hub().items()[1].cueID, u"PROMO"_s);
    EXPECT_EQ(hub().items()[1].cueColor, CueColor::red) << "a folder without a colour keeps the cue's";
    EXPECT_EQ(hub().items()[0].url, byFile.url);
    EXPECT_EQ(manager->lastActivityMessage(), u"Updated existing cue 'promo' from watchfolder"_s);

    // On air, the match is left alone and the file becomes a new cue.
    engine().setCurrentProgramItem(model::ActiveBuffer::a, hub().items()[1]);
    // New size and time, so the record does not block it.
    manager->ingestFile(file(u"promo.mov"_s, 20, 2.0), c);
    ASSERT_EQ(hub().items().size(), 3U);
    EXPECT_EQ(hub().items()[2].name, u"promo"_s);
    EXPECT_TRUE(logged(u"[Watchfolder] Skipping hot-replace for cue 'PROMO' because it is currently playing on-air."_s));
}

TEST_F(WatchfolderIngest, GroupsAreFoundByNameOrMadeWithTheCuesNumber)
{
    makeManager();
    PlaylistItem first = cue(u"First"_s, {}, MediaType::group);
    PlaylistItem inFirst = cue(u"a"_s, u"/m/a.mov"_s);
    PlaylistItem second = cue(u"Second"_s, {}, MediaType::group);
    show({first, inFirst, second}, std::nullopt);
    // Only the group made for a blank name below takes this number.
    projectFiles.scriptedCueNumber = u"9"_s;

    // The group name is matched after trimming and ignoring case; x goes at the end of First's
    // run, before Second.
    manager->ingestFile(file(u"x.mov"_s), folderConfig(WatchfolderTargetAction::addToGroup(u"  first \n"_s)));
    EXPECT_EQ(names(), (std::vector<QString>{u"First"_s, u"a"_s, u"x"_s, u"Second"_s}));
    manager->ingestFile(file(u"y.mov"_s), folderConfig(WatchfolderTargetAction::addToGroup(u"SECOND"_s)));
    EXPECT_EQ(names().back(), u"y"_s) << "the last group runs to the end of the list";
    // A blank name matches no group, so a "Watchfolder Ingest" group is made at the end with z
    // inside.
    manager->ingestFile(file(u"z.mov"_s), folderConfig(WatchfolderTargetAction::addToGroup(u"   "_s)));
    const auto& items = hub().items();
    ASSERT_EQ(items.size(), 7U);
    EXPECT_EQ(items[5].name, u"Watchfolder Ingest"_s);
    EXPECT_EQ(items[5].mediaType, MediaType::group);
    EXPECT_EQ(items[6].name, u"z"_s);
    // Group and cue share the scripted number 9.
    EXPECT_EQ(items[5].cueID, items[6].cueID);
}

TEST_F(WatchfolderIngest, StoredDataThatCannotBeReadIsKeptAsideAndReported)
{
    // A config list the manager cannot read, records that are not JSON, and the master switch
    // turned off.
    ASSERT_TRUE(store->setData(QString::fromLatin1(WatchfolderManager::kConfigsKey), "[{\"id\": 3}]").ok());
    ASSERT_TRUE(store->setData(QString::fromLatin1(WatchfolderManager::kRecordsKey), "{not json").ok());
    ASSERT_TRUE(store->setBool(QString::fromLatin1(WatchfolderManager::kMasterEnabledKey), false).ok());
    makeManager();
    EXPECT_TRUE(manager->watchfolders().empty());
    EXPECT_FALSE(manager->isMasterEnabled());
    const QString asideConfigs = QString::fromLatin1(WatchfolderManager::kConfigsKey) + u".unreadable"_s;
    const QString asideRecords = QString::fromLatin1(WatchfolderManager::kRecordsKey) + u".unreadable"_s;
    ASSERT_TRUE(store->recordValue(asideConfigs).has_value());
    // The unreadable bytes are kept base64-encoded under "data" in the aside record.
    EXPECT_EQ(QByteArray::fromBase64(store->recordValue(asideConfigs)->value(u"data"_s).toString().toLatin1()),
              QByteArray("[{\"id\": 3}]"));
    EXPECT_TRUE(store->recordValue(asideRecords).has_value());
    EXPECT_TRUE(logged([&](const QString& message) {
        // "[0]" is the index of the bad entry.
        return message.contains(asideConfigs) && message.contains(u"[0]"_s);
    })) << "the report names the bad record's place";

    // A later write stores the new list; the old one stays aside.
    manager->addWatchfolder(QUrl::fromLocalFile(folder.path()), {}, WatchfolderTargetAction::appendToPlaylist(), false,
                            true, CueColor::blue, 1.5);
    EXPECT_TRUE(store->recordValue(asideConfigs).has_value());
    EXPECT_EQ(manager->statusByFolder().value(manager->watchfolders().front().id), WatchfolderStatus::monitoring());
}

// The report used to say "the folder cannot be read" whatever the system had
// said.
TEST_F(WatchfolderIngest, AFolderThatCannotBeBookmarkedIsReportedWithTheSystemsReason)
{
    makeManager();
    // Nobody may list the folder, only pass through it; the check runs as
    // another user too (root passes every permission check otherwise).
    const auto permissions = QFile::permissions(folder.path());
    // Owner write plus execute for everyone, and no read, so the folder can be passed through but
    // not listed.
    ASSERT_TRUE(QFile::setPermissions(folder.path(),
                                      QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
    constexpr uid_t kUnprivilegedUser = 65534;  // "nobody"
    // `setfsuid` changes only the user for file-system checks, so even under root the bookmark
    // attempt is refused. The old value is restored right after.
    const auto previous = static_cast<uid_t>(::setfsuid(kUnprivilegedUser));
    manager->addWatchfolder(QUrl::fromLocalFile(folder.path()), u"Drop"_s, WatchfolderTargetAction::appendToPlaylist(),
                            false, true, CueColor::green, 0.0);
    ::setfsuid(previous);
    // The logged reason is the system's text for EACCES.
    EXPECT_TRUE(logged(u"Failed to create a bookmark for watchfolder %1: %2"_s.arg(folder.path(),
                                                                                   qt_error_string(EACCES))));
    // Permissions are restored before the remaining checks.
    ASSERT_TRUE(QFile::setPermissions(folder.path(), permissions));
    ASSERT_EQ(manager->watchfolders().size(), 1U) << "the folder is watched all the same";
    EXPECT_FALSE(manager->watchfolders().front().bookmarkData.has_value());
}

TEST_F(WatchfolderIngest, AFileDroppedIntoAWatchedFolderBecomesOneCue)
{
    makeManager();
    manager->addWatchfolder(QUrl::fromLocalFile(folder.path()), u"Drop"_s, WatchfolderTargetAction::appendToPlaylist(),
                            false, true, CueColor::green, 0.0);
    EXPECT_EQ(manager->lastActivityMessage(), u"Added watchfolder 'Drop'"_s);
    // The first scan finishes before the file is made, so it arrives through an event or a rescan.
    manager->engine().waitUntilIdle();
    QFile media(folder.filePath(u"late.wav"_s));
    ASSERT_TRUE(media.open(QIODevice::WriteOnly));
    media.write("audio bytes");
    media.close();
    // However often the engine looks, the file arrives once.
    for (int i = 0; i < 3 * WatchfolderEngine::kTicksPerRescan; ++i) {
        manager->engine().tick();
        // Each tick's results are delivered to the manager before the next tick.
        tv::test::pumpEvents();
    }
    ASSERT_EQ(names(), std::vector<QString>{u"late"_s});
    EXPECT_EQ(hub().items().front().cueColor, CueColor::green);
    const QString stored = folder.filePath(u"late.wav"_s);
    // Records are keyed by the cleaned path.
    EXPECT_TRUE(manager->ingestedRecords().contains(QDir::cleanPath(stored)));
    // The records reach the store from the writer's queue.
    std::optional<QByteArray> bytes;
    // The store is polled until the writer's queue has written the records.
    ASSERT_TRUE(tv::test::waitUntil([&] {
        bytes = store->dataValue(QString::fromLatin1(WatchfolderManager::kRecordsKey));
        return bytes.has_value();
    }));
    EXPECT_TRUE(QJsonDocument::fromJson(*bytes).object().contains(QDir::cleanPath(stored)));
}

}  // namespace
}  // namespace tv::watchfolders
