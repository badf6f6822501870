// Tessaro Vanta: the application entry.

#include "app/Application.h"
#include "app/BuildInfo.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tessaro"));
    QApplication::setApplicationName(QStringLiteral("Tessaro Vanta"));
    QApplication::setApplicationVersion(QString::fromLatin1(tv::app::build_info::kVersion));

    tv::app::Application application;

    QMainWindow window;
    application.attachMainWindow(&window);
    window.setWindowTitle(QStringLiteral("Tessaro Vanta"));
    window.resize(1280, 800);
    window.show();

    const int status = QApplication::exec();
    application.finish();
    return status;
}
