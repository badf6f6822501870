// Replacing one cue and editing every selected cue: the undo steps and
// their names, and the push to the selected copy, the preview and the
// program buffers.

#include "CueListFixture.h"

#include "audio/AudioEngine.h"
#include "media/MediaEnginePlayer.h"
#include "platform/UndoManager.h"
#include "playout/PlaybackEngine.h"

namespace tv::playout::test {
namespace {

using model::ActiveBuffer;

class CueEdit : public CueListFixture {
protected:
    // A volume the push would never produce, so an untouched player can be told apart.
    static constexpr float kUntouchedVolume = 0.9F;
    static constexpr float kRunningRate = 1.0F;

    // Puts the list's cue at `i` on `buffer` with a player at the given rate.
    std::shared_ptr<media::MediaEnginePlayer> onBuffer(size_t i, ActiveBuffer buffer, float rate)
    {
        // The player made here is installed as the buffer's program player, and a copy of cue i is
        // installed as that buffer's current item.
        auto player = farm.make();
        player->setVolume(kUntouchedVolume);
        player->setRate(rate);
        engine().setProgramPlayer(buffer, player);
        engine().setCurrentProgramItem(buffer, at(i));
        return player;
    }
};

struct PushCase {
    bool selected;
    ActiveBuffer buffer;
    bool onAir;
    bool engineMuted;
    bool frozen;
    bool running;
};

TEST_F(CueEdit, TheEditReachesEveryPlaceTheCueIsLoaded)
{
    std::vector<PushCase> cases;
    // 64 = 2^6 combinations. Bit 0 selects the edited cue, bit 1 picks buffer B, bit 2 puts that
    // buffer on air, and bits 3, 4 and 5 set engine mute, freeze and a running player.
    for (int bits = 0; bits < 64; ++bits) {
        cases.push_back(PushCase{bool(bits & 1), bits & 2 ? ActiveBuffer::b : ActiveBuffer::a, bool(bits & 4),
                                 bool(bits & 8), bool(bits & 16), bool(bits & 32)});
    }
    for (const PushCase& k : cases) {
        SCOPED_TRACE(testing::Message() << "selected " << k.selected << " buffer " << (k.buffer == ActiveBuffer::a ? "A" : "B")
                                        << " on air " << k.onAir << " muted " << k.engineMuted << " frozen "
                                        << k.frozen << " running " << k.running);
        // When the case is not selected, c2 is previewed and its selected copy must keep 100.
        load(waits(2), k.selected ? std::optional<size_t>(0) : std::optional<size_t>(1));
        hub().audioEngine().assignMasterVolume(0.5F);
        auto player = onBuffer(0, k.buffer, k.running ? kRunningRate : 0.0F);
        const ActiveBuffer other = k.buffer == ActiveBuffer::a ? ActiveBuffer::b : ActiveBuffer::a;
        engine().setActiveBuffer(k.onAir ? k.buffer : other);
        engine().setIsMuted(k.engineMuted);
        engine().setIsFrozen(k.frozen);

        auto edited = at(0);
        edited.volume = 50.0;
        edited.playbackSpeed = 2.0;
        controller().updateItem(edited);

        EXPECT_EQ(at(0).volume, 50.0);
        EXPECT_EQ(engine().currentProgramItem(k.buffer)->volume, 50.0);
        EXPECT_EQ(hub().selectedItem()->volume, k.selected ? 50.0 : 100.0);
        // The cue level times the master (0.5), never the bare level.
        EXPECT_EQ(player->volume(), k.onAir && !k.engineMuted ? 0.25F : kUntouchedVolume);
        // The new speed of 2.0 reaches the player only when it is on air, not frozen and already
        // running. A stopped player is never started by an edit.
        const float expectRate = k.onAir && !k.frozen && k.running ? 2.0F : (k.running ? kRunningRate : 0.0F);
        EXPECT_EQ(player->rate(), expectRate);
        // The buffer is emptied so the next combination starts with no program player.
        engine().setCurrentProgramItem(k.buffer, std::nullopt);
        engine().setProgramPlayer(k.buffer, nullptr);
    }
}

TEST_F(CueEdit, MutingTheCueOnAirSilencesItsPlayer)
{
    load(waits(1), 0);
    auto player = onBuffer(0, ActiveBuffer::a, kRunningRate);
    auto edited = at(0);
    edited.isMuted = true;
    controller().updateItem(edited);
    EXPECT_EQ(player->volume(), 0.0F);
}

TEST_F(CueEdit, UndoAndRedoRestoreTheListTheCopyAndThePlayerUnderTheEditsName)
{
    load(waits(2), 0);
    auto player = onBuffer(0, ActiveBuffer::a, kRunningRate);
    auto edited = at(0);
    edited.volume = 50.0;
    controller().updateItem(edited);
    endTurn();
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Edit Volume"));

    undo().undo();
    EXPECT_EQ(at(0).volume, 100.0);
    EXPECT_EQ(hub().selectedItem()->volume, 100.0);
    // With the master at its default, undoing back to 100 % sets the player to 1.0, and redoing 50
    // % sets it to 0.5.
    EXPECT_EQ(player->volume(), 1.0F);
    EXPECT_EQ(undo().redoActionName(), QStringLiteral("Edit Volume"));

    undo().redo();
    EXPECT_EQ(at(0).volume, 50.0);
    EXPECT_EQ(player->volume(), 0.5F);
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Edit Volume"));
    undo().undo();
    undo().redo();
    EXPECT_EQ(at(0).volume, 50.0);
}

TEST_F(CueEdit, AnUnchangedCueRegistersNothingButIsStoredAndPushedAgain)
{
    load(waits(2), 0);
    const size_t snapshotsBefore = projectFiles.snapshots.size();
    int selectedStores = 0;
    QObject::connect(&hub(), &PlaylistManager::selectedItemChanged, [&] { ++selectedStores; });
    // Re-storing an identical cue adds no undo step. It is still stored: one snapshot is asked for
    // and selectedItemChanged fires once.
    controller().updateItem(at(0));
    endTurn();
    EXPECT_FALSE(undo().canUndo());
    EXPECT_EQ(projectFiles.snapshots.size(), snapshotsBefore + 1);
    EXPECT_EQ(selectedStores, 1);
}

TEST_F(CueEdit, ACueNotInTheListChangesNothing)
{
    load(waits(2), 0);
    const size_t snapshotsBefore = projectFiles.snapshots.size();
    auto stranger = cue("stranger", model::MediaType::wait);
    // A cue whose id is not in the list changes nothing: no step, no snapshot and no change to the
    // list.
    controller().updateItem(stranger);
    endTurn();
    EXPECT_FALSE(undo().canUndo());
    EXPECT_EQ(projectFiles.snapshots.size(), snapshotsBefore);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("c1"), QStringLiteral("c2")}));
}

TEST_F(CueEdit, ASpeedChangeReachesThePreviewOnlyWhileItPlaysAndNeverItsVolume)
{
    auto v = cue("v", model::MediaType::video);
    v.url = playerFixture("video_only_10fps.mp4");
    load({v}, 0);
    ASSERT_TRUE(engine().previewMediaPlayer());
    const auto preview = engine().previewMediaPlayer();
    const float volumeBefore = preview->volume();

    auto edited = at(0);
    edited.playbackSpeed = 1.5;
    edited.volume = 20.0;
    controller().updateItem(edited);
    // The preview is not playing, so the new speed is not applied to its rate.
    EXPECT_EQ(preview->rate(), 0.0F);

    hub().startPreviewPlayback();
    edited.playbackSpeed = 0.5;
    controller().updateItem(edited);
    EXPECT_EQ(preview->rate(), 0.5F);
    // Once the preview plays, the speed is applied, but the preview's volume never follows the
    // cue's volume.
    EXPECT_EQ(preview->volume(), volumeBefore);
}

TEST_F(CueEdit, ABurstOfEditsAsksForOneDebouncedSnapshotPerStore)
{
    load(waits(1), 0);
    projectFiles.snapshots.clear();
    // Ten stores make ten snapshot requests, each with the same recovery delay.
    for (int i = 0; i < 10; ++i) {
        auto edited = at(0);
        edited.volume = 10.0 * i;
        controller().updateItem(edited);
    }
    // Each store re-arms the one pending save 1.5 s ahead.
    EXPECT_EQ(projectFiles.snapshots, std::vector<double>(10, PlaylistManager::kRecoverySnapshotDelay));
}

// ---- batch ----

struct BatchCase {
    const char* what;
    std::optional<size_t> previewed;
    std::vector<size_t> multi;
    // Such an id is counted in the step's name, though no cue matches it.
    bool withStranger;  // a selected id no longer in the list
    QString expectName;
    std::vector<double> expectVolumes;
};

TEST_F(CueEdit, ABatchIsOneStepNamedByItsCount)
{
    // Three selected cues make "Batch Edit (3 Cues)". A single selected id or none falls back to
    // "Edit Cue Properties", and with none the previewed c4 is edited. A stranger id added to c3
    // counts toward 2, yet only c3 changes.
    const BatchCase cases[] = {
        {"three selected", 0, {0, 1, 2}, false, QStringLiteral("Batch Edit (3 Cues)"), {50, 50, 50, 100}},
        {"one selected", 3, {1}, false, QStringLiteral("Edit Cue Properties"), {100, 50, 100, 100}},
        {"none multi-selected: the previewed cue", 3, {}, false, QStringLiteral("Edit Cue Properties"),
         {100, 100, 100, 50}},
        {"an id no longer in the list still counts", 0, {2}, true, QStringLiteral("Batch Edit (2 Cues)"),
         {100, 100, 50, 100}},
    };
    for (const BatchCase& k : cases) {
        SCOPED_TRACE(k.what);
        undo().removeAllActions();
        load(waits(4), k.previewed, k.multi);
        if (k.withStranger) {
            auto ids = hub().selectedItemIds();
            ids.insert(QUuid::createUuid());
            hub().setSelectedItemIds(ids);
        }
        controller().updateSelectedItems([](model::PlaylistItem& c) { c.volume = 50.0; });
        EXPECT_EQ(undo().undoActionName(), k.expectName);
        std::vector<double> volumes;
        for (const auto& c : hub().items())
            volumes.push_back(c.volume);
        EXPECT_EQ(volumes, k.expectVolumes);
        // Undo restores every cue to 100; redo brings back the same volumes under the same name.
        undo().undo();
        for (const auto& c : hub().items())
            EXPECT_EQ(c.volume, 100.0);
        EXPECT_EQ(undo().redoActionName(), k.expectName);
        undo().redo();
        volumes.clear();
        for (const auto& c : hub().items())
            volumes.push_back(c.volume);
        EXPECT_EQ(volumes, k.expectVolumes);
    }
}

TEST_F(CueEdit, ABatchWithNothingSelectedRegistersNothing)
{
    load(waits(2));
    int calls = 0;
    // With nothing selected, the edit callback is never called and no step is registered.
    controller().updateSelectedItems([&](model::PlaylistItem&) { ++calls; });
    endTurn();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(CueEdit, OnlyTheCuesTheBatchChangedAreUndone)
{
    auto list = waits(3);
    list[1].volume = 50.0;
    load(list, 0, {0, 1, 2});
    std::vector<QString> seen;
    // The callback runs for all three cues, yet c2 is already at 50, so the batch records no
    // change for it.
    controller().updateSelectedItems([&](model::PlaylistItem& c) {
        seen.push_back(c.name);
        c.volume = 50.0;
    });
    EXPECT_EQ(seen.size(), 3u);
    // Someone changes c2 after the batch; the batch's undo leaves it alone.
    auto c2 = at(1);
    c2.name = QStringLiteral("renamed");
    hub().editItems([&](std::vector<model::PlaylistItem>& l) { l[1] = c2; });
    // Undo restores only c1 and c3. c2's later rename survives, because the batch had not changed
    // c2.
    undo().undo();
    EXPECT_EQ(at(0).volume, 100.0);
    EXPECT_EQ(at(1).name, QStringLiteral("renamed"));
    EXPECT_EQ(at(2).volume, 100.0);
}

TEST_F(CueEdit, ABatchPushesToTheSelectedCopyAndTheCueOnAir)
{
    load(waits(3), 0, {0, 2});
    auto player = onBuffer(2, ActiveBuffer::a, kRunningRate);
    // The batch reaches the selected copy of c1. It also reaches c3's copy on buffer A and that
    // copy's running player.
    controller().updateSelectedItems([](model::PlaylistItem& c) { c.playbackSpeed = 2.0; });
    EXPECT_EQ(hub().selectedItem()->playbackSpeed, 2.0);
    EXPECT_EQ(player->rate(), 2.0F);
    EXPECT_EQ(engine().currentProgramItem(ActiveBuffer::a)->playbackSpeed, 2.0);
}

}  // namespace
}  // namespace tv::playout::test
