#include "devices/CompositionFrameSource.h"
#include "devices/MasterComposer.h"
#include "devices/NDIOutputManager.h"
#include "devices/ProgramPictureSource.h"
#include "devices/ProgramRendererHost.h"
#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "media/ProgramLayerID.h"
#include "platform/ManualTickSource.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace tv::devices {
namespace {

using media::PixelBuffer;
using media::PixelFormat;
using model::ActiveBuffer;

std::shared_ptr<PixelBuffer> frameOf(int width, int height, PixelFormat format = PixelFormat::bgra8)
{
    return PixelBuffer::create(width, height, format);
}

// Holds every compose request; completes them when told, on the calling
// (test) thread, as a GPU completion thread would.
class RecordingComposer final : public MasterComposer {
public:
    struct Request {
        compositor::Compositor::Inputs inputs;
        std::shared_ptr<PixelBuffer> source;
        bool sourceChanged = false;
        Completion completion;
        Qt::HANDLE thread = nullptr;
    };

    void compose(const compositor::Compositor::Inputs& inputs, std::shared_ptr<PixelBuffer> source,
                 bool sourceChanged, Completion completion) override
    {
        const std::lock_guard guard(mutex);
        requests.push_back({inputs, std::move(source), sourceChanged, std::move(completion),
                            QThread::currentThreadId()});
    }

    [[nodiscard]] std::size_t count()
    {
        const std::lock_guard guard(mutex);
        return requests.size();
    }
    [[nodiscard]] Request last()
    {
        const std::lock_guard guard(mutex);
        return requests.back();
    }
    // Completes the oldest open request with a new frame of its size.
    std::shared_ptr<PixelBuffer> completeNext()
    {
        Completion completion;
        std::shared_ptr<PixelBuffer> frame;
        {
            const std::lock_guard guard(mutex);
            Request& request = requests.at(completed++);
            frame = frameOf(static_cast<int>(std::max<std::int64_t>(request.inputs.targetW, 320)),
                            static_cast<int>(std::max<std::int64_t>(request.inputs.targetH, 240)));
            completion = request.completion;
        }
        completion(frame, true);
        return frame;
    }
    // Completes the oldest open request as a failed pass.
    void failNext()
    {
        Completion completion;
        std::shared_ptr<PixelBuffer> source;
        bool changed = false;
        {
            const std::lock_guard guard(mutex);
            Request& request = requests.at(completed++);
            completion = request.completion;
            source = request.source;
            changed = request.sourceChanged;
        }
        completion(source, changed);
    }

    std::mutex mutex;
    std::vector<Request> requests;
    std::size_t completed = 0;
};

class RecordingPictures final : public ProgramPictureSource {
public:
    std::optional<compositor::ImageGraph> testPatternImage(const QString& name, int width, int height, bool,
                                                           const QString&, double) override
    {
        const std::lock_guard guard(mutex);
        patterns.push_back(name);
        threads.push_back(QThread::currentThreadId());
        return compositor::ImageGraph::fromPixelBuffer(frameOf(width, height));
    }
    std::optional<compositor::ImageGraph> renderTextOverlay(const TextOverlayRequest& request) override
    {
        const std::lock_guard guard(mutex);
        overlays.push_back(request);
        threads.push_back(QThread::currentThreadId());
        return compositor::ImageGraph::fromPixelBuffer(frameOf(request.width, request.height));
    }

    std::mutex mutex;
    QStringList patterns;
    std::vector<TextOverlayRequest> overlays;
    std::vector<Qt::HANDLE> threads;
};

class FakeCompositionSource final : public CompositionFrameSource {
public:
    bool hasActiveTimeline() const override { return playing.load(); }
    bool renderActiveTimeline(std::int64_t width, std::int64_t height, Completion completion) override
    {
        if (!playing.load())
            return false;
        const std::lock_guard guard(mutex);
        sizes.push_back({static_cast<int>(width), static_cast<int>(height)});
        pending.push_back(std::move(completion));
        return true;
    }
    void deliver(std::shared_ptr<PixelBuffer> frame)
    {
        Completion completion;
        {
            const std::lock_guard guard(mutex);
            completion = pending.front();
            pending.erase(pending.begin());
        }
        completion(std::move(frame));
    }

    std::atomic<bool> playing{true};
    std::mutex mutex;
    std::vector<RenderSize> sizes;
    std::vector<Completion> pending;
};

class RecordingHost final : public ProgramRendererHost {
public:
    void setRenderEngineFPS(double framesPerSecond) override { rates.push_back(framesPerSecond); }
    std::vector<double> rates;
};

class MasterRenderer : public ::testing::Test {
protected:
    MasterRenderer()
    {
        bus.subscribe(media::ProgramLayerID::masterCanvas(), QUuid::createUuid(),
                      [this](const media::MasterVideoFrame& frame) {
                          const std::lock_guard guard(mutex);
                          published.push_back(frame.pixelBuffer());
                      });
    }

    // A renderer with a fresh tick source (a stopped renderer closes its
    // source) and a fresh composer.
    void make(bool withPictures = true)
    {
        manager.reset();
        ticks = std::make_shared<platform::ManualTickSource>();
        composer = std::make_shared<RecordingComposer>();
        NDIOutputManager::Options options;
        options.tickSource = ticks;
        options.hostClock = [this] { return clock.load(); };
        options.frameBus = &bus;
        options.composer = composer;
        if (withPictures)
            options.pictures = pictures;
        options.defaults = defaults.get();
        manager = std::make_unique<NDIOutputManager>(std::move(options));
        manager->setSenderHook([this](const std::shared_ptr<PixelBuffer>& frame, double) {
            const std::lock_guard guard(mutex);
            sent.push_back(frame);
        });
    }

    // One timer tick, run to the end of its pass on the render queue.
    void tick()
    {
        ASSERT_TRUE(ticks->tick());
        manager->waitForRenderQueue();
    }
    void completeCompose()
    {
        composer->completeNext();
        manager->waitForRenderQueue();
    }

    std::size_t publishedCount()
    {
        const std::lock_guard guard(mutex);
        return published.size();
    }
    std::shared_ptr<PixelBuffer> lastPublished()
    {
        const std::lock_guard guard(mutex);
        return published.empty() ? nullptr : published.back();
    }
    std::size_t sentCount()
    {
        const std::lock_guard guard(mutex);
        return sent.size();
    }

    void syncWith(const std::function<void(RenderStateSources&)>& edit)
    {
        RenderStateSources sources;
        edit(sources);
        manager->syncRenderState(sources);
    }

    std::atomic<double> clock{100.0};
    media::FrameBus bus{nullptr};
    std::shared_ptr<platform::ManualTickSource> ticks = std::make_shared<platform::ManualTickSource>();
    std::shared_ptr<RecordingComposer> composer = std::make_shared<RecordingComposer>();
    std::shared_ptr<RecordingPictures> pictures = std::make_shared<RecordingPictures>();
    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    std::unique_ptr<NDIOutputManager> manager;

    std::mutex mutex;
    std::vector<std::shared_ptr<PixelBuffer>> published;
    std::vector<std::shared_ptr<PixelBuffer>> sent;
};

TEST_F(MasterRenderer, WithNoSourceTheStandbyBlackFrameGoesOutOnEveryPass)
{
    make();
    tick();
    tick();
    ASSERT_EQ(publishedCount(), 2u);
    EXPECT_EQ(sentCount(), 2u);
    const auto black = lastPublished();
    EXPECT_EQ(black->width(), 1920);
    EXPECT_EQ(black->height(), 1080);
    EXPECT_EQ(black, published.front());  // one standby buffer, reused
    EXPECT_EQ(black->data()[0] | black->data()[3] | black->data()[black->sizeInBytes() - 1], 0);
    EXPECT_EQ(composer->count(), 0u);
}

TEST_F(MasterRenderer, OpaqueSourceOfTheTargetSizePassesThroughAndIsPublishedOnlyWhenItChanges)
{
    make();
    syncWith([](RenderStateSources& s) { s.videoWallGravity = QStringLiteral("FIT"); });
    const auto source = frameOf(1920, 1080);
    manager->submitProgramFrame(source, ActiveBuffer::a, clock, 0);
    tick();
    tick();
    tick();
    ASSERT_EQ(publishedCount(), 1u);
    EXPECT_EQ(lastPublished(), source);
    EXPECT_EQ(composer->count(), 0u);

    const auto next = frameOf(1920, 1080);
    manager->submitProgramFrame(next, ActiveBuffer::a, clock, 0);
    tick();
    EXPECT_EQ(publishedCount(), 2u);
    EXPECT_EQ(lastPublished(), next);
}

TEST_F(MasterRenderer, SmallDifferencesGoThroughTheCompositor)
{
    struct Case {
        const char* name;
        int width;
        std::function<void(RenderStateSources&)> edit;
    };
    const Case cases[] = {
        {"1919 wide", 1919, [](RenderStateSources&) {}},
        {"scale 1.01", 1920, [](RenderStateSources& s) { s.videoWallCustomScaleX = 1.01; }},
        {"contrast 1.1", 1920, [](RenderStateSources& s) { s.slotAColour = RenderStateSources::SlotColour{0, 1.1, 1}; }},
        {"overlay flag, empty text", 1920, [](RenderStateSources& s) { s.showCueTimesOverlay = true; }},
        {"gravity fill", 1920, [](RenderStateSources& s) { s.videoWallGravity = QStringLiteral("fill"); }},
    };
    for (const Case& c : cases) {
        make();
        syncWith(c.edit);
        manager->submitProgramFrame(frameOf(c.width, 1080), ActiveBuffer::a, clock, 0);
        tick();
        EXPECT_EQ(composer->count(), 1u) << c.name;
        manager.reset();
    }
}

TEST_F(MasterRenderer, TextOverlayIsDrawnOnTheRenderQueueNeverTheMainThread)
{
    // A busy main thread must not stall the outputs: the bands are drawn on
    // the render queue, and a pass completes while the main thread does
    // not run its event loop.
    make();
    syncWith([](RenderStateSources& s) { s.showSubtitlesOverlay = true; });
    manager->submitProgramFrame(frameOf(1920, 1080), ActiveBuffer::a, clock, 0);
    tick();
    completeCompose();
    ASSERT_EQ(pictures->overlays.size(), 1u);
    EXPECT_EQ(pictures->overlays[0].subtitlesText, QStringLiteral("Subtitles / Closed Captions Preview"));
    ASSERT_FALSE(pictures->threads.empty());
    EXPECT_NE(pictures->threads[0], QThread::currentThreadId());
    EXPECT_EQ(publishedCount(), 1u);
}

TEST_F(MasterRenderer, UnchangedComposedFrameIsReusedNotRecomposed)
{
    // The composed frame is never its own source: an unchanged source must
    // still count as unchanged on the next pass.
    make();
    syncWith([](RenderStateSources& s) { s.isBlackout = true; });
    manager->submitProgramFrame(frameOf(1920, 1080), ActiveBuffer::a, clock, 0);
    tick();
    completeCompose();
    tick();
    tick();
    EXPECT_EQ(composer->count(), 1u);
    EXPECT_EQ(publishedCount(), 1u);
    EXPECT_EQ(sentCount(), 1u);
}

TEST_F(MasterRenderer, MovingPatternsAreResentButNotRepublished)
{
    struct Case {
        const char* name;
        std::function<void(RenderStateSources&)> edit;
        std::size_t expectedSends;
    };
    const Case cases[] = {
        {"static ColorBars", [](RenderStateSources& s) { s.selectedTestPattern = QStringLiteral("ColorBars"); }, 1},
        {"Monoscope", [](RenderStateSources& s) { s.selectedTestPattern = QStringLiteral("Monoscope"); }, 2},
        {"Random, settled", [](RenderStateSources& s) {
             s.selectedTestPattern = QStringLiteral("Random");
             s.randomPatternTransitionStartTime = 50.0;
         }, 1},
    };
    for (const Case& c : cases) {
        {
            const std::lock_guard guard(mutex);
            sent.clear();
            published.clear();
        }
        make();
        syncWith([&](RenderStateSources& s) {
            s.globalPatternOverlay = true;
            c.edit(s);
        });
        tick();
        completeCompose();
        tick();  // reused frame
        EXPECT_EQ(composer->count(), 1u) << c.name;
        EXPECT_EQ(publishedCount(), 1u) << c.name;
        EXPECT_EQ(sentCount(), c.expectedSends) << c.name;
        manager.reset();
    }
}

TEST_F(MasterRenderer, AnimatedAndRecentRandomPatternsRecomposeAndPublishEveryPass)
{
    struct Case {
        const char* name;
        std::function<void(RenderStateSources&)> edit;
    };
    const Case cases[] = {
        {"animated", [](RenderStateSources& s) { s.animateTestPattern = true; }},
        {"Random at 0.4 s", [](RenderStateSources& s) {
             s.selectedTestPattern = QStringLiteral("Random");
             s.randomPatternTransitionStartTime = 99.6;
         }},
    };
    for (const Case& c : cases) {
        make();
        syncWith([&](RenderStateSources& s) {
            s.globalPatternOverlay = true;
            c.edit(s);
        });
        tick();
        completeCompose();
        tick();
        completeCompose();
        EXPECT_EQ(composer->count(), 2u) << c.name;
        manager.reset();
    }
}

TEST_F(MasterRenderer, RandomPatternCarriesBothImagesDuringItsDissolve)
{
    make();
    auto random = [](RenderStateSources& s) {
        s.globalPatternOverlay = true;
        s.selectedTestPattern = QStringLiteral("Random");
        s.previousRandomPattern = QStringLiteral("Grid");
        s.currentRandomPattern = QStringLiteral("Ramp");
        s.randomPatternTransitionStartTime = 99.6;
    };
    syncWith(random);
    tick();
    auto request = composer->last();
    EXPECT_TRUE(request.inputs.isRandomPatternTransition);
    EXPECT_NEAR(request.inputs.randomTransitionProgress, 0.4, 1e-9);
    EXPECT_TRUE(request.inputs.previousPatternImage);
    EXPECT_TRUE(request.inputs.currentPatternImage);
    EXPECT_EQ(pictures->patterns, (QStringList{QStringLiteral("Grid"), QStringLiteral("Ramp")}));
    completeCompose();

    clock = 101.0;
    tick();  // settled and unchanged: the frame is reused
    EXPECT_EQ(composer->count(), 1u);
    syncWith([&](RenderStateSources& s) {
        random(s);
        s.programTime = 1.0;  // any real change makes a new frame
    });
    tick();
    ASSERT_EQ(composer->count(), 2u);
    request = composer->last();
    EXPECT_FALSE(request.inputs.isRandomPatternTransition);
    EXPECT_FALSE(request.inputs.previousPatternImage);
    EXPECT_TRUE(request.inputs.currentPatternImage);
}

TEST_F(MasterRenderer, BlackoutWithPatternDrawsNoPatternOrBands)
{
    make();
    syncWith([](RenderStateSources& s) {
        s.isBlackout = true;
        s.globalPatternOverlay = true;
        s.showSubtitlesOverlay = true;
    });
    tick();
    ASSERT_EQ(composer->count(), 1u);
    EXPECT_TRUE(pictures->patterns.isEmpty());
    EXPECT_TRUE(pictures->overlays.empty());
    EXPECT_TRUE(composer->last().inputs.blackout);
}

TEST_F(MasterRenderer, TicksWhileAComposeIsOutstandingDoNothing)
{
    make();
    syncWith([](RenderStateSources& s) { s.isFTB = true; });
    tick();
    tick();
    tick();
    EXPECT_EQ(composer->count(), 1u);
    EXPECT_EQ(manager->counters().ticksSkippedInFlight, 2u);
    EXPECT_EQ(publishedCount(), 0u);
    completeCompose();
    EXPECT_EQ(publishedCount(), 1u);
}

TEST_F(MasterRenderer, ComposeInFlightStaysSetUntilItsFinishStepHasRun)
{
    // Regression: the flag was cleared before the finish step, so a later
    // pass-through could publish ahead of an earlier compose.
    make();
    const auto a = frameOf(1920, 1080);
    syncWith([](RenderStateSources& s) { s.isFTB = true; });
    manager->submitProgramFrame(a, ActiveBuffer::a, clock, 0);
    tick();
    ASSERT_EQ(composer->count(), 1u);
    syncWith([](RenderStateSources&) {});  // fade to black off: the next pass would pass through
    composer->completeNext();  // completion thread: hands back only
    tick();                    // runs after the finish step on the queue
    const std::lock_guard guard(mutex);
    ASSERT_EQ(published.size(), 2u);
    EXPECT_NE(published[0], a);  // the composed frame first
    EXPECT_EQ(published[1], a);  // then the pass-through
}

TEST_F(MasterRenderer, FailedComposePublishesTheRawSource)
{
    make();
    const auto source = frameOf(1920, 1080);
    syncWith([](RenderStateSources& s) { s.isFTB = true; });
    manager->submitProgramFrame(source, ActiveBuffer::a, clock, 0);
    tick();
    composer->failNext();
    manager->waitForRenderQueue();
    EXPECT_EQ(lastPublished(), source);
    manager->submitProgramFrame(frameOf(1920, 1080), ActiveBuffer::a, clock, 0);
    tick();  // the flag is clear again
    EXPECT_EQ(composer->count(), 2u);
}

TEST_F(MasterRenderer, ComposeRequestCarriesTheSnapshot)
{
    make();
    syncWith([](RenderStateSources& s) {
        s.onAirCue = RenderStateSources::OnAirCue{};
        s.onAirCue->videoGravity = QStringLiteral("custom");
        s.onAirCue->customScaleX = 1.5;
        s.slotBColour = RenderStateSources::SlotColour{0.25, 1.5, 0.5};
        s.transitionType = QStringLiteral("wipe");
    });
    const auto a = frameOf(1920, 1080);
    manager->submitProgramFrame(a, ActiveBuffer::a, clock, 0);
    tick();
    const auto request = composer->last();
    EXPECT_EQ(request.inputs.bufferA, a);
    EXPECT_EQ(request.inputs.sourceBuffer, a);
    EXPECT_EQ(request.inputs.gravity, QStringLiteral("custom"));
    EXPECT_EQ(request.inputs.customScaleX, 1.5);
    EXPECT_EQ(request.inputs.transitionStyle, QStringLiteral("wipe"));
    EXPECT_EQ(request.inputs.itemBContrast, 1.5f);
    EXPECT_EQ(request.inputs.targetW, 1920);
    EXPECT_TRUE(request.inputs.fallbackImage);
    EXPECT_TRUE(request.sourceChanged);
}

TEST_F(MasterRenderer, EqualOpacitiesFavourSlotA)
{
    make();
    syncWith([](RenderStateSources& s) {
        s.programOpacityA = 0.5;
        s.programOpacityB = 0.5;
    });
    const auto a = frameOf(1920, 1080);
    const auto b = frameOf(1920, 1080);
    manager->submitProgramFrame(a, ActiveBuffer::a, clock, 0);
    manager->submitProgramFrame(b, ActiveBuffer::b, clock, 0);
    tick();
    EXPECT_EQ(composer->last().source, a);
}

TEST_F(MasterRenderer, CutWithFadeInRampsTheIncomingSlotThenEnds)
{
    make();
    const auto a = frameOf(1920, 1080);
    const auto b = frameOf(1920, 1080);
    manager->submitProgramFrame(a, ActiveBuffer::a, clock, 0);
    manager->beginTransition(ActiveBuffer::a, ActiveBuffer::b, 0.0, 0.5, QStringLiteral("dissolve"), false);
    manager->submitProgramFrame(b, ActiveBuffer::b, clock, 0);
    clock = 100.25;
    tick();
    auto request = composer->last();
    EXPECT_EQ(request.inputs.opacityA, 0.0);
    EXPECT_DOUBLE_EQ(request.inputs.opacityB, 0.5);
    completeCompose();

    clock = 100.5;
    tick();
    EXPECT_FALSE(manager->isTransitionActive());
    // The ramp ended in this pass: B fully on, A off (both slots still
    // hold frames, so the pass is composed).
    request = composer->last();
    EXPECT_EQ(request.inputs.opacityA, 0.0);
    EXPECT_EQ(request.inputs.opacityB, 1.0);
    EXPECT_EQ(request.source, b);
}

TEST_F(MasterRenderer, OnlyTheFirstDestinationFrameRestartsTheRamp)
{
    make();
    manager->submitProgramFrame(frameOf(1920, 1080), ActiveBuffer::a, clock, 0);
    manager->beginTransition(ActiveBuffer::a, ActiveBuffer::b, 1.0, 0.0, QStringLiteral("dissolve"), false);
    clock = 100.1;
    manager->submitProgramFrame(frameOf(1920, 1080), ActiveBuffer::b, clock, 0);  // ramp starts at 100.1
    clock = 100.3;
    manager->submitProgramFrame(frameOf(1920, 1080), ActiveBuffer::b, clock, 0);  // no restart
    clock = 100.6;
    tick();
    EXPECT_DOUBLE_EQ(composer->last().inputs.opacityA, 0.5);
}

TEST_F(MasterRenderer, SyncKeepsOpacitiesDuringATransitionButMarksDirty)
{
    make();
    const auto a = frameOf(1920, 1080);
    manager->submitProgramFrame(a, ActiveBuffer::a, clock, 0);
    tick();  // pass-through publishes a
    manager->beginTransition(ActiveBuffer::a, ActiveBuffer::b, 1.0, 0.0, QStringLiteral("dipBlack"), true);
    syncWith([](RenderStateSources& s) {
        s.programOpacityA = 0.0;
        s.programOpacityB = 1.0;
        s.transitionType = QStringLiteral("wipe");
    });
    tick();
    const auto request = composer->last();
    EXPECT_EQ(request.inputs.opacityA, 1.0);
    EXPECT_EQ(request.inputs.transitionStyle, QStringLiteral("dipBlack"));
}

TEST_F(MasterRenderer, CompleteTransitionPutsTheDestinationOnAir)
{
    make();
    const auto a = frameOf(1920, 1080);
    const auto b = frameOf(1920, 1080);
    manager->submitProgramFrame(a, ActiveBuffer::a, clock, 0);
    manager->beginTransition(ActiveBuffer::a, ActiveBuffer::b, 2.0, 0.0, QStringLiteral("dissolve"), true);
    manager->submitProgramFrame(b, ActiveBuffer::b, clock, 0);
    EXPECT_TRUE(manager->isTransitionActive());
    manager->completeTransition();
    EXPECT_FALSE(manager->isTransitionActive());
    manager->clearProgramFrame(ActiveBuffer::a, 1);
    tick();
    EXPECT_EQ(lastPublished(), b);
}

TEST_F(MasterRenderer, IdleBlackOnlyWhenBothSlotsAreEmpty)
{
    make();
    syncWith([](RenderStateSources& s) {
        s.programOpacityA = 0.0;
        s.programOpacityB = 1.0;
    });
    manager->submitProgramFrame(frameOf(1920, 1080), ActiveBuffer::a, clock, 0);
    const auto b = frameOf(1920, 1080);
    manager->submitProgramFrame(b, ActiveBuffer::b, clock, 0);
    manager->clearProgramFrame(ActiveBuffer::a, 1);
    EXPECT_EQ(publishedCount(), 0u);
    tick();
    EXPECT_EQ(lastPublished(), b);

    manager->clearProgramFrame(ActiveBuffer::b, 1);
    ASSERT_EQ(publishedCount(), 2u);
    const auto black = lastPublished();
    EXPECT_EQ(black->width(), 1920);
    EXPECT_EQ(black->height(), 1080);
    EXPECT_EQ(black->data()[0], 0);
}

// A cut from A to B whose B has no frame yet: A's picture stays on air,
// passes publish nothing, and emptying A sends no idle frame, until one of
// the ends of the hold.
TEST_F(MasterRenderer, ACutHoldsThePictureOnAirUntilItsDestinationHasAFrameOrTheHoldEnds)
{
    struct Case {
        const char* name;
        bool showsNewFrame;  // else black
        std::function<void(const std::shared_ptr<PixelBuffer>&)> end;
    };
    const Case cases[] = {
        {"the destination's first frame", true,
         [this](const std::shared_ptr<PixelBuffer>& b) {
             manager->submitProgramFrame(b, ActiveBuffer::b, clock, 1);
         }},
        {"the destination emptied", false,
         [this](const std::shared_ptr<PixelBuffer>&) { manager->clearProgramFrame(ActiveBuffer::b, 2); }},
        {"the destination's load without a picture", false,
         [this](const std::shared_ptr<PixelBuffer>&) { manager->releaseHeldPicture(ActiveBuffer::b); }},
        {"both opacities at 0", false,
         [this](const std::shared_ptr<PixelBuffer>&) {
             syncWith([](RenderStateSources& s) {
                 s.programOpacityA = 0.0;
                 s.programOpacityB = 0.0;
             });
         }},
        {"the hold limit", false,
         [this](const std::shared_ptr<PixelBuffer>&) {
             clock = clock + NDIOutputManager::kCutHoldLimit;
         }},
    };
    for (const Case& c : cases) {
        make();
        published.clear();
        const auto a = frameOf(1920, 1080);
        const auto b = frameOf(1920, 1080);
        b->data()[0] = 7;
        manager->submitProgramFrame(a, ActiveBuffer::a, clock, 0);
        tick();
        ASSERT_EQ(lastPublished(), a) << c.name;
        manager->clearProgramFrame(ActiveBuffer::b, 1);  // B is emptied before it is loaded

        // The engine's cut: hold, complete, opacities, empty the outgoing slot.
        manager->holdPictureForCut(ActiveBuffer::b);
        manager->completeTransition();
        syncWith([](RenderStateSources& s) {
            s.programOpacityA = 0.0;
            s.programOpacityB = 1.0;
        });
        manager->clearProgramFrame(ActiveBuffer::a, 1);
        manager->submitProgramFrame(frameOf(1920, 1080), ActiveBuffer::b, clock, 0);  // an older load's frame
        clock = clock + NDIOutputManager::kCutHoldLimit / 2.0;
        tick();
        tick();
        EXPECT_EQ(publishedCount(), 1u) << c.name << ": something replaced the held picture";

        c.end(b);
        tick();
        if (c.showsNewFrame) {
            EXPECT_EQ(lastPublished(), b) << c.name;
        } else {
            ASSERT_NE(lastPublished(), a) << c.name << ": the held picture stayed";
            ASSERT_NE(lastPublished(), nullptr) << c.name;
            EXPECT_EQ(lastPublished()->data()[0], 0) << c.name;
        }
        manager.reset();
    }
}

TEST_F(MasterRenderer, StaleGenerationFrameChangesNothing)
{
    make();
    manager->clearProgramFrame(ActiveBuffer::a, 3);
    const std::size_t afterIdle = publishedCount();
    manager->submitProgramFrame(frameOf(1920, 1080), ActiveBuffer::a, clock, 2);
    tick();
    EXPECT_EQ(lastPublished()->data()[0], 0);  // still the black standby frame
    const auto current = frameOf(1920, 1080);
    manager->submitProgramFrame(current, ActiveBuffer::a, clock, 3);
    tick();
    EXPECT_EQ(lastPublished(), current);
    EXPECT_GT(publishedCount(), afterIdle);
}

TEST_F(MasterRenderer, IdleFrameDropsALateComposeCompletion)
{
    make();
    syncWith([](RenderStateSources& s) { s.isFTB = true; });
    manager->submitProgramFrame(frameOf(1920, 1080), ActiveBuffer::a, clock, 0);
    tick();
    manager->clearProgramFrame(ActiveBuffer::a, 1);
    const auto black = lastPublished();
    composer->completeNext();
    manager->waitForRenderQueue();
    EXPECT_EQ(lastPublished(), black);
}

TEST_F(MasterRenderer, ComposeCompletingAfterTheRendererIsGoneChangesNothing)
{
    make();
    syncWith([](RenderStateSources& s) { s.isFTB = true; });
    tick();
    ASSERT_EQ(composer->count(), 1u);
    manager.reset();
    composer->completeNext();  // a GPU completion after the teardown
    EXPECT_EQ(publishedCount(), 0u);
}

TEST_F(MasterRenderer, TeardownWaitsForNoMainThreadWork)
{
    // Released on the main thread while a pass is queued: the render queue
    // never waits for the main thread, so this returns.
    make();
    syncWith([](RenderStateSources& s) { s.showSubtitlesOverlay = true; });
    ASSERT_TRUE(ticks->tick());
    manager.reset();
}

TEST_F(MasterRenderer, CompositionFrameOfAnotherSizeIsPublishedUnchanged)
{
    make();
    auto composition = std::make_shared<FakeCompositionSource>();
    manager->setCompositionSource(composition);
    manager->setStageCanvasSize(1280, 720);
    tick();
    ASSERT_EQ(composition->sizes.size(), 1u);
    EXPECT_EQ(composition->sizes[0], (RenderSize{1280, 720}));
    tick();  // composition in flight: skipped
    EXPECT_EQ(composition->sizes.size(), 1u);

    const auto frame = frameOf(1280, 720);
    composition->deliver(frame);
    manager->waitForRenderQueue();
    EXPECT_EQ(lastPublished(), frame);
    EXPECT_EQ(composer->count(), 0u);
}

TEST_F(MasterRenderer, CompositionFrameAfterStopIsDroppedAndTheNextTickRuns)
{
    make();
    auto composition = std::make_shared<FakeCompositionSource>();
    manager->setCompositionSource(composition);
    tick();
    composition->playing = false;
    composition->deliver(frameOf(1920, 1080));
    manager->waitForRenderQueue();
    EXPECT_EQ(publishedCount(), 0u);
    tick();  // playlist path: black standby
    EXPECT_EQ(publishedCount(), 1u);
}

TEST_F(MasterRenderer, CompositionRendersAtTheTargetSizeWhenTheStageHasNone)
{
    make();
    auto composition = std::make_shared<FakeCompositionSource>();
    manager->setCompositionSource(composition);
    manager->setStageCanvasSize(0, 0);
    manager->setTargetResolution(1280, 720);
    tick();
    ASSERT_EQ(composition->sizes.size(), 1u);
    EXPECT_EQ(composition->sizes[0], (RenderSize{1280, 720}));
}

TEST_F(MasterRenderer, StopAndStartClearBothInFlightFlags)
{
    make();
    syncWith([](RenderStateSources& s) { s.isFTB = true; });
    tick();
    manager->stopRenderTimer();
    manager->startRenderTimer();
    tick();
    EXPECT_EQ(composer->count(), 2u);
}

TEST_F(MasterRenderer, RenderEngineRateIsReportedAboutOnceASecond)
{
    make();
    auto host = std::make_shared<RecordingHost>();
    manager->setProgramRendererHost(host);
    for (int i = 1; i <= 120; ++i) {
        manager->submitProgramFrame(frameOf(1920, 1080), ActiveBuffer::a, clock, 0);
        clock = 100.0 + i / 60.0;
        tick();
    }
    ASSERT_TRUE(test::waitUntil([&] { return host->rates.size() == 2; }));
    EXPECT_NEAR(host->rates[0], 60.0, 1.0);
    EXPECT_NEAR(host->rates[1], 60.0, 1.0);
}

TEST_F(MasterRenderer, TargetResolutionAndPresetsReachTheRenderSize)
{
    make();
    manager->setTargetResolution(1919, 1079);
    EXPECT_EQ(manager->targetCanvasWidth(), 1918);
    EXPECT_EQ(manager->targetCanvasHeight(), 1078);
    tick();
    EXPECT_EQ(lastPublished()->width(), 1918);

    manager->setNdiResolutionPreset(QStringLiteral("Custom"));
    manager->setCustomNDIWidth(333);
    manager->setCustomNDIHeight(201);
    manager->resolutionForPreset(1280, 720);
    EXPECT_EQ(manager->targetCanvasWidth(), 332);
    EXPECT_EQ(manager->targetCanvasHeight(), 240);

    manager->setNdiResolutionPreset(QStringLiteral("unknown"));
    manager->resolutionForPreset(1280, 720);
    EXPECT_EQ(manager->targetCanvasWidth(), 1280);
    EXPECT_EQ(manager->targetCanvasHeight(), 720);
}

TEST_F(MasterRenderer, OversizedTargetIsClampedBeforeAnyBufferIsAsked)
{
    // Regression: sizes were bounded only from below, so a huge stage asked
    // for buffers that cannot exist and the master canvas went dark.
    make();
    manager->resolutionForPreset(100000, 1080);
    EXPECT_EQ(manager->targetCanvasWidth(), PixelBuffer::kMaximumSide);
    manager->setCustomNDIWidth(70000);
    manager->setNdiResolutionPreset(QStringLiteral("Custom"));
    manager->resolutionForPreset(1920, 1080);
    EXPECT_EQ(manager->targetCanvasWidth(), PixelBuffer::kMaximumSide);
}

TEST_F(MasterRenderer, SettingsPersistAndLoad)
{
    (void)defaults->setInteger(QStringLiteral("customNDIWidth"), 640);
    (void)defaults->setString(QStringLiteral("customNDIHeight"), QStringLiteral("480"));  // not an integer
    make();
    EXPECT_EQ(manager->customNDIWidth(), 640);
    EXPECT_EQ(manager->customNDIHeight(), 1080);
    EXPECT_EQ(manager->ndiResolutionPreset(), QStringLiteral("Same as HDMI Output"));
    EXPECT_EQ(manager->ndiName(), QStringLiteral("Tessaro Vanta"));
    EXPECT_FALSE(manager->isEnabled());

    int changes = 0;
    QObject::connect(manager.get(), &NDIOutputManager::ndiResolutionPresetChanged, [&] { ++changes; });
    manager->setNdiResolutionPreset(QStringLiteral("1280x720"));
    manager->setNdiResolutionPreset(QStringLiteral("1280x720"));
    EXPECT_EQ(changes, 2);  // every assignment
    manager->setEnabled(true);
    EXPECT_EQ(defaults->stringValue(QStringLiteral("ndiResolutionPreset")), QStringLiteral("1280x720"));
    EXPECT_EQ(defaults->boolValue(QStringLiteral("ndiOutputEnabled")), true);
}

}  // namespace
}  // namespace tv::devices
