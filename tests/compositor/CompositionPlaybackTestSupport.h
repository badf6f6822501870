#pragma once
// What the composition playback tests share: a controller on the null
// audio backend whose layer players tick only when the test says, a host
// clock the test sets, scriptable live inputs, and layer builders.
// Main thread.

#include "FakeLiveInputs.h"
#include "compositor/CompositionPlaybackController.h"
#include "media/MediaEnginePlayer.h"
#include "media/MediaPlayerHarness.h"
#include "model/CompositionTimeline.h"
#include "model/Layer.h"
#include "platform/ManualTickSource.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QUrl>

#include <atomic>
#include <memory>
#include <vector>

namespace tv::test {

inline model::Layer layerOf(model::MediaType type, double in = 0.0, double out = 10.0)
{
    model::Layer layer;
    layer.id = QUuid::createUuid();
    layer.source = model::PlaylistItem(QUrl::fromLocalFile(QStringLiteral("/nonexistent/source")),
                                       QStringLiteral("cue"), type);
    layer.timelineIn = in;
    layer.timelineOut = out;
    return layer;
}

// A layer playing 20 s of black 8 x 8 frames at 100 fps, none read from disk.
inline model::Layer sequenceLayer(double in, double out, double inPoint = 0.0)
{
    auto layer = layerOf(model::MediaType::imageSequence, in, out);
    layer.source.imageSequenceDescriptor = blackSequence(2000, 100.0);
    layer.source.duration = 20.0;
    layer.source.inPoint = inPoint;
    return layer;
}

inline model::Layer fileLayer(const char* fixture, double in, double out)
{
    auto layer = layerOf(model::MediaType::video, in, out);
    layer.source.url = playerFixture(fixture);
    return layer;
}

inline model::CompositionTimeline timelineOf(std::vector<std::vector<model::Layer>> tracks)
{
    model::CompositionTimeline timeline;
    timeline.id = QUuid::createUuid();
    for (auto& layers : tracks) {
        model::CompositionTrack track;
        track.id = QUuid::createUuid();
        track.layers = std::move(layers);
        timeline.tracks.push_back(std::move(track));
    }
    return timeline;
}

class CompositionPlaybackTest : public testing::Test {
protected:
    CompositionPlaybackTest() { controller = makeController(inputs); }
    ~CompositionPlaybackTest() override
    {
        controller.reset();
        made.clear();
        ticks.clear();
        // Players go on the main thread, some on a turn after their last
        // reference: let them all go before the engine and the next case.
        (void)waitUntil([this] {
            return std::all_of(released.begin(), released.end(), [](const auto& p) { return p.isNull(); });
        });
    }

    std::shared_ptr<compositor::CompositionPlaybackController> makeController(
        std::shared_ptr<compositor::LiveInputFactory> liveInputs)
    {
        compositor::CompositionPlaybackController::Options options;
        options.makePlayer = [this] { return makePlayer(); };
        options.hostClock = [this] { return host.load(); };
        options.liveInputs = std::move(liveInputs);
        options.audioEngine = &harness.engine();
        options.errorManager = &harness.errors();
        return compositor::CompositionPlaybackController::create(std::move(options));
    }

    // Players in the order the controller made them (track order in prepare).
    std::shared_ptr<media::MediaEnginePlayer> makePlayer()
    {
        auto source = std::make_shared<platform::ManualTickSource>();
        media::MediaEnginePlayer::Options options;
        options.audioEngine = &harness.engine();
        options.tickSource = source;
        options.errorManager = &harness.errors();
        options.hostClock = [this] { return host.load(); };
        auto player = media::MediaEnginePlayer::create(std::move(options));
        made.push_back(player);
        released.emplace_back(player.get());
        ticks.push_back(std::move(source));
        return player;
    }

    // One display-link tick of player `index` with the host clock at `seconds`.
    bool tick(std::size_t index, double seconds)
    {
        host.store(seconds);
        return ticks.at(index)->tick();
    }

    PlayerHarness harness;
    std::shared_ptr<FakeLiveInputs> inputs = std::make_shared<FakeLiveInputs>();
    std::atomic<double> host{1000.0};
    std::vector<std::shared_ptr<media::MediaEnginePlayer>> made;
    std::vector<QPointer<media::MediaEnginePlayer>> released;
    std::vector<std::shared_ptr<platform::ManualTickSource>> ticks;
    std::shared_ptr<compositor::CompositionPlaybackController> controller;
};

}  // namespace tv::test
