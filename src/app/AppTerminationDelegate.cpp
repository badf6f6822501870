/*
 * Decides whether a quit, a close of the main window or a session logout may go ahead. Each path
 * evaluates a QuitConfirmation from the playlist manager and, when it needs a question, asks
 * through the injected handler or a message box. A save choice runs asynchronously, and its
 * completion finishes the quit or the close. hasConfirmedQuit_ records a granted answer so that
 * later quit and logout requests pass without asking, while isQuitting_ and isClosingAfterSave_
 * keep the event filter from asking again about closes already covered.
 */
#include "app/AppTerminationDelegate.h"

#include "playout/PlaylistManager.h"
#include "project/ProjectFileManager.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QSessionManager>
#include <QTimer>
#include <QWidget>

namespace tv::app {

AppTerminationDelegate::AppTerminationDelegate() : AppTerminationDelegate(Options{}) {}

AppTerminationDelegate::AppTerminationDelegate(Options options) : options_(std::move(options))
{
    // Sees the main window's close requests, and every quit (ours,
    // SIGTERM's, the last window's) as a Quit event: Qt may close the
    // windows on the way, which asks nothing more.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

AppTerminationDelegate::~AppTerminationDelegate() = default;

void AppTerminationDelegate::setPlaylistManager(playout::PlaylistManager* manager) { manager_ = manager; }

void AppTerminationDelegate::attach(QWidget* window)
{
    // The application's event filter (installed when this was made) sees
    // the window's close events.
    window_ = window;
}

AppTerminationDelegate::TerminateReply AppTerminationDelegate::shouldTerminate()
{
    // Once confirmed, or with no manager, the request is granted without evaluating anything.
    if (hasConfirmedQuit_ || !manager_)
        return TerminateReply::now;
    const QuitConfirmation confirmation = QuitConfirmation::evaluate(*manager_);
    if (!confirmation.needsQuestion())
        return TerminateReply::now;
    switch (ask(confirmation)) {
    case QuitChoice::save: {
        // The QPointer makes a completion that arrives after this object is destroyed do nothing;
        // a failed save leaves the application running and unconfirmed.
        QPointer<AppTerminationDelegate> self(this);
        save([self](bool saved) {
            if (self && saved) {
                self->hasConfirmedQuit_ = true;
                self->terminate();
            }
        });
        return TerminateReply::later;
    }
    case QuitChoice::discard:
        return TerminateReply::now;
    case QuitChoice::cancel:
        break;
    }
    return TerminateReply::cancel;
}

void AppTerminationDelegate::requestQuit()
{
    // Both later and cancel return without terminating: later leaves it to the save's completion.
    if (shouldTerminate() == TerminateReply::now) {
        hasConfirmedQuit_ = true;
        terminate();
    }
}

bool AppTerminationDelegate::shouldClose()
{
    if (!manager_)
        return true;
    const QuitConfirmation confirmation = QuitConfirmation::evaluate(*manager_);
    if (!confirmation.needsQuestion())
        return true;
    switch (ask(confirmation)) {
    case QuitChoice::save: {
        QPointer<AppTerminationDelegate> self(this);
        save([self](bool saved) {
            if (!self || !saved)
                return;
            self->hasConfirmedQuit_ = true;
            // The flag brackets a synchronous close() so that the filter lets this one close
            // through instead of asking a second time.
            if (self->window_) {
                self->isClosingAfterSave_ = true;
                self->window_->close();
                self->isClosingAfterSave_ = false;
            }
        });
        return false;
    }
    case QuitChoice::discard:
        hasConfirmedQuit_ = true;
        return true;
    case QuitChoice::cancel:
        break;
    }
    return false;
}

void AppTerminationDelegate::commitData(QSessionManager& session)
{
    if (hasConfirmedQuit_ || !manager_)
        return;
    const QuitConfirmation confirmation = QuitConfirmation::evaluate(*manager_);
    if (!confirmation.needsQuestion())
        return;
    if (!session.allowsInteraction()) {
        // No question may be asked: a running show is not taken down by
        // a logout the operator cannot see.
        session.cancel();
        return;
    }
    const QuitChoice choice = ask(confirmation);
    session.release();
    if (choice == QuitChoice::cancel) {
        session.cancel();
        return;
    }
    if (choice == QuitChoice::save) {
        // The session waits for our answer: so does this.
        QEventLoop loop;
        std::optional<bool> outcome;
        save([&loop, &outcome](bool saved) {
            outcome = saved;
            loop.quit();
        });
        if (!outcome)
            loop.exec();
        if (!outcome.value_or(false)) {
            session.cancel();
            return;
        }
    }
    hasConfirmedQuit_ = true;
}

bool AppTerminationDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // The zero-delay timer clears the flag on the next pass of the event loop, so closes after a
    // refused quit are asked about again.
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
        isQuitting_ = true;
        // A quit that a window refused leaves the application running.
        QTimer::singleShot(0, this, [this] { isQuitting_ = false; });
        return false;
    }
    if (watched != window_ || event->type() != QEvent::Close || isClosingAfterSave_ || isQuitting_)
        return false;
    if (shouldClose())
        return false;
    // Ignoring the event and consuming it keeps the window open while the question or the save is
    // pending.
    event->ignore();
    return true;
}

QuitChoice AppTerminationDelegate::ask(const QuitConfirmation& confirmation)
{
    if (options_.confirmationHandler)
        return options_.confirmationHandler(confirmation);
    return presentQuitAlert(confirmation);
}

QuitChoice AppTerminationDelegate::presentQuitAlert(const QuitConfirmation& confirmation)
{
    // An explicit option wins over the environment variable.
    const bool harness =
        options_.isTestHarness.value_or(qEnvironmentVariable("TV_TEST_HARNESS") == QLatin1String("1"));
    if (harness)
        return QuitChoice::cancel;
    const QuitAlert alert = quitAlert(confirmation);
    QMessageBox box(window_.data());
    box.setIcon(QMessageBox::Warning);
    box.setText(alert.message);
    box.setInformativeText(alert.informativeText);
    QList<QAbstractButton*> buttons;
    for (qsizetype i = 0; i < alert.buttons.size(); ++i) {
        // The last button is the cancel: it takes the reject role and answers Escape.
        const bool isCancel = i == alert.buttons.size() - 1;
        QPushButton* button =
            box.addButton(alert.buttons.at(i), isCancel ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        buttons.append(button);
        if (i == alert.defaultButton)
            box.setDefaultButton(button);
        if (isCancel)
            box.setEscapeButton(button);
    }
    box.exec();
    // A box closed without one of the listed buttons gives an index of -1 to quitChoice.
    return quitChoice(confirmation, static_cast<int>(buttons.indexOf(box.clickedButton())));
}

void AppTerminationDelegate::save(SaveCompletion completion)
{
    if (options_.saveProject) {
        options_.saveProject(std::move(completion));
        return;
    }
    // Only a ProjectFileManager can save here; any other project files service counts as a failed
    // save, so the quit does not go ahead.
    auto* files = manager_ ? dynamic_cast<project::ProjectFileManager*>(manager_->services().projectFiles) : nullptr;
    if (!files) {
        completion(false);
        return;
    }
    files->saveProject(std::move(completion));
}

void AppTerminationDelegate::terminate()
{
    if (options_.terminate)
        options_.terminate();
    else
        QCoreApplication::quit();
}

}  // namespace tv::app
