// The application's live inputs: a composition's NDI, capture and
// frame-sharing layers each show their own source through the one factory
// composition playback is given.

#include "devices/ndi/FakeNDIRuntimeLibrary.h"
#include "compositor/CompositionPlaybackController.h"
#include "devices/DeviceLiveInputFactory.h"
#include "devices/capture/FakeCaptureBackend.h"
#include "devices/ndi/NDIReceiveLibrary.h"
#include "media/PixelBuffer.h"
#include "model/CompositionTimeline.h"
#include "model/Layer.h"
#include "platform/InProcessFrameShare.h"
#include "support/IsolatedErrorManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <chrono>
#include <cstring>

namespace tv::devices {
namespace {

using model::MediaType;

// Generous: the NDI capture thread may wait long for a CPU on a loaded
// machine; the wait ends as soon as every layer has its frame.
constexpr std::chrono::seconds kDeviceLiveInputFactoryPatience{60};

// The ID the fake backend's camera is plugged in under and the capture layer names; the test later
// checks the backend was opened with this same ID.
const QString kCamera = QStringLiteral("usb-Cam_A-video-index0");

// A live layer of the given kind on the timeline from 0 to 10 with an empty URL; the caller then
// sets the kind-specific field that names its source.
model::Layer liveLayer(MediaType type)
{
    model::Layer layer;
    layer.id = QUuid::createUuid();
    layer.source = model::PlaylistItem(QUrl(), QStringLiteral("live"), type);
    layer.timelineIn = 0.0;
    layer.timelineOut = 10.0;
    return layer;
}

// One timeline with a single track holding the layers in the given order, each id fresh.
model::CompositionTimeline oneTrack(std::vector<model::Layer> layers)
{
    model::CompositionTimeline timeline;
    timeline.id = QUuid::createUuid();
    model::CompositionTrack track;
    track.id = QUuid::createUuid();
    track.layers = std::move(layers);
    timeline.tracks.push_back(std::move(track));
    return timeline;
}

// The first byte of a layer's frame: which source it came from.
int firstByte(const compositor::CompositionPlaybackController::FrameMap& frames, const QUuid& layer)
{
    const auto found = frames.find(layer);
    // -1 when the layer has no entry or a null frame, so a missing frame fails the byte comparison
    // instead of dereferencing null.
    return found == frames.end() || !found->second ? -1 : found->second->data()[0];
}

TEST(DeviceLiveInputFactory, EachLiveLayerKindShowsItsOwnSource)
{
    tv::test::FakeNDIRuntimeLibrary ndi;
    NDIReceiveLibrary ndiLibrary{{ndi.path()}};
    test::FakeCaptureBackend capture;
    const auto frameShare = platform::InProcessFrameShare::create();
    tv::test::IsolatedErrorManager errors;

    // Each source fills its frame with its own byte (0x51 for NDI, 0x52 for capture, 0x53 for
    // frame sharing), so the first byte of a layer's frame tells which source reached it.
    ndi.state().sources = {{"Cam A", "10.0.0.1:5961"}};
    tv::test::FakeNDICapture ndiFrame;
    ndiFrame.type = static_cast<std::int32_t>(NDIFrameType::video);
    ndiFrame.xres = 2;
    ndiFrame.yres = 2;
    // A 2x2 frame at four bytes a pixel is 16 bytes.
    ndiFrame.bytes.assign(16, 0x51);
    ndi.state().captures.push_back(ndiFrame);
    capture.plug(test::cameraNamed(kCamera, QStringLiteral("Cam A")));
    const platform::FrameShareDescription stage{QStringLiteral("Stage"), QStringLiteral("Other"),
                                                QStringLiteral("5E1A2B3C"), {}};
    frameShare->announce(stage);

    DeviceLiveInputFactory::Options options;
    // The factory reaches the NDI library through a callable returning a reference, so the library
    // must outlive the factory; here both live until the test ends.
    options.ndiLibrary = [&ndiLibrary]() -> const NDIReceiveLibrary& { return ndiLibrary; };
    options.frameShare = frameShare;
    options.errorManager = &errors.manager();
    compositor::CompositionPlaybackController::Options playback;
    playback.liveInputs = std::make_shared<DeviceLiveInputFactory>(capture, options);
    playback.errorManager = &errors.manager();
    const auto controller = compositor::CompositionPlaybackController::create(playback);

    auto ndiLayer = liveLayer(MediaType::ndiInput);
    ndiLayer.source.liveSourceName = QStringLiteral("Cam A");
    auto captureLayer = liveLayer(MediaType::captureDevice);
    captureLayer.source.captureDeviceID = kCamera;
    auto syphonLayer = liveLayer(MediaType::syphonInput);
    syphonLayer.source.syphonServerName = QStringLiteral("Stage");
    // Preparing the timeline makes the factory open each layer's input, which is why the capture
    // open can be checked next, before any frame is delivered.
    controller->prepare(oneTrack({ndiLayer, captureLayer, syphonLayer}), 2);

    ASSERT_EQ(capture.opens.size(), 1U);
    EXPECT_EQ(capture.opens[0].deviceID, kCamera);
    ASSERT_TRUE(capture.lastSession());
    auto captured = media::PixelBuffer::create(2, 2, media::PixelFormat::bgra8);
    // Only the first pixel's four bytes are set; only byte 0 is read back.
    std::memset(captured->data(), 0x52, 4);
    capture.lastSession()->deliver(captured);
    auto shared = std::make_shared<platform::FrameShareImage>();
    shared->width = 1;
    shared->height = 1;
    shared->bytesPerRow = 4;
    // One opaque pixel, four bytes a row, whose first byte is the frame-sharing marker.
    shared->pixels = {0x53, 0, 0, 0xFF};
    frameShare->pushFrame(stage, shared);

    compositor::CompositionPlaybackController::FrameMap frames;
    // Polls until all three layers have a frame; on timeout the message reports how many had one.
    ASSERT_TRUE(tv::test::waitUntil(
        [&] {
            frames = controller->latestFrames();
            return frames.size() == 3;
        },
        kDeviceLiveInputFactoryPatience))
        << "layers with a frame: " << frames.size();
    EXPECT_EQ(firstByte(frames, ndiLayer.id), 0x51);
    EXPECT_EQ(firstByte(frames, captureLayer.id), 0x52);
    EXPECT_EQ(firstByte(frames, syphonLayer.id), 0x53);
    // A receiver was made for the named NDI source only, and only once.
    EXPECT_EQ(ndi.state().receiverSources, std::vector<std::string>{"Cam A"});
    EXPECT_TRUE(errors.history().isEmpty());

    // Leaving the composition lets every input go: the NDI capture thread
    // is joined and its receiver destroyed.
    controller->stopAll();
    // One receiver was made for the single NDI layer, so exactly one destroyed shows it was
    // released.
    EXPECT_EQ(ndi.state().receiversDestroyed, 1);
}

}  // namespace
}  // namespace tv::devices
