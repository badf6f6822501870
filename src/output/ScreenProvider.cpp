/*
 * Lists the window system's screens with their names, geometry, pixel ratio and refresh rate.
 * Display numbers come in a second pass, after every identity has been gathered, because
 * displayNumbers receives all of them together.
 */
#include "output/ScreenProvider.h"

#include <QGuiApplication>
#include <QScreen>

namespace tv::output {

// Each part is trimmed, and the joined text trimmed again. A blank manufacturer with model "X"
// gives "X"; both blank fall back to the system name.
QString screenDisplayName(const QString& manufacturer, const QString& model, const QString& systemName)
{
    const QString joined = (manufacturer.trimmed() + u' ' + model.trimmed()).trimmed();
    return joined.isEmpty() ? systemName : joined;
}

ConnectedScreen connectedScreen(const ScreenInfo& screen)
{
    // The colour-space field stays empty, since the window system tells none.
    return ConnectedScreen{screen.displayNumber, screen.displayName, QSizeF(screen.geometry.size()),
                           screen.devicePixelRatio, std::nullopt};
}

QList<ScreenInfo> QtScreenProvider::screens() const
{
    const QList<QScreen*> qtScreens = QGuiApplication::screens();
    QList<ScreenInfo> result;
    QList<ScreenIdentity> identities;
    result.reserve(qtScreens.size());
    for (const QScreen* screen : qtScreens) {
        ScreenInfo info;
        info.identity = ScreenIdentity{screen->name(), screen->manufacturer(), screen->serialNumber()};
        info.displayName = screenDisplayName(screen->manufacturer(), screen->model(), screen->name());
        info.geometry = screen->geometry();
        info.availableGeometry = screen->availableGeometry();
        info.devicePixelRatio = screen->devicePixelRatio();
        info.refreshRate = screen->refreshRate();
        identities.append(info.identity);
        result.append(info);
    }
    // The numbers are read by index, in the same order as the screens.
    const QList<quint32> numbers = displayNumbers(identities);
    for (qsizetype i = 0; i < result.size(); ++i)
        result[i].displayNumber = numbers[i];
    return result;
}

}  // namespace tv::output
