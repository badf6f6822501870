// The update offer: a window that blocks nothing, whose "More Info..."
// opens the release's page.

#include "app/AppUpdater.h"
#include "app/Appcast.h"
#include "support/RecordingWorkspace.h"
#include "support/TestSupport.h"
#include "ui/shell/UpdateOfferWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {
namespace {

// Shows an update offer for a running 2.4.1 against a 2.6 item, with a recording workspace
// standing in for the system one, and checks that the returned box is visible, leaves no modal
// widget active, and states the item's first field as available. Clicking "More Info..." must
// record only the item's own URL, not the base URL passed beside it, and once events and deferred
// deletions run, the guarded pointer must be null.
TEST(UpdateOffer, TheOfferBlocksNothingAndMoreInfoOpensTheReleasePage)
{
    // Widgets cannot be shown without a display, so the test skips instead of failing.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    tv::test::RecordingWorkspace workspace;
    app::AppUpdater::Outcome outcome;
    outcome.runningVersion = u"2.4.1"_s;
    outcome.update = app::appcast::Item{u"Tessaro Vanta 2.6"_s, u"260"_s, u"2.6"_s, QUrl(u"https://tessaro.example/2.6"_s)};
    // A QPointer turns null when its object is deleted, which the final check relies on.
    QPointer<QMessageBox> box = showUpdateOffer(outcome, QUrl(u"https://tessaro.example/"_s), workspace, nullptr);
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the offer is not modal";
    EXPECT_EQ(box->text(), u"Tessaro Vanta 2.6 is available."_s);
    QPushButton* more = nullptr;
    // The button is found by its exact text, ellipsis included; no match leaves it null and the
    // next assert stops the test.
    for (QAbstractButton* button : box->buttons())
        if (button->text() == u"More Info..."_s)
            more = qobject_cast<QPushButton*>(button);
    ASSERT_NE(more, nullptr);
    more->click();
    EXPECT_EQ(workspace.opened, QList<QUrl>{QUrl(u"https://tessaro.example/2.6"_s)});
    // Pending events are run first so the click can close the box before deletions are forced.
    tv::test::pumpEvents();
    // Deferred deletions are delivered explicitly so the null check does not depend on the event
    // loop running them.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull()) << "closed, the window deletes itself";
}

}  // namespace
}  // namespace tv::ui
