// What dropped texts and files become on the compositor timeline: every
// text form the media browser and the cue list drag, their undo steps, a
// locked lane, and the edited composition refused on its own timeline.

#include "compositor/StageCompositorFakes.h"
#include "model/GeneratorPatternType.h"
#include "ui/compositor/timeline/TimelineDrops.h"

#include <QMimeData>

#include <gtest/gtest.h>

namespace tv::ui::timeline {
namespace {

using compositor::LoadedMediaInfo;
using compositor::editing_test::CompositorRig;
using compositor::editing_test::compositionOf;
using compositor::editing_test::undoSteps;
using Kind = DroppedText::Kind;

// Each row's text goes through parseDroppedText and must give the expected kind; only the fields
// that kind fills are compared after that. The rows pin down how the text is split. For example,
// "capture:camera:AB:CD:Cam" must give the device AB and the name CD, and a camera text with no
// name falls back to "Camera".
TEST(TimelineDropText, EveryFormBuildsItsSource)
{
    // Columns left empty are the ones the row's kind does not compare.
    const struct {
        const char* text;
        Kind kind;
        const char* name;
        const char* url;  // hosts read in lower case; a text that is no URL: /dev/null
        const char* field;  // device id, server, NDI source or pattern
    } cases[] = {
        {"capture:camera:ABC:Desk Cam", Kind::liveSource, "Desk Cam", "capture://abc", "ABC"},
        {"capture:camera:ABC", Kind::liveSource, "Camera", "capture://abc", "ABC"},
        {"capture:camera:", Kind::liveSource, "Camera", "capture://", ""},
        {"capture:camera:AB:CD:Cam", Kind::liveSource, "CD", "capture://ab", "AB"},
        {"capture:camera", Kind::ignored, "", "", ""},
        {"capture:syphon:Main:Player", Kind::liveSource, "Player - Main", "syphon://main", "Main"},
        {"capture:syphon:Main:", Kind::liveSource, "Main", "syphon://main", "Main"},
        {"capture:ndi:HOST (Cam: 1)", Kind::liveSource, "HOST (Cam: 1)", "file:///dev/null", "HOST (Cam: 1)"},
        {"capture:router:not-a-uuid", Kind::trackRouter, "Track Router", "", ""},
        {"capture:dummy", Kind::trackRouter, "Dummy Layer", "", ""},
        {"capture:dummyX", Kind::ignored, "", "", ""},
        {"generator:smpte_bars", Kind::generator, "SMPTE Color Bars", "generator://smpte_bars", "smpte_bars"},
        {"generator:plaid", Kind::ignored, "", "", ""},
        {"file:///media/show/intro.mov", Kind::cueOrFile, "", "file:///media/show/intro.mov", ""},
        {"https://example.org/clip.mov", Kind::ignored, "", "", ""},
    };
    for (const auto& c : cases) {
        // Puts the text in each failure message, since all rows share one loop.
        SCOPED_TRACE(c.text);
        const DroppedText dropped = parseDroppedText(QString::fromUtf8(c.text));
        // ASSERT leaves the whole test body on a wrong kind, so no later row runs and no fields of
        // another kind are compared.
        ASSERT_EQ(dropped.kind, c.kind);
        switch (c.kind) {
        case Kind::liveSource:
        case Kind::generator: {
            EXPECT_EQ(dropped.item.name.toStdString(), c.name);
            EXPECT_EQ(dropped.item.url.toString().toStdString(), c.url);
            const model::PlaylistItem& item = dropped.item;
            // Folds the four optional source fields into one string: the device id first, then the
            // Syphon server, the NDI name and the generator type's name. One expected column then
            // serves every live and generator row. A row whose item sets none of them compares an
            // empty string.
            const QString field = item.captureDeviceID.value_or(item.syphonServerName.value_or(
                item.liveSourceName.value_or(item.generatorType ? model::toString(*item.generatorType) : QString())));
            EXPECT_EQ(field.toStdString(), c.field);
            break;
        }
        // Both router rows expect no routed track, since neither "not-a-uuid" nor the dummy form
        // carries a track id.
        case Kind::trackRouter:
            EXPECT_EQ(dropped.routerName.toStdString(), c.name);
            EXPECT_FALSE(dropped.routedTrackID);
            break;
        // Files and cues keep only a URL, and the fatal check stops the test when it is missing
        // instead of reading an empty optional.
        case Kind::cueOrFile:
            ASSERT_TRUE(dropped.fileURL);
            EXPECT_EQ(dropped.fileURL->toString().toStdString(), c.url);
            break;
        case Kind::ignored:
            break;
        }
    }
    // These defaults are not covered by the table: a generator gets an 88 by 50 thumbnail and a 10
    // second length, and a camera loops with a length of 3600 seconds.
    const DroppedText pattern = parseDroppedText(QStringLiteral("generator:smpte_bars"));
    ASSERT_TRUE(pattern.item.thumbnail);
    EXPECT_EQ(pattern.item.thumbnail->size(), QSize(88, 50));
    EXPECT_EQ(pattern.item.duration, 10.0);
    const DroppedText camera = parseDroppedText(QStringLiteral("capture:camera:ABC:Desk Cam"));
    EXPECT_TRUE(camera.item.isLooping);
    EXPECT_EQ(camera.item.duration, 3600.0);
}

// Holds a view model over a composition of one track with one layer, plus a DropContext that
// points into it. The members are built before the constructor body runs, so the pointers taken
// there stay valid for the rig's life.
struct DropRig {
    DropRig()
    {
        model = rig.make(compositionOf({{{0, 10}}}));
        context.model = model.get();
        context.errors = &rig.errors.manager();
        // Looks a dropped id up among the host's cues in order and gives nullopt for any other id,
        // which is how a track id dropped as text ends up doing nothing. The lambda captures this,
        // so the rig has to stay where it was built.
        context.cueByID = [this](const QUuid& id) -> std::optional<model::PlaylistItem> {
            for (const auto& cue : rig.host->items) {
                if (cue.id == id)
                    return cue;
            }
            return std::nullopt;
        };
    }
    // Counts layers over all tracks, so it also sees layers on a newly made track.
    [[nodiscard]] size_t layerCount() const { return model->timeline().allLayers().size(); }

    CompositorRig rig;
    // Owned here; the context keeps only its raw address.
    std::unique_ptr<compositor::StageCompositorViewModel> model;
    DropContext context;
};

// A Syphon text dropped with no target track and the second DropTarget flag set makes a new track
// with the layer at 4 s, all as a single undo step.
TEST(TimelineDropApply, ALiveSourceIsOneNamedStepThatUndoesWithItsTrack)
{
    DropRig drop;
    const int before = undoSteps(*drop.model);
    applyDroppedText(drop.context, QStringLiteral("capture:syphon:Main:Player"),
                     DropTarget{std::nullopt, true, 4.0});
    ASSERT_EQ(drop.model->timeline().tracks.size(), 2U);
    EXPECT_EQ(drop.model->timeline().tracks[1].layers[0].timelineIn, 4.0);
    EXPECT_EQ(undoSteps(*drop.model), before + 1);
    EXPECT_EQ(drop.model->undoManager().undoActionName().toStdString(), "Add PipeWire Layer");
    // One undo takes away the new track together with its layer, leaving the rig's single track
    // and layer.
    drop.model->undoManager().undo();
    EXPECT_EQ(drop.model->timeline().tracks.size(), 1U);
    EXPECT_EQ(drop.layerCount(), 1U);
}

// A cue's id, written without braces and in upper case, is resolved through cueByID, and the new
// layer is appended after the existing one on the chosen track.
TEST(TimelineDropApply, ACueOfTheListBecomesALayerOnTheTargetTrack)
{
    DropRig drop;
    model::PlaylistItem cue(QUrl::fromLocalFile(QStringLiteral("/media/a.mov")), QStringLiteral("A"),
                            model::MediaType::video);
    // An envelope on the cue means no read of the file is started for it.
    cue.audioEnvelopeLeft = {0.5F};
    drop.rig.host->items.push_back(cue);
    const QUuid track = drop.model->timeline().tracks[0].id;
    applyDroppedText(drop.context, cue.id.toString(QUuid::WithoutBraces).toUpper(), DropTarget{track, false, 12.0});
    ASSERT_EQ(drop.layerCount(), 2U);
    EXPECT_EQ(drop.model->timeline().tracks[0].layers[1].source.name, QStringLiteral("A"));
    EXPECT_EQ(drop.model->undoManager().undoActionName().toStdString(), "Add Layer");
    // A track header's id names no cue: nothing happens.
    applyDroppedText(drop.context, track.toString(QUuid::WithoutBraces).toUpper(), DropTarget{track, false, 0.0});
    EXPECT_EQ(drop.layerCount(), 2U);
}

// Each row drops one cue and lets the rig settle. Video and audio cues without a left envelope get
// theirs read from the probe exactly once. A cue that already has one, or an image, is never read.
TEST(TimelineDropApply, ADroppedCueWithSoundButNoEnvelopesHasThemRead)
{
    // Before, a dropped cue kept an empty waveform until the document was reopened.
    const struct {
        model::MediaType type;
        bool hasEnvelopes;
        bool read;
    } cases[] = {
        {model::MediaType::video, false, true},
        {model::MediaType::audio, false, true},
        {model::MediaType::video, true, false},
        {model::MediaType::image, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        SCOPED_TRACE(c.hasEnvelopes);
        DropRig drop;
        // Gives what the probe reports for a.mov. Its length of 99 and its size are there to show
        // that only the envelopes are taken over.
        LoadedMediaInfo onDisk;
        onDisk.duration = 99.0;
        onDisk.size = QSize(640, 360);
        onDisk.envelopeLeft = {0.25F, 0.75F};
        onDisk.envelopeRight = {0.5F, 1.0F};
        drop.rig.probe.infos[QStringLiteral("a.mov")] = onDisk;
        model::PlaylistItem cue(QUrl::fromLocalFile(QStringLiteral("/media/a.mov")), QStringLiteral("A"), c.type);
        if (c.hasEnvelopes)
            cue.audioEnvelopeLeft = {0.125F};
        drop.rig.host->items.push_back(cue);
        const QUuid track = drop.model->timeline().tracks[0].id;
        applyDroppedText(drop.context, cue.id.toString(QUuid::WithoutBraces), DropTarget{track, false, 3.0});
        // Counted after the drop but before settle, so the later check shows that the arriving
        // envelopes add no undo step of their own.
        const int steps = undoSteps(*drop.model);
        // Lets the pending probe reply be applied to the dropped layer.
        drop.rig.settle();
        const model::Layer& layer = drop.model->timeline().tracks[0].layers.back();
        EXPECT_EQ(drop.rig.probe.mediaInfoCalls, c.read ? 1 : 0);
        if (c.read) {
            EXPECT_EQ(layer.source.audioEnvelopeLeft, onDisk.envelopeLeft);
            EXPECT_EQ(layer.source.audioEnvelopeRight, onDisk.envelopeRight);
        } else {
            EXPECT_EQ(layer.source.audioEnvelopeLeft, cue.audioEnvelopeLeft);
        }
        // Only the envelopes arrive: the clip keeps the cue's length and frame, and no step is added.
        EXPECT_EQ(layer.timelineIn, 3.0);
        // The probe's 99 s must not replace the cue's own length.
        EXPECT_NE(layer.source.duration, 99.0);
        EXPECT_EQ(undoSteps(*drop.model), steps);
    }
}

// While a composition cue is open for editing, dropping that same cue onto its timeline must
// change nothing, add no undo step and raise exactly one warning that names the cue.
TEST(TimelineDropApply, TheEditedCompositionIsRefusedOnItsOwnTimelineWithOneWarning)
{
    // Before the fix, each drop nested a stale copy of the edited cue, doubling the document.
    DropRig drop;
    model::PlaylistItem cue(QUrl(), QStringLiteral("Opening Look"), model::MediaType::composition);
    drop.rig.host->items.push_back(cue);
    drop.model->beginEditingItem(cue.id);
    // Lets the edit start take effect before the timeline is copied, so the later equality
    // compares against the edited composition's own timeline.
    drop.rig.settle();
    ASSERT_EQ(drop.model->editingItemID(), cue.id);
    const model::CompositionTimeline before = drop.model->timeline();
    const int warnings = drop.rig.warnings();
    const int steps = undoSteps(*drop.model);
    // Targets a new track, a drop that would otherwise add both a track and a layer.
    applyDroppedText(drop.context, cue.id.toString(QUuid::WithoutBraces), DropTarget{std::nullopt, true, 0.0});
    drop.rig.settle();
    EXPECT_EQ(drop.model->timeline(), before);
    EXPECT_EQ(undoSteps(*drop.model), steps);
    ASSERT_EQ(drop.rig.warnings(), warnings + 1);
    // The newest message in the error history must carry the cue's name.
    EXPECT_TRUE(drop.rig.errors.history().last().message.contains(QStringLiteral("Opening Look")));
}

// dropPayload prefers URLs and takes the first of several, falls back to plain text, and gives
// nothing for other data, which acceptsDrop then refuses.
TEST(TimelineDropPayload, TheFirstFileWinsElseTheText)
{
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/a.mov")), QUrl::fromLocalFile(QStringLiteral("/b.mov"))});
    const std::optional<DropPayload> first = dropPayload(files);
    ASSERT_TRUE(first && first->file);
    EXPECT_EQ(first->file->toLocalFile(), QStringLiteral("/a.mov"));
    QMimeData text;
    text.setText(QStringLiteral("capture:dummy"));
    // The text is kept as given, before any parsing.
    EXPECT_EQ(dropPayload(text)->text, QStringLiteral("capture:dummy"));
    QMimeData nothing;
    // Data of another type only, with neither a URL list nor text.
    nothing.setData(QStringLiteral("application/octet-stream"), "x");
    EXPECT_FALSE(dropPayload(nothing));
    EXPECT_FALSE(acceptsDrop(nothing));
}

}  // namespace
}  // namespace tv::ui::timeline
