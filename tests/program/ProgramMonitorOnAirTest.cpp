// The program monitor, its caption, the active-cue bar, a program output
// window and the master canvas every output reads all show what is on air,
// at every step: a red clip taken to air with GO shows red everywhere;
// once it leaves the air (its end, reached after a GOTO jump, or END ALL)
// everything shows black and names no cue. On the windows main() builds,
// with a real clip, reading the monitor's and the output window's pixels
// off the screen.

#include "program/RunningApplication.h"

#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "media/ProgramLayerID.h"
#include "output/DisplayOutputWindow.h"
#include "playout/OutputWindows.h"
#include "playout/PlaybackController.h"
#include "ui/monitors/ActiveTransportView.h"
#include "ui/monitors/MonitorPictureSurface.h"
#include "ui/monitors/MonitorsView.h"
#include "ui/monitors/ProjectOutputVideoView.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace Qt::Literals::StringLiterals;

namespace tv::app {
namespace {

using tv::test::kAppDeadline;
using tv::test::waitUntil;

bool isRed(const QColor& c) { return c.red() > 180 && c.green() < 70 && c.blue() < 70; }
bool isBlack(const QColor& c) { return c.red() < 30 && c.green() < 30 && c.blue() < 30; }

// "5s to End" is 5.
double secondsOf(const QAbstractButton& gotoButton) { return gotoButton.text().section(u's', 0, 0).toDouble(); }

QColor middleOf(const QImage& image)
{
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

// The middle of the newest master canvas on the frame bus: what the
// output windows, NDI and frame sharing are handed.
QColor masterMiddle()
{
    const std::optional<media::MasterVideoFrame> frame =
        media::FrameBus::shared().latestFrame(media::ProgramLayerID::masterCanvas());
    if (!frame || !frame->pixelBuffer())
        return {};
    const media::PixelBuffer& buffer = *frame->pixelBuffer();
    if (buffer.format() != media::PixelFormat::bgra8)
        return {};
    const QImage wrapped(buffer.data(), buffer.width(), buffer.height(), qsizetype(buffer.bytesPerRow()),
                         QImage::Format_ARGB32_Premultiplied);
    return middleOf(wrapped);
}

// What one look at every place that shows the program saw.
struct Air {
    QColor monitor;
    QColor output;
    QColor master;
    QString caption;
    QString transportTitle;

    [[nodiscard]] bool all(const std::function<bool(const QColor&)>& colour) const
    {
        return colour(monitor) && colour(output) && colour(master);
    }
    friend std::ostream& operator<<(std::ostream& out, const Air& air)
    {
        return out << "monitor " << air.monitor.name().toStdString() << ", output " << air.output.name().toStdString()
                   << ", master canvas " << air.master.name().toStdString() << ", caption \""
                   << air.caption.toStdString() << "\", active-cue bar \"" << air.transportTitle.toStdString() << "\"";
    }
};

class ProgramMonitorOnAir : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
        running.emplace();
        running->show();
        running->addCues({tv::test::fixtureFolder() + u"/on_air/red_10s.mp4"_s});
        ASSERT_TRUE(waitUntil([&] { return hub().items()[0].duration.value_or(0) > 9; }, kAppDeadline))
            << "the clip's length was never read";
        auto* strip = running->window().findChild<ui::MonitorsView*>();
        ASSERT_NE(strip, nullptr);
        monitor = strip->programMonitor();
        transport = running->window().findChild<ui::ActiveTransportView*>();
        ASSERT_NE(transport, nullptr);
        // The program output, as Project Output switches it on.
        hub().services().outputWindows->openOutputWindows();
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto windows = running->application().outputWindows();
                return !windows.empty() && windows.front()->isShowingFrames() && windows.front()->presentedFrames() > 0;
            },
            kAppDeadline))
            << "no output window shows frames";
        output = running->application().outputWindows().front();
        // On one screen the output fills it: the main window stays above,
        // and the output is looked at where the main window leaves it bare.
        running->window().raise();
        running->activate();
        const QRect covered = running->window().frameGeometry();
        const QRect shown = output->geometry().adjusted(20, 20, -20, -20);
        for (const QPoint corner : {shown.bottomRight(), shown.topRight(), shown.bottomLeft()}) {
            if (!covered.contains(corner))
                outputPoint = corner;
        }
        ASSERT_FALSE(outputPoint.isNull()) << "the main window covers the whole output";
    }

    // What the screen shows at `point` (global), as a camera on it would see it.
    QColor onScreen(QPoint point) const
    {
        QScreen* screen = QGuiApplication::screenAt(point);
        if (!screen)
            return {};
        const QPoint local = point - screen->geometry().topLeft();
        return screen->grabWindow(0, local.x(), local.y(), 1, 1).toImage().pixelColor(0, 0);
    }

    void TearDown() override
    {
        if (running) {
            hub().services().outputWindows->closeAllWindows();
            running.reset();
        }
    }

    playout::PlaylistManager& hub() { return running->hub(); }

    Air look()
    {
        Air air;
        QWidget& picture = *monitor->picture();
        air.monitor = onScreen(picture.mapToGlobal(picture.rect().center()));
        air.output = onScreen(outputPoint);
        air.master = masterMiddle();
        air.caption = monitor->footerText();
        air.transportTitle = transport->titleText();
        return air;
    }

    // None once a look satisfies `shows`; the last look when none did.
    std::optional<Air> waitForAir(const std::function<bool(const Air&)>& shows)
    {
        Air last;
        if (waitUntil(
                [&] {
                    last = look();
                    return shows(last);
                },
                kAppDeadline))
            return std::nullopt;
        return last;
    }

    void takeRedToAir()
    {
        hub().playbackController().selectItem(hub().items()[0]);
        running->pressGo();
        const QString name = hub().items()[0].name;
        const std::optional<Air> stale =
            waitForAir([&](const Air& air) { return air.all(isRed) && air.caption == name && air.transportTitle == name; });
        ASSERT_FALSE(stale) << "after GO: " << *stale;
    }

    void expectBlackEverywhere(const char* after)
    {
        const QString noCue = QString::fromLatin1(ui::ActiveTransportView::kNoActiveCue);
        const std::optional<Air> stale = waitForAir([&](const Air& air) {
            return air.all(isBlack) && air.caption == u"Black Output"_s && air.transportTitle == noCue;
        });
        EXPECT_FALSE(stale) << "after " << after << ": " << *stale;
    }

    std::optional<tv::test::RunningApplication> running;
    ui::ProjectOutputVideoView* monitor = nullptr;
    ui::ActiveTransportView* transport = nullptr;
    output::DisplayOutputWindow* output = nullptr;
    QPoint outputPoint;
};

// After the clip ended, the monitor kept its last red picture for minutes
// under the caption "Black Output".
TEST_F(ProgramMonitorOnAir, EverythingGoesBlackWhenTheClipEnds)
{
    takeRedToAir();
    // The GOTO button nearest the end: the clip ends a few seconds later.
    QAbstractButton* nearest = nullptr;
    for (QAbstractButton* button : running->window().findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->text().endsWith(u"s to End"_s)
            && (!nearest || secondsOf(*button) < secondsOf(*nearest)))
            nearest = button;
    }
    ASSERT_NE(nearest, nullptr) << "no GOTO button";
    ASSERT_TRUE(waitUntil([&] { return nearest->isEnabled(); }));
    QTest::mouseClick(nearest, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !hub().activeProgramItem(); }, kAppDeadline)) << "the clip never ended";
    expectBlackEverywhere("the clip's end");
}

// After END ALL the red picture stayed on the monitor.
TEST_F(ProgramMonitorOnAir, EverythingGoesBlackAfterEndAll)
{
    takeRedToAir();
    QAbstractButton* endAll = nullptr;
    for (QAbstractButton* button : running->window().findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->text() == u"END ALL"_s)
            endAll = button;
    }
    ASSERT_NE(endAll, nullptr);
    QTest::mouseClick(endAll, Qt::LeftButton);
    expectBlackEverywhere("END ALL");
}

}  // namespace
}  // namespace tv::app
