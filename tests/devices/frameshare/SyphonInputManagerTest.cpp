// A composition's client of another program's frame-sharing server: which
// server a key connects to, the frame it holds, and what a retire does.

#include "devices/frameshare/SyphonInputManager.h"
#include "media/PixelBuffer.h"
#include "platform/InProcessFrameShare.h"
#include "support/IsolatedErrorManager.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace tv::devices;
using tv::platform::FrameShareDescription;
using tv::platform::FrameShareImage;
using tv::platform::InProcessFrameShare;

namespace {

// Wraps name, program name and uuid, each read as UTF-8, into a description whose remaining member
// is value-initialised by the empty braces.
FrameShareDescription serverSyphonInputManager(const char* name, const char* appName, const char* uuid)
{
    return {QString::fromUtf8(name), QString::fromUtf8(appName), QString::fromUtf8(uuid), {}};
}

// Builds a tightly packed image, 4 bytes per pixel, in which every pixel reads blue, 2, 3, 255.
// Only the first byte varies, so a test can tell frames apart by it. For 2×2, bytesPerRow is 8 and
// pixels holds 16 bytes.
std::shared_ptr<const FrameShareImage> solidFrame(int width, int height, std::uint8_t blue)
{
    auto image = std::make_shared<FrameShareImage>();
    image->width = width;
    image->height = height;
    image->bytesPerRow = std::size_t(width) * 4;
    image->pixels.resize(image->bytesPerRow * std::size_t(height));
    // Steps one pixel at a time; the size is always a multiple of 4 because bytesPerRow is width ×
    // 4.
    for (std::size_t i = 0; i < image->pixels.size(); i += 4) {
        image->pixels[i] = blue;
        image->pixels[i + 1] = 2;
        image->pixels[i + 2] = 3;
        image->pixels[i + 3] = 0xFF;
    }
    return image;
}

// Members initialise in declaration order, so backend and errors exist before input is created
// from them; reordering them would hand create() an empty backend.
struct SyphonInputManagerFixture {
    std::shared_ptr<InProcessFrameShare> backend = InProcessFrameShare::create();
    tv::test::IsolatedErrorManager errors;
    std::shared_ptr<SyphonInputManager> input =
        SyphonInputManager::create({backend, &errors.manager()});

    // The server the input is connected to, told by the frame it receives.
    int connectedBlue(const FrameShareDescription& candidate, std::uint8_t blue)
    {
        // Only the candidate server receives this frame, so reading back its first byte confirms
        // which server the input is on. The result is -1 when no frame is held.
        backend->pushFrame(candidate, solidFrame(2, 2, blue));
        auto frame = input->copyLatestFrame();
        return frame ? frame->data()[0] : -1;
    }
};

}  // namespace

// The partial match is announced first, so a search that took the first hit would pick it; the
// exact name must still win.
TEST(SyphonInputManager, ExactNameBeatsAnEarlierPartialMatch)
{
    SyphonInputManagerFixture f;
    const auto partial = serverSyphonInputManager("Main Stage Wide", "App", "u1");
    const auto exact = serverSyphonInputManager("Main", "App", "u2");
    f.backend->announce(partial);
    f.backend->announce(exact);
    ASSERT_TRUE(f.input->connect(QStringLiteral("Main")));
    EXPECT_EQ(f.input->currentServerName(), QStringLiteral("Main"));
    // Blue 7 comes back only if the client is attached to u2's server.
    EXPECT_EQ(f.connectedBlue(exact, 7), 7);
}

// Each case gets its own fixture, so a connection made for one key cannot carry into the next. The
// uuid key matches neither name, and "resol" and "IRS" each match only one server once case is
// ignored.
TEST(SyphonInputManager, KeysMatchUuidNameThenPartsIgnoringCase)
{
    struct Case {
        const char* key;
        const char* expectedName;  // nullptr: no connection
    };
    const Case cases[] = {
        {"u-second", "Second"},      // uuid, exactly
        {"First", "First"},          // name, exactly
        {"resol", "Second"},         // lower-case part of a program name
        {"IRS", "First"},            // part of a name, case ignored
        {"nothing like it", nullptr},
    };
    // Both servers are announced afresh each pass in the same order, First before Second, so a
    // match found only through order would pick First.
    for (const auto& c : cases) {
        SyphonInputManagerFixture f;
        f.backend->announce(serverSyphonInputManager("First", "Tool", "u-first"));
        f.backend->announce(serverSyphonInputManager("Second", "Resolume", "u-second"));
        const bool connected = f.input->connect(QString::fromUtf8(c.key));
        // Connect's result must agree with whether a name is expected; the server name is checked
        // only for the keys that connect.
        EXPECT_EQ(connected, c.expectedName != nullptr) << c.key;
        if (c.expectedName) {
            EXPECT_EQ(f.input->currentServerName(), QString::fromUtf8(c.expectedName)) << c.key;
        }
    }
}

// Regression: an empty key matched every server (every name contains the
// empty text), putting another program's output on air for a layer with no
// server chosen.
TEST(SyphonInputManager, EmptyOrBlankKeyConnectsNothing)
{
    // Whitespace-only keys must fail just like the empty one, so an emptiness check alone is not
    // enough.
    for (const char* key : {"", " ", "\t \n"}) {
        SyphonInputManagerFixture f;
        f.backend->announce(serverSyphonInputManager("Anything", "App", ""));
        f.backend->announce(serverSyphonInputManager(key, "App", key));  // even a server whose name is that key
        EXPECT_FALSE(f.input->connect(QString::fromUtf8(key))) << '"' << key << '"';
        EXPECT_FALSE(f.input->isConnected());
        // No client is created at all, so a refused key never even tries to reach a server.
        EXPECT_EQ(f.backend->clientsCreated(), 0);
    }
}

// Both servers are named "Main" and differ only in program name and uuid, so the program name
// alone picks u2.
TEST(SyphonInputManager, ApplicationNameNarrowsTheSearch)
{
    SyphonInputManagerFixture f;
    f.backend->announce(serverSyphonInputManager("Main", "Tool", "u1"));
    f.backend->announce(serverSyphonInputManager("Main", "Resolume", "u2"));
    ASSERT_TRUE(f.input->connect(QStringLiteral("Main"), QStringLiteral("Resolume")));
    // The frame goes only to u2's server, so reading back 9 proves the program name chose it
    // rather than the first "Main".
    EXPECT_EQ(f.connectedBlue(serverSyphonInputManager("Main", "Resolume", "u2"), 9), 9);
    // A program name matching no server makes connect fail, even though two servers match the
    // name.
    EXPECT_FALSE(f.input->connect(QStringLiteral("Main"), QStringLiteral("Nobody")));
}

// The first connect fails because nothing is announced. failClientCreations(1) then arms exactly
// one failed client creation. The second connect fails and leaves no connection, and the third
// succeeds because the armed failure is used up.
TEST(SyphonInputManager, FailsWithoutServersOrWithAnInvalidClient)
{
    SyphonInputManagerFixture f;
    EXPECT_FALSE(f.input->connect(QStringLiteral("Main")));
    f.backend->announce(serverSyphonInputManager("Main", "App", "u1"));
    f.backend->failClientCreations(1);
    EXPECT_FALSE(f.input->connect(QStringLiteral("Main")));
    EXPECT_FALSE(f.input->isConnected());
    EXPECT_TRUE(f.input->connect(QStringLiteral("Main")));
}

// A frame the server sent before connect must be held as soon as connect returns, without waiting
// for a newer one.
TEST(SyphonInputManager, HoldsTheServersFrameAtOnceAfterConnect)
{
    SyphonInputManagerFixture f;
    const auto main = serverSyphonInputManager("Main", "App", "u1");
    f.backend->announce(main);
    f.backend->pushFrame(main, solidFrame(4, 3, 42));  // sent before we connect
    ASSERT_TRUE(f.input->connect(QStringLiteral("Main")));
    auto frame = f.input->copyLatestFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width(), 4);
    EXPECT_EQ(frame->height(), 3);
    EXPECT_EQ(frame->format(), tv::media::PixelFormat::bgra8);
    // Byte 12 of row 2 is the first byte of pixel x = 3, the last pixel of a 4-wide row.
    // solidFrame wrote 42 there.
    EXPECT_EQ(frame->row(2)[4 * 3], 42);
    // The comparison is of pointers: the same shared buffer comes back, not a copy.
    EXPECT_EQ(f.input->copyLatestFrame(), frame);  // the same frame until a newer one

    f.backend->pushFrame(main, solidFrame(4, 3, 43));
    auto newer = f.input->copyLatestFrame();
    ASSERT_NE(newer, nullptr);
    EXPECT_EQ(newer->data()[0], 43);
    EXPECT_EQ(frame->data()[0], 42);  // the caller's buffer is not written again while held
}

// The error report is queued, so the history is read only after the main queue's events have run.
TEST(SyphonInputManager, RetireOfAnotherServerIsIgnoredAndOfOursReportsOnceAndDisconnects)
{
    SyphonInputManagerFixture f;
    const auto main = serverSyphonInputManager("Main", "App", "u1");
    const auto other = serverSyphonInputManager("Other", "App", "u2");
    f.backend->announce(main);
    f.backend->announce(other);
    f.backend->pushFrame(main, solidFrame(2, 2, 1));
    ASSERT_TRUE(f.input->connect(QStringLiteral("Main")));

    // Retiring a server we are not connected to must leave the connection and its held frame
    // untouched.
    f.backend->retire(other);
    EXPECT_TRUE(f.input->isConnected());
    EXPECT_NE(f.input->copyLatestFrame(), nullptr);
    EXPECT_TRUE(f.errors.history().isEmpty());

    f.backend->retire(main);
    EXPECT_FALSE(f.input->isConnected());
    EXPECT_EQ(f.input->copyLatestFrame(), nullptr);
    QCoreApplication::processEvents();  // report() lands on the main queue
    // Exactly one entry is expected: the retire of our server is reported once.
    ASSERT_EQ(f.errors.history().size(), 1);
    EXPECT_EQ(f.errors.history()[0].message, QStringLiteral("Frame-sharing server 'Main' was retired/disconnected."));
    EXPECT_EQ(f.errors.history()[0].category, tv::diagnostics::KnownErrorCategory::syphonError);
    EXPECT_EQ(f.errors.history()[0].severity, tv::diagnostics::ErrorSeverity::warning);
}

// The retired server shares our name but not our program or uuid, so matching by name alone would
// wrongly disconnect us.
TEST(SyphonInputManager, ASameNamedServerOfAnotherProgramRetiringLeavesOursConnected)
{
    SyphonInputManagerFixture f;
    f.backend->announce(serverSyphonInputManager("Main", "App", "u1"));
    f.backend->announce(serverSyphonInputManager("Main", "Other", "u2"));
    ASSERT_TRUE(f.input->connect(QStringLiteral("u1")));
    f.backend->retire(serverSyphonInputManager("Main", "Other", "u2"));
    EXPECT_TRUE(f.input->isConnected());
}

// After disconnect, a frame pushed to the same server must not be picked up, which shows that no
// client is left listening.
TEST(SyphonInputManager, DisconnectDropsTheFrameAndKeepsNoClient)
{
    SyphonInputManagerFixture f;
    const auto main = serverSyphonInputManager("Main", "App", "u1");
    f.backend->announce(main);
    f.backend->pushFrame(main, solidFrame(2, 2, 5));
    ASSERT_TRUE(f.input->connect(QStringLiteral("Main")));
    f.input->disconnect();
    EXPECT_EQ(f.input->copyLatestFrame(), nullptr);
    EXPECT_EQ(f.input->currentServerName(), std::nullopt);
    f.backend->pushFrame(main, solidFrame(2, 2, 6));
    EXPECT_EQ(f.input->copyLatestFrame(), nullptr);
}
