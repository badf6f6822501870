// The frame-sharing input on the PipeWire daemon of the test services: a
// server of another connection is found by name, its frames arrive as
// opaque BGRA, and its retire disconnects the input with one report.

#include "devices/frameshare/SyphonInputManager.h"
#include "media/PixelBuffer.h"
#include "platform/PipeWireFrameShare.h"
#include "support/IsolatedErrorManager.h"

#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <vector>

using namespace tv::devices;
using tv::platform::PipeWireFrameShare;

namespace {

// Generous for a loaded machine; the waits end as soon as the condition holds.
constexpr int kSyphonInputPipeWireWaitMilliseconds = 20000;

}  // namespace

TEST(SyphonInputPipeWire, ReceivesAnotherConnectionsServerAndNoticesItsRetire)
{
    tv::test::IsolatedErrorManager errors;
    auto writer = PipeWireFrameShare::create();
    auto reader = PipeWireFrameShare::create();
    ASSERT_TRUE(writer->isServiceReachable());
    ASSERT_TRUE(reader->isServiceReachable());
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    auto server = writer->createServer(QStringLiteral("Stage Feed ") + uuid, QStringLiteral("Other App"), uuid, nullptr);
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto& d : reader->directory().servers())
                if (d.uuid == uuid)
                    return true;
            return false;
        },
        kSyphonInputPipeWireWaitMilliseconds));

    auto input = SyphonInputManager::create({reader, &errors.manager()});
    ASSERT_TRUE(input->connect(QStringLiteral("Stage Feed ") + uuid));
    const int width = 16;
    const int height = 8;
    std::vector<std::uint8_t> pixels(std::size_t(width * height * 4), 0);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 0x11;      // B
        pixels[i + 2] = 0x33;  // R; alpha stays 0 and must arrive as 255
    }
    std::shared_ptr<tv::media::PixelBuffer> frame;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            (void)server->publish(pixels.data(), width, height, std::size_t(width) * 4);
            frame = input->copyLatestFrame();
            return frame != nullptr;
        },
        kSyphonInputPipeWireWaitMilliseconds));
    EXPECT_EQ(frame->width(), width);
    EXPECT_EQ(frame->height(), height);
    const std::uint8_t* last = frame->row(height - 1) + (width - 1) * 4;
    EXPECT_EQ((std::vector<std::uint8_t>{last[0], last[1], last[2], last[3]}),
              (std::vector<std::uint8_t>{0x11, 0x00, 0x33, 0xFF}));

    server.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !input->isConnected(); }, kSyphonInputPipeWireWaitMilliseconds));
    EXPECT_EQ(input->copyLatestFrame(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return errors.history().size() == 1; }, kSyphonInputPipeWireWaitMilliseconds));
    EXPECT_EQ(errors.history()[0].message,
              QStringLiteral("Frame-sharing server 'Stage Feed %1' was retired/disconnected.").arg(uuid));
}
