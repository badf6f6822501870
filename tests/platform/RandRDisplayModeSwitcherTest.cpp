// Display modes through RandR on Xvfb with two X screens (1920x1080 and
// 1280x720, each with one output named "screen"; the suite runs on a
// display of its own, cmake/TvSuiteTests.cmake), to which the tests add
// modes as a monitor would offer them. Display 1 is screen 0's output,
// display 2 screen 1's.

#include "platform/RandRDisplayModeSwitcher.h"
#include "support/RandRTestModes.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tv::platform {
namespace {

using Outcome = DisplayModeSwitchOutcome;

class RandRDisplayModes : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb") || QGuiApplication::screens().size() != 2)
            GTEST_SKIP() << "needs the two-screen Xvfb of scripts/with-own-display.sh --two-screens";
        QString error;
        ASSERT_TRUE(test::addRandRModes(0, {{1280, 720, 60}, {1280, 720, 50}, {1024, 768, 60}},
                                        &error))
            << error.toStdString();
        ASSERT_TRUE(test::addRandRModes(1, {{1024, 576, 60}, {800, 600, 60}}, &error)) << error.toStdString();
        stateFile = folder.filePath(QStringLiteral("display-modes.json"));
    }
    void TearDown() override
    {
        // The next test starts from the screens' own sizes.
        if (auto switcher = open())
            switcher->restorePreviousModes();
    }

    std::unique_ptr<RandRDisplayModeSwitcher> open()
    {
        RandRDisplayModeSwitcher::Options options;
        options.stateFile = stateFile;
        options.locate = [](quint32 display) -> std::optional<RandROutputName> {
            if (display == 1 || display == 2)
                return RandROutputName{QStringLiteral("screen"), static_cast<int>(display)};
            return std::nullopt;
        };
        QString whyNot;
        auto switcher = RandRDisplayModeSwitcher::open(std::move(options), &whyNot);
        EXPECT_TRUE(switcher) << whyNot.toStdString();
        return switcher;
    }

    static std::pair<int, int> running(int screen)
    {
        const auto mode = test::runningRandRMode(screen);
        return mode ? std::pair{mode->width, mode->height} : std::pair{0, 0};
    }

    QTemporaryDir folder;
    QString stateFile;
};

TEST_F(RandRDisplayModes, ListsAnOutputsModesWithTheirRefreshRates)
{
    const auto switcher = open();
    ASSERT_TRUE(switcher);
    const QList<DisplayMode> modes = switcher->allModes(1);
    const auto offered = [&](qint64 w, qint64 h, double rate) {
        return std::any_of(modes.begin(), modes.end(), [&](const DisplayMode& m) {
            return m.width == w && m.height == h && std::abs(m.refreshRate - rate) < 0.01 && m.systemId != 0;
        });
    };
    EXPECT_TRUE(offered(1920, 1080, 0)) << "Xvfb's own mode has no timings";
    EXPECT_TRUE(offered(1280, 720, 60));
    EXPECT_TRUE(offered(1280, 720, 50));
    EXPECT_TRUE(offered(1024, 768, 60));
    EXPECT_FALSE(offered(1024, 576, 60)) << "a mode of the other screen";
    EXPECT_TRUE(switcher->allModes(7).isEmpty()) << "no such display";
    EXPECT_EQ(switcher->unavailableReason(), QString());
}

TEST_F(RandRDisplayModes, SwitchesToTheFastestModeOfTheSizeAndPutsTheFormerOneBack)
{
    const auto switcher = open();
    ASSERT_TRUE(switcher);
    EXPECT_EQ(switchDisplayMode(*switcher, 1280, 720, 1), Outcome::switched);
    const auto mode = test::runningRandRMode(0);
    ASSERT_TRUE(mode);
    EXPECT_EQ((std::pair{mode->width, mode->height}), (std::pair{1280, 720}));
    EXPECT_NEAR(mode->refreshRate, 60, 0.01);
    EXPECT_EQ((std::pair{mode->screenWidth, mode->screenHeight}), (std::pair{1280, 720})) << "the screen follows";
    EXPECT_TRUE(test::waitUntil([] { return QGuiApplication::screens()[0]->geometry().size() == QSize(1280, 720); }))
        << "the window system sees the new size";
    EXPECT_EQ(running(1), (std::pair{1280, 720})) << "the other screen is its own";
    ASSERT_TRUE(QFile::exists(stateFile)) << "the mode to put back is on disk";

    EXPECT_EQ(switchDisplayMode(*switcher, 1024, 768, 1), Outcome::switched);
    switcher->restorePreviousModes();
    EXPECT_EQ(running(0), (std::pair{1920, 1080})) << "the mode before the first switch";
    EXPECT_EQ(test::runningRandRMode(0)->screenWidth, 1920);
    EXPECT_FALSE(QFile::exists(stateFile)) << "nothing left to put back";
}

TEST_F(RandRDisplayModes, AModeTheDisplayLacksOrRefusesLeavesItAsItWas)
{
    const auto switcher = open();
    ASSERT_TRUE(switcher);
    struct Case {
        const char* what;
        qint64 width;
        qint64 height;
        quint32 display;
        Outcome outcome;
    };
    const Case cases[] = {
        {"a size not offered", 2560, 1440, 1, Outcome::sizeNotOffered},
        {"a display of no screen", 1280, 720, 9, Outcome::noModes},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(switchDisplayMode(*switcher, c.width, c.height, c.display), c.outcome) << c.what;
        EXPECT_EQ(running(0), (std::pair{1920, 1080})) << c.what;
        EXPECT_FALSE(QFile::exists(stateFile)) << c.what << ": nothing to put back";
        const auto attempt = switcher->lastAttempt(c.display);
        ASSERT_TRUE(attempt) << c.what;
        EXPECT_EQ(attempt->outcome, c.outcome) << c.what;
    }

    // A mode the server refuses for this output (one of the other screen's):
    // an X error that fails the call, not the process.
    const QList<DisplayMode> otherScreens = switcher->allModes(2);
    const auto foreign = std::find_if(otherScreens.begin(), otherScreens.end(),
                                      [](const DisplayMode& m) { return m.width == 1024 && m.height == 576; });
    ASSERT_NE(foreign, otherScreens.end());
    EXPECT_FALSE(switcher->configureAndComplete(1, *foreign));
    EXPECT_EQ(running(0), (std::pair{1920, 1080}));
    EXPECT_FALSE(QFile::exists(stateFile)) << "a refused switch leaves nothing to put back";
    EXPECT_EQ(switchDisplayMode(*switcher, 1280, 720, 1), Outcome::switched) << "the connection still works";
}

TEST_F(RandRDisplayModes, RestoringOneDisplayLeavesTheOther)
{
    const auto switcher = open();
    ASSERT_TRUE(switcher);
    ASSERT_EQ(switchDisplayMode(*switcher, 1280, 720, 1), Outcome::switched);
    ASSERT_EQ(switchDisplayMode(*switcher, 800, 600, 2), Outcome::switched);
    EXPECT_EQ(running(1), (std::pair{800, 600}));
    switcher->restorePreviousMode(2);
    EXPECT_EQ(running(1), (std::pair{1280, 720}));
    EXPECT_EQ(running(0), (std::pair{1280, 720})) << "display 1 still has its output's mode";
    switcher->restorePreviousModes();
    EXPECT_EQ(running(0), (std::pair{1920, 1080}));
}

TEST_F(RandRDisplayModes, AModeLeftByARunThatDiedIsPutBackByTheNext)
{
    {
        const auto dying = open();
        ASSERT_TRUE(dying);
        ASSERT_EQ(switchDisplayMode(*dying, 1024, 576, 2), Outcome::switched);
    }  // gone without restoring, as a crash leaves it
    ASSERT_EQ(running(1), (std::pair{1024, 576}));
    // A record of another X display in the same file is not this one's to
    // restore.
    {
        QFile file(stateFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QJsonObject document = QJsonDocument::fromJson(file.readAll()).object();
        QJsonArray displays = document.value(QStringLiteral("displays")).toArray();
        ASSERT_EQ(displays.size(), 1);
        QJsonObject other = displays[0].toObject();
        other.insert(QStringLiteral("xDisplay"), QStringLiteral(":4242"));
        displays.append(other);
        document.insert(QStringLiteral("displays"), displays);
        file.close();
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(document).toJson());
    }

    const auto next = open();
    ASSERT_TRUE(next);
    ASSERT_EQ(next->previousModes().size(), 2);
    EXPECT_EQ(next->previousModes()[0].mode.width, 1280);
    next->restorePreviousModes();
    EXPECT_EQ(running(1), (std::pair{1280, 720}));
    ASSERT_EQ(next->previousModes().size(), 1);
    EXPECT_EQ(next->previousModes()[0].xDisplay, QStringLiteral(":4242"));
    EXPECT_TRUE(QFile::exists(stateFile)) << "the other display's record stays";
}

TEST_F(RandRDisplayModes, AStateFileThatIsNoRecordRestoresNothing)
{
    for (const QByteArray& content :
         {QByteArray("not json"), QByteArray(R"({"displays":[{"xDisplay":":1","screen":-1}]})"),
          QByteArray(R"({"displays":[{"xDisplay":":1","screen":0,"output":"screen","width":1.5,"height":2,)"
                     R"("refreshRate":60,"modeId":"7"}]})")}) {
        QFile file(stateFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        const auto switcher = open();
        ASSERT_TRUE(switcher);
        EXPECT_TRUE(switcher->previousModes().isEmpty()) << content.toStdString();
        switcher->restorePreviousModes();
        EXPECT_EQ(running(0), (std::pair{1920, 1080}));
    }
}

TEST(DisplayModeSessions, ASessionThatCannotSwitchSaysWhyAndListsNoModes)
{
    struct Case {
        const char* what;
        QString platform;
        QList<std::pair<QString, QString>> environment;
        QString reason;
    };
    const Case cases[] = {
        {"Wayland", QStringLiteral("wayland"), {}, kWaylandCannotSwitchModes},
        {"XWayland", QStringLiteral("xcb"), {{QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0")}},
         kWaylandCannotSwitchModes},
        {"a Wayland login", QStringLiteral("xcb"), {{QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland")}},
         kWaylandCannotSwitchModes},
        {"no window system", QStringLiteral("offscreen"), {}, kNoXDisplayCannotSwitchModes},
        {"an X display that is not there", QStringLiteral("xcb"),
         {{QStringLiteral("DISPLAY"), QStringLiteral(":4242")}}, kNoXDisplayCannotSwitchModes},
    };
    for (const Case& c : cases) {
        QProcessEnvironment environment;
        for (const auto& [name, value] : c.environment)
            environment.insert(name, value);
        RandRDisplayModeSwitcher::Options options;
        options.locate = [](quint32) { return RandROutputName{QStringLiteral("screen"), 1}; };
        const auto switcher = systemDisplayModeSwitcher(std::move(options), DisplaySession{c.platform, environment});
        EXPECT_EQ(switcher->unavailableReason(), c.reason) << c.what;
        EXPECT_EQ(switchDisplayMode(*switcher, 1280, 720, 1), Outcome::noModes) << c.what;
    }
}

}  // namespace
}  // namespace tv::platform
