// Tessaro Vanta: the application entry.

#include "app/Application.h"
#include "app/BuildInfo.h"
#include "app/LaunchDocuments.h"
#include "app/SingleInstance.h"
#include "platform/LeakCheckSupport.h"
#include "platform/ProcessAllocator.h"
#include "program/MainWindowAssembly.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellPresenterWidgets.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    // Before Qt starts any thread; Application reports a refusal.
    (void)tv::platform::configureProcessAllocator();
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The sanitizer build's leak check needs the GL driver still mapped at exit.
    const tv::platform::GpuDriversKeptUntilExit driversKept;
    QApplication::setOrganizationName(QStringLiteral("Tessaro"));
    QApplication::setApplicationName(QStringLiteral("Tessaro Vanta"));
    QApplication::setApplicationVersion(QString::fromLatin1(tv::app::build_info::kVersion));
    // The desktop file and icon are installed under this id.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.tessaro.vanta"));

    // One instance per user: a second start hands its documents over and ends.
    const auto launch = tv::app::LaunchDocuments::fromArguments(QCoreApplication::arguments().mid(1), QDir::currentPath());
    tv::app::SingleInstance instance;
    const auto role = instance.start(launch.documents);
    if (!role) {
        std::fprintf(stderr, "tessaro-vanta: %s\n", qUtf8Printable(role.error()));
        return 1;
    }
    if (*role == tv::app::SingleInstance::Role::handedOver) {
        if (!launch.ignored.isEmpty())
            std::fprintf(stderr, "tessaro-vanta: not projects or compositions, not opened: %s\n",
                         qUtf8Printable(launch.ignored.join(QStringLiteral(", "))));
        return 0;
    }

    tv::app::Application application(tv::ui::makeShellPresenters());

    tv::program::MainWindowAssembly windows(application);
    tv::ui::MainWindow& window = windows.window();
    window.showAtStart();
    windows.openLaunchDocuments(launch);
    windows.receiveHandOvers(instance);

    const int status = QApplication::exec();
    windows.detachFromApplication();
    application.finish();
    return status;
}
