// The error log drawer on the application's own wiring: each row shows the
// entry's time, severity badge, category tag, title and whole message, the
// message can be selected and copied, and the quick fix stays reachable
// from the row once the entry's banner is gone. Open at the smallest
// window the program allows, the drawer leaves the transport row and the
// cue list usable.

#include "ApplicationWindows.h"

#include "diagnostics/KnownErrorCategory.h"
#include "support/TestSupport.h"
#include "ui/monitors/GlobalControlsView.h"
#include "ui/monitors/MonitorPictureSurface.h"
#include "ui/monitors/ProjectOutputView.h"
#include "ui/shell/ErrorLogDrawerView.h"
#include "ui/shell/ErrorLogRowView.h"
#include "ui/shell/QuickFixButton.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QScrollBar>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {
namespace {

using diagnostics::ErrorSeverity;
using diagnostics::KnownErrorCategory;
using tv::test::waitUntil;

QRect inWindow(const QWidget& widget)
{
    return {widget.mapTo(widget.window(), QPoint(0, 0)), widget.size()};
}

// A row was one cut-off line: no badge or tag of its own, a message that
// could not be read whole, selected or copied, and no quick fix, so a fix
// was lost with its banner.
TEST(LogDrawerOnApplication, ARowShowsTheWholeEntryAndRunsItsQuickFixOnceItsBannerIsGone)
{
    if (!tv::test::ApplicationWindows::hasDisplay())
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    tv::test::ApplicationWindows app;
    ASSERT_TRUE(app.show({1280, 720}));
    diagnostics::ErrorManager& errors = app.errors();
    int fixes = 0;
    QString message = u"Cannot access media file 'Opener': "_s;
    for (int i = 0; i < 12; ++i)
        message += u"the file was moved or its disk is not mounted. "_s;
    errors.log(ErrorSeverity::error, KnownErrorCategory::mediaFileNotFound, u"Media File Not Found"_s, message,
               u"Locate Show Folder"_s, [&fixes] { ++fixes; });
    const diagnostics::ErrorLogEntry logged = errors.errorHistory().front();
    errors.log(ErrorSeverity::warning, KnownErrorCategory::general, u"Slow disk"_s, u"Reads lag."_s);
    errors.log(ErrorSeverity::info, KnownErrorCategory::general, u"Saved"_s, u"Show saved."_s);
    errors.dismissActiveBanner();  // the banner goes, with its button
    errors.setLogDrawerOpen(true);

    ErrorLogDrawerView* drawer = app.window().logDrawer();
    auto* list = drawer->findChild<QAbstractScrollArea*>();
    ASSERT_NE(list, nullptr);
    // The row of the entry titled so, scrolled into view; the rows are
    // handed other entries as the list scrolls, so each is used at once.
    const auto rowTitled = [&](const QString& title) -> ErrorLogRowView* {
        QScrollBar& bar = *list->verticalScrollBar();
        for (int value = 0;; value += std::max(bar.pageStep() / 2, 1)) {
            bar.setValue(value);
            QCoreApplication::processEvents();
            for (ErrorLogRowView* row : drawer->shownRows()) {
                if (row->title()->text() == title && row->isVisible())
                    return row;
            }
            if (value >= bar.maximum())
                return nullptr;
        }
    };
    ASSERT_TRUE(waitUntil([&] { return drawer->isVisible() && !drawer->shownRows().isEmpty(); }));

    struct Columns {
        const char* badge;
        QString tag;
        QString title;
        bool fix;
    };
    const QString general = diagnostics::logTag(KnownErrorCategory::general);
    for (const Columns& c : {Columns{"INFO", general, u"Saved"_s, false},
                             Columns{"WARNING", general, u"Slow disk"_s, false},
                             Columns{"ERROR", u"[MEDIA]"_s, u"Media File Not Found"_s, true}}) {
        ErrorLogRowView* row = rowTitled(c.title);
        ASSERT_NE(row, nullptr) << c.badge;
        EXPECT_EQ(row->badge()->text(), QString::fromLatin1(c.badge));
        EXPECT_GE(row->badge()->width(), row->badge()->sizeHint().width()) << c.badge << " is cut";
        EXPECT_EQ(row->tag()->text(), c.tag) << c.badge;
        EXPECT_EQ(row->quickFix() != nullptr, c.fix) << c.badge;
        // The badge, the tag and the message stand in their own columns.
        EXPECT_LT(row->timeLabel()->geometry().right(), row->badge()->parentWidget()->geometry().left());
        EXPECT_LT(row->badge()->parentWidget()->geometry().right(), row->tag()->geometry().left());
        EXPECT_LT(row->tag()->geometry().right(), row->message()->geometry().left());
    }
    ErrorLogRowView* errorRow = rowTitled(u"Media File Not Found"_s);
    ASSERT_NE(errorRow, nullptr);
    ErrorLogRowView& error = *errorRow;
    EXPECT_EQ(error.timeLabel()->text(), logged.timestamp.toLocalTime().toString(u"HH:mm:ss"_s));

    // The whole message, wrapped over the lines it needs, inside its row.
    QLabel& text = *error.message();
    EXPECT_EQ(text.text(), message);
    EXPECT_GT(text.height(), 3 * text.fontMetrics().height()) << "the message is wrapped, not cut to one line";
    EXPECT_GE(text.height(), text.heightForWidth(text.width()));
    EXPECT_TRUE(error.rect().contains(QRect(text.mapTo(&error, QPoint(0, 0)), text.size())));

    // Selected with the mouse and copied with Ctrl+C.
    const QPoint from(2, text.fontMetrics().height() / 2);
    const QPoint to(text.width() - 2, text.height() - text.fontMetrics().height() / 2);
    QTest::mousePress(&text, Qt::LeftButton, {}, from);
    QTest::mouseMove(&text, to);
    QTest::mouseRelease(&text, Qt::LeftButton, {}, to);
    ASSERT_TRUE(text.hasSelectedText());
    const QString selected = text.selectedText();
    EXPECT_GT(selected.size(), message.size() / 2);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), selected);

    // The fix of the entry whose banner was dismissed, from its row.
    QuickFixButton* fix = error.quickFix();
    ASSERT_NE(fix, nullptr);
    EXPECT_EQ(fix->text(), u"Locate Show Folder"_s);
    EXPECT_TRUE(fix->isVisible());
    QTest::mouseClick(fix, Qt::LeftButton);
    EXPECT_EQ(fixes, 1);
    errors.setLogDrawerOpen(false);
}

// Once the banner went, its pixels stayed on the program monitor: the
// monitor's empty (transparent) picture was blended over what was shown
// there last.
TEST(LogDrawerOnApplication, ADismissedBannerLeavesNothingOnTheProgramMonitor)
{
    if (!tv::test::ApplicationWindows::hasDisplay())
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    tv::test::ApplicationWindows app;
    ASSERT_TRUE(app.show({1280, 720}));
    auto* program = app.window().findChild<ProjectOutputView*>();
    ASSERT_NE(program, nullptr);
    MonitorPictureSurface* picture = program->picture();
    ASSERT_NE(picture, nullptr);
    const auto redPixels = [&] {
        QCoreApplication::processEvents();
        const QRect area(picture->mapTo(&app.window(), QPoint(4, 4)), picture->size() - QSize(8, 8));
        const QImage shown =
            app.window().screen()->grabWindow(app.window().winId(), area.x(), area.y(), area.width(), area.height())
                .toImage();
        int red = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                red += c.red() > 60 && c.red() > 2 * c.green() ? 1 : 0;
            }
        }
        return red;
    };
    // A banner tall enough to reach into the monitors.
    QString message;
    for (int i = 0; i < 10; ++i)
        message += u"The show disk answers slowly; frames may come late. "_s;
    app.errors().log(ErrorSeverity::error, KnownErrorCategory::general, u"Slow disk"_s, message);
    ASSERT_TRUE(waitUntil([&] { return redPixels() > 100; })) << "the banner lies over the program monitor";
    app.errors().dismissActiveBanner();
    EXPECT_TRUE(waitUntil([&] { return redPixels() == 0; })) << redPixels() << " red pixels left";
}

// At 1280 x 720 the open drawer covered the transport row (BLACKOUT ...
// END ALL) and the whole cue list.
TEST(LogDrawerOnApplication, TheOpenDrawerLeavesTheTransportRowAndTheCueListUsable)
{
    if (!tv::test::ApplicationWindows::hasDisplay())
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    tv::test::ApplicationWindows app;
    app.errors().log(ErrorSeverity::warning, KnownErrorCategory::general, u"Slow disk"_s, u"Reads lag."_s);
    app.errors().setLogDrawerOpen(true);
    for (const QSize size : {QSize(1100, 720), QSize(1280, 720), QSize(1920, 1080)}) {
        ASSERT_TRUE(app.show(size));
        QCoreApplication::processEvents();
        MainWindow& window = app.window();
        ASSERT_EQ(window.size(), size) << "the screen takes the window whole";
        const QRect drawer = inWindow(*window.logDrawer());
        ASSERT_TRUE(window.logDrawer()->isVisible());
        EXPECT_EQ(drawer.bottom(), window.rect().bottom()) << "the drawer lies along the bottom edge";
        auto* controls = qobject_cast<GlobalControlsView*>(window.slotPanel(MainWindow::Slot::controlsRow));
        ASSERT_NE(controls, nullptr);
        for (const QString& caption : {u"BLACKOUT"_s, u"END ALL"_s}) {
            QAbstractButton* button = controls->button(caption);
            ASSERT_NE(button, nullptr) << caption.toStdString();
            const QRect shown = inWindow(*button);
            EXPECT_TRUE(button->isVisible()) << caption.toStdString();
            EXPECT_TRUE(window.rect().contains(shown)) << caption.toStdString() << " at " << size.width();
            EXPECT_FALSE(shown.intersects(drawer)) << caption.toStdString() << " under the drawer at " << size.width();
            // What a click there reaches is the button.
            QWidget* hit = window.childAt(shown.center());
            EXPECT_TRUE(hit == button || button->isAncestorOf(hit)) << caption.toStdString() << " at " << size.width();
        }
        QWidget* cues = window.slotPanel(MainWindow::Slot::cueList);
        const QRect list = inWindow(*cues);
        EXPECT_GT(list.height(), 0) << size.width();
        EXPECT_FALSE(list.intersects(drawer)) << "the cue list lies above the drawer at " << size.width();
    }
    app.errors().setLogDrawerOpen(false);
}

}  // namespace
}  // namespace tv::ui
