#include "CueAddFakes.h"

#include "project/CueAdder.h"

#include "model/CompositionTimeline.h"
#include "platform/UndoManager.h"
#include "support/TestSupport.h"

#include <QObject>

#include <gtest/gtest.h>

namespace tv::project {
namespace {

using model::MediaType;
using model::PlaylistItem;
using namespace Qt::Literals::StringLiterals;

using RecordingHub = test::RecordingCueAddHost;

class CueAdderTest : public ::testing::Test {
protected:
    void numbered(std::initializer_list<const char*> numbers)
    {
        for (const char* number : numbers) {
            PlaylistItem cue(QUrl::fromLocalFile("/media/x.mov"), "x", MediaType::video);
            cue.cueID = QString::fromLatin1(number);
            hub.list.push_back(cue);
        }
    }
    // Closes the undo group this event-loop turn opened.
    void endTurn() { test::pumpEvents(); }

    RecordingHub hub;
    CueAdder adder{hub};
};

TEST_F(CueAdderTest, MediaFileTakesItsKindNameDefaultsAndBookmark)
{
    struct Case {
        const char* file;
        MediaType type;
        std::optional<double> duration;
    };
    const Case cases[] = {
        {"/show/Opener.PNG", MediaType::image, 10.0},
        {"/show/Walk In.wav", MediaType::audio, std::nullopt},
        {"/show/Clip.mov", MediaType::video, std::nullopt},
        {"/show/notes.xyz", MediaType::video, std::nullopt},
        {"/show/Folder", MediaType::video, std::nullopt},
    };
    for (const Case& c : cases) {
        adder.addCue(QUrl::fromLocalFile(QString::fromLatin1(c.file)));
        const PlaylistItem& cue = hub.list.back();
        EXPECT_EQ(cue.mediaType, c.type) << c.file;
        EXPECT_EQ(cue.duration, c.duration) << c.file;
        EXPECT_EQ(cue.outPoint, c.duration) << c.file;
        EXPECT_EQ(cue.fadeInDuration, 0.5);
        EXPECT_EQ(cue.fadeOutDuration, 1.5);
        EXPECT_TRUE(cue.isLooping);
        EXPECT_EQ(cue.videoGravity, u"fill"_s);
        EXPECT_FALSE(cue.isLinked);
        EXPECT_EQ(cue.bookmarkData, QUrl::fromLocalFile(QString::fromLatin1(c.file)).toString().toUtf8());
        EXPECT_EQ(hub.metadataLoads.back(), cue.id);
    }
    EXPECT_EQ(hub.list.front().name, u"Opener"_s);
    EXPECT_EQ(hub.list.back().cueID, u"5"_s);
}

TEST_F(CueAdderTest, FailedBookmarkStillAddsTheCueAndWarns)
{
    hub.refuseBookmarks = true;
    adder.addCue(QUrl::fromLocalFile("/show/Clip.mov"));
    ASSERT_EQ(hub.list.size(), 1u);
    EXPECT_FALSE(hub.list.front().bookmarkData.has_value());
    EXPECT_EQ(hub.bookmarkFailures, std::vector<QUrl>{QUrl::fromLocalFile("/show/Clip.mov")});
}

TEST_F(CueAdderTest, OneFrameAddsItsWholeSequence)
{
    adder.addCue(QUrl::fromLocalFile(tv::test::fixtureFolder() + QStringLiteral("/metadata/sequence48/frame_0007.png")));
    ASSERT_EQ(hub.list.size(), 1u);
    const PlaylistItem& cue = hub.list.front();
    EXPECT_EQ(cue.mediaType, MediaType::imageSequence);
    ASSERT_TRUE(cue.imageSequenceDescriptor.has_value());
    EXPECT_EQ(cue.name, cue.imageSequenceDescriptor->pattern);
    EXPECT_EQ(cue.duration, 2.0);
    EXPECT_EQ(cue.outPoint, 2.0);
    EXPECT_EQ(cue.url, cue.imageSequenceDescriptor->frameURLs.front());
    EXPECT_EQ(hub.undo.undoActionName(), u"Add Image Sequence ("_s + cue.name + u")"_s);
}

TEST_F(CueAdderTest, WaitGroupAndCompositionGoAfterTheSelectedCue)
{
    numbered({"1", "2", "3", "4"});
    const QUuid third = hub.list[2].id;
    hub.selected = third;
    adder.addWaitCue(2.0);
    ASSERT_EQ(hub.list.size(), 5u);
    EXPECT_EQ(hub.list[3].mediaType, MediaType::wait);
    EXPECT_EQ(hub.list[3].cueID, u"5"_s);
    EXPECT_EQ(hub.list[3].name, u"Wait Cue"_s);
    EXPECT_EQ(hub.list[3].duration, 2.0);
    EXPECT_TRUE(hub.list[3].isLinked);
    EXPECT_EQ(hub.selected, third);
    EXPECT_TRUE(hub.previewLoads.empty());

    adder.addGroupCue(u"New Scene"_s);
    EXPECT_EQ(hub.list[3].mediaType, MediaType::group);
    EXPECT_EQ(hub.list[3].name, u"New Scene"_s);
    const PlaylistItem composition = adder.addCompositionCue(u"New Composition"_s);
    EXPECT_EQ(hub.list[3].id, composition.id);
    ASSERT_TRUE(composition.compositionTimeline);
    EXPECT_EQ(composition.compositionTimeline->name, u"New Composition"_s);
    EXPECT_TRUE(composition.compositionTimeline->tracks.empty());
    EXPECT_EQ(composition.duration, 0.0);
    EXPECT_TRUE(hub.metadataLoads.empty());
}

TEST_F(CueAdderTest, SelectionOutsideTheListAppendsAndNothingSelectedSelectsTheNewCue)
{
    numbered({"1"});
    hub.selected = QUuid::createUuid();
    adder.addWaitCue(1.0);
    EXPECT_EQ(hub.list.back().mediaType, MediaType::wait);
    hub.selected.reset();
    adder.addGroupCue(u"G"_s);
    EXPECT_EQ(hub.list.back().mediaType, MediaType::group);
    EXPECT_EQ(hub.selected, hub.list.back().id);
    EXPECT_EQ(hub.previewLoads, std::vector<QUuid>{hub.list.back().id});
}

TEST_F(CueAdderTest, EachAddIsOneNamedUndoStep)
{
    struct Case {
        const char* name;
        std::function<void(CueAdder&)> add;
    };
    const Case cases[] = {
        {"Add Cue (Clip)", [](CueAdder& a) { a.addCue(QUrl::fromLocalFile("/show/Clip.mov")); }},
        {"Add Wait Cue", [](CueAdder& a) { a.addWaitCue(2.0); }},
        {"Add Group Cue", [](CueAdder& a) { a.addGroupCue(u"New Scene"_s); }},
        {"Add Composition Cue", [](CueAdder& a) { (void)a.addCompositionCue(u"C"_s); }},
    };
    numbered({"1"});
    for (const Case& c : cases) {
        c.add(adder);
        endTurn();
        EXPECT_EQ(hub.undo.undoActionName(), QString::fromLatin1(c.name));
        const std::vector<PlaylistItem> after = hub.list;
        hub.undo.undo();
        EXPECT_EQ(hub.list.size(), after.size() - 1) << c.name;
        EXPECT_EQ(hub.undo.redoActionName(), QString::fromLatin1(c.name));
        hub.undo.redo();
        EXPECT_EQ(hub.list, after) << c.name;
    }
}

TEST_F(CueAdderTest, ShowModeRefusesAllButImageSequences)
{
    hub.showModeLocked = true;
    adder.addCue(QUrl::fromLocalFile("/show/Clip.mov"));
    adder.addWaitCue(2.0);
    adder.addGroupCue(u"G"_s);
    const PlaylistItem composition = adder.addCompositionCue(u"C"_s);
    EXPECT_TRUE(hub.list.empty());
    EXPECT_EQ(hub.listWrites, 0);
    EXPECT_EQ(composition.mediaType, MediaType::composition);
    model::ImageSequenceDescriptor sequence;
    sequence.pattern = u"shot_[0001-0002].exr"_s;
    sequence.directoryURL = QUrl::fromLocalFile("/show/shot");
    sequence.frameCount = 0;
    adder.addImageSequenceCue(sequence);
    ASSERT_EQ(hub.list.size(), 1u);
    EXPECT_EQ(hub.list.front().url, sequence.directoryURL);  // no frame listed
    EXPECT_EQ(hub.list.front().duration, 0.0);
}

}  // namespace
}  // namespace tv::project
