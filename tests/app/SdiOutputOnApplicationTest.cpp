// The SDI path on the application's own wiring: the program canvas, the
// SDI sink the hub starts, the process's SDI output manager and, in place of
// a card, the test harness's mock card. A numbered clip on air reaches the
// card frame after frame, in order, at the size of the output patched to
// SDI; with no card, opening the outputs says as a warning that the output
// patched to SDI is sent nowhere.
//
// Two suites, each in a process of its own under CTest: the process's SDI
// output manager keeps the mock card once it has opened it.

#include "app/Application.h"
#include "diagnostics/ErrorManager.h"
#include "media/FrameBus.h"
#include "media/MasterVideoFrame.h"
#include "media/PixelBuffer.h"
#include "media/ProgramLayerID.h"
#include "model/CanvasDisplayConfig.h"
#include "model/PlaylistItem.h"
#include "output/DeckLinkController.h"
#include "output/DeckLinkSDIManager.h"
#include "output/MockDeckLinkOutput.h"
#include "output/OutputRoutingManager.h"
#include "playout/OutputWindows.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "support/NumberedFrames.h"
#include "support/TestSupport.h"
#include "ui/shell/ShellPresenterWidgets.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tv::app {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

model::CanvasDisplayConfig sdiOutput()
{
    model::CanvasDisplayConfig display;
    display.id = QUuid::createUuid();
    display.name = u"Program SDI"_s;
    display.resolution = u"1280 x 720"_s;
    display.customWidth = kWidth;
    display.customHeight = kHeight;
    return display;
}

// The frame of clip 1 a picture shows at its middle; none for anything else.
std::optional<int> clipOneFrame(const std::shared_ptr<media::PixelBuffer>& picture)
{
    if (!picture || picture->format() != media::PixelFormat::bgra8)
        return std::nullopt;
    const std::uint8_t* p = picture->row(picture->height() / 2) + std::size_t(picture->width() / 2) * 4;
    const tv::test::NumberedPicture read = tv::test::readNumberedPixel(p[2], p[1], p[0]);
    if (!read.frame || read.frame->clip != 1)
        return std::nullopt;
    return read.frame->frame;
}

std::vector<int> withoutRepeats(const std::vector<int>& frames)
{
    std::vector<int> kept;
    for (const int frame : frames) {
        if (kept.empty() || kept.back() != frame)
            kept.push_back(frame);
    }
    return kept;
}

// Whether `shown` is `published` with some frames left out.
bool isInOrderWithin(const std::vector<int>& shown, const std::vector<int>& published)
{
    size_t at = 0;
    for (const int frame : shown) {
        while (at < published.size() && published[at] != frame)
            ++at;
        if (at == published.size())
            return false;
        ++at;
    }
    return true;
}

std::string listed(const std::vector<int>& frames)
{
    std::string text;
    for (const int frame : frames)
        text += std::to_string(frame) + ' ';
    return text;
}

// Regression: with no card the failure was only an info entry of the log.
TEST(SdiWithoutCardOnApplication, OpeningTheOutputsWarnsThatTheOutputOnSdiGoesNowhere)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    Application application{ui::makeShellPresenters()};
    ASSERT_FALSE(output::DeckLinkSDIManager::shared().isDeckLinkAvailable()) << "this build finds no card";
    output::OutputRoutingManager& routing = *application.routingManager();
    routing.setCanvasDisplays({sdiOutput()});
    routing.setDeckLinkBoundOutputIndex(0);
    playout::PlaylistManager& hub = application.playlistManager();
    const auto warnings = [] {
        return std::count_if(diagnostics::ErrorManager::shared().errorHistory().cbegin(),
                             diagnostics::ErrorManager::shared().errorHistory().cend(), [](const auto& entry) {
                                 return entry.title == output::DeckLinkSDIManager::kNoCardTitle &&
                                        entry.severity == diagnostics::ErrorSeverity::warning &&
                                        entry.message ==
                                            output::DeckLinkSDIManager::kNoCardMessage.arg(u"Program SDI"_s);
                             });
    };
    const auto before = warnings();
    hub.services().outputWindows->openOutputWindows();
    QCoreApplication::processEvents();
    EXPECT_EQ(warnings(), before + 1);
    hub.services().outputWindows->closeAllWindows();

    // An output patched elsewhere warns of nothing.
    routing.setDeckLinkBoundOutputIndex(std::nullopt);
    hub.services().outputWindows->openOutputWindows();
    QCoreApplication::processEvents();
    EXPECT_EQ(warnings(), before + 1);
    hub.services().outputWindows->closeAllWindows();
    hub.prepareForTermination();
}

// Regression: the hub's SDI sink had no receiver, so no program frame ever
// reached a card.
TEST(SdiOnApplication, ProgramFramesReachTheMockCardInOrderAtTheOutputsSize)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    Application application{ui::makeShellPresenters()};
    output::DeckLinkSDIManager& sdi = output::DeckLinkSDIManager::shared();
    ASSERT_TRUE(sdi.useMockCardForTesting(std::nullopt));
    ASSERT_TRUE(sdi.isDeckLinkAvailable());
    output::OutputRoutingManager& routing = *application.routingManager();
    routing.setDecklinkFormatPreset(u"720p60"_s);
    routing.setCanvasDisplays({sdiOutput()});
    routing.setDeckLinkBoundOutputIndex(0);

    // The program canvas's frames as the master renderer publishes them: the
    // card must show them in that order.
    // Shared with the handler: a publication under way may still call it
    // after the test has unsubscribed.
    struct Published {
        std::mutex lock;
        std::vector<int> frames;  // of clip 1, in publishing order
    };
    const auto published = std::make_shared<Published>();
    const QUuid token = QUuid::createUuid();
    media::FrameBus::shared().subscribe(media::ProgramLayerID::masterCanvas(), token,
                                        [published](const media::MasterVideoFrame& frame) {
                                            const std::optional<int> number = clipOneFrame(frame.pixelBuffer());
                                            const std::lock_guard guard(published->lock);
                                            if (number)
                                                published->frames.push_back(*number);
                                        });

    playout::PlaylistManager& hub = application.playlistManager();
    hub.services().outputWindows->openOutputWindows();
    ASSERT_TRUE(sdi.isOutputStarted());
    model::PlaylistItem clip(QUrl::fromLocalFile(tv::test::fixtureFolder() + u"/numbered/clip1_320x240_1s.mp4"_s),
                             u"Numbered"_s, model::MediaType::video);
    clip.duration = 1.0;
    clip.isLooping = true;
    hub.setItems({clip});
    hub.setSelectedItem(hub.items().front());
    hub.playbackEngine().take();

    // What the card was given, read as the numbered frames show it.
    std::vector<output::MockDeckLinkOutput::ScheduledFrame> frames;
    std::vector<int> shown;  // frame numbers of clip 1, in the card's order
    const auto read = [&] {
        sdi.inspectMockCard([&](const output::MockDeckLinkOutput* card) {
            ASSERT_NE(card, nullptr);
            frames.assign(card->scheduledFrames().cbegin(), card->scheduledFrames().cend());
        });
        shown.clear();
        for (const auto& frame : frames) {
            const quint32 p = frame.centrePixel;  // B, G, R, A in memory
            const tv::test::NumberedPicture picture =
                tv::test::readNumberedPixel(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF));
            if (picture.frame && picture.frame->clip == 1)
                shown.push_back(picture.frame->frame);
        }
        return std::set<int>(shown.begin(), shown.end()).size();
    };
    EXPECT_TRUE(tv::test::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            // The card shows one frame per frame: it keeps taking them.
            sdi.showMockFrames(1);
            return read() >= 8;
        },
        std::chrono::seconds(60)))
        << shown.size() << " numbered frames reached the card";

    // Every frame the card took has the output's (and the mode's) size.
    ASSERT_GE(frames.size(), 3U);
    for (const auto& frame : frames) {
        EXPECT_EQ(frame.width, kWidth);
        EXPECT_EQ(frame.height, kHeight);
        EXPECT_EQ(frame.pixelFormat, output::kSdiPixelFormatBGRA);
    }
    // In order: what the card showed is what the canvas published, in the
    // same order (a frame may be shown again or skipped, never go back).
    media::FrameBus::shared().unsubscribe(media::ProgramLayerID::masterCanvas(), token);
    std::vector<int> canvas;
    {
        const std::lock_guard guard(published->lock);
        canvas = withoutRepeats(published->frames);
    }
    const std::vector<int> card = withoutRepeats(shown);
    EXPECT_TRUE(isInOrderWithin(card, canvas)) << "card " << listed(card) << "\ncanvas " << listed(canvas);
    hub.services().outputWindows->closeAllWindows();
    EXPECT_FALSE(sdi.isOutputStarted());
    hub.prepareForTermination();
}

}  // namespace
}  // namespace tv::app
