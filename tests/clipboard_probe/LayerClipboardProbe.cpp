// Another program on the same display that copies layers: it puts the bytes
// of a file on the clipboard under the compositor's layers type and keeps
// serving them (an X clipboard lives in its owner) until it is ended or its
// time runs out.
//
//   tv_clipboard_probe <file> <seconds>
//       prints "ready" once the clipboard holds the data.

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: tv_clipboard_probe <file> <seconds>\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    auto* mime = new QMimeData;  // owned by the clipboard
    mime->setData(QStringLiteral("application/x-tessarovanta-layers"), file.readAll());
    QGuiApplication::clipboard()->setMimeData(mime);
    std::printf("ready\n");
    std::fflush(stdout);
    QTimer::singleShot(std::atoi(argv[2]) * 1000, &application, &QCoreApplication::quit);
    return QGuiApplication::exec();
}
