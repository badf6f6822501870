#include "support/TestSupport.h"

#include "support/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

#include <gtest/gtest.h>

namespace tv::test {

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

void pumpEvents(std::chrono::milliseconds duration)
{
    QDeadlineTimer deadline(duration);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!deadline.hasExpired())
            QThread::msleep(1);
    } while (!deadline.hasExpired());
}

QString fixtureFolder()
{
    QString folder = qEnvironmentVariable("TV_FIXTURE_DIR");
    if (folder.isEmpty())
        folder = QString::fromStdString(besideProgram(TV_FIXTURE_DIR_FROM_PROGRAM));
    return QDir::cleanPath(folder);
}

TempFolder::TempFolder()
{
    if (!dir_.isValid())
        ADD_FAILURE() << "cannot create a temporary folder: " << dir_.errorString().toStdString();
}

bool jackServerExpected() { return qEnvironmentVariableIsSet("JACK_DEFAULT_SERVER"); }

}  // namespace tv::test
