#pragma once
// ScreenProvider: the connected screens in the window system's order, with
// what the outputs need of each: identity and display number, geometry,
// pixel ratio and refresh rate. The window system tells no colour-space
// name. QtScreenProvider reads QGuiApplication's screens; tests give a fake.
//
// Main thread.

#include "output/DisplayNumber.h"
#include "output/PhysicalDisplayAssignment.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QtGlobal>

namespace tv::output {

struct ScreenInfo {
    ScreenIdentity identity;
    QString displayName;      // "<manufacturer> <model>", else the system's name
    QRect geometry;           // device-independent pixels
    QRect availableGeometry;  // without panels and docks
    double devicePixelRatio = 1.0;
    double refreshRate = 60.0;  // Hz
    quint32 displayNumber = 0;
};

// "<manufacturer> <model>" when either is known, else `systemName`.
[[nodiscard]] QString screenDisplayName(const QString& manufacturer, const QString& model, const QString& systemName);

// The screen as the routing binds and sizes outputs by it.
[[nodiscard]] ConnectedScreen connectedScreen(const ScreenInfo& screen);

class ScreenProvider {
public:
    virtual ~ScreenProvider() = default;
    [[nodiscard]] virtual QList<ScreenInfo> screens() const = 0;
};

class QtScreenProvider final : public ScreenProvider {
public:
    [[nodiscard]] QList<ScreenInfo> screens() const override;
};

}  // namespace tv::output
