/*
 * Implements the host and screen-list interfaces with public fields. A test sets what the
 * controller will read before opening windows, then asserts on what the controller wrote back.
 * Every setter and each SDI call lands in a field rather than acting.
 */
#pragma once
// Fakes for the program output window tests: a recording host (routing
// outputs, settings, output state, SDI calls) and a screen list. Main
// thread of the tests.

#include "output/DisplayOutputContext.h"
#include "output/ProjectOutputHost.h"
#include "output/ScreenProvider.h"

#include <QStringList>

namespace tv::test {

class RecordingProjectOutputHost final : public output::ProjectOutputHost {
public:
    QList<model::CanvasDisplayConfig> canvasDisplays() const override { return displays; }
    // storeCount lets a test see how often the controller wrote the list back.
    void setCanvasDisplays(QList<model::CanvasDisplayConfig> stored) override
    {
        displays = std::move(stored);
        ++storeCount;
    }
    qint64 selectedScreenIndex() const override { return selectedScreen; }
    bool isProjectOutputAlwaysOnTop() const override { return alwaysOnTop; }
    bool enable10BitRendering() const override { return tenBit; }
    void setProjectOutputActive(bool isActive) override { active = isActive; }
    QString projectOutputResolution() const override { return resolution; }
    void setProjectOutputResolution(const QString& text) override { resolution = text; }
    // SDI calls are logged one string each, in call order, with the start reason after a prefix.
    void startSdiOutput(const QString& reason) override { sdiCalls << QStringLiteral("start: ") + reason; }
    void stopSdiOutput() override { sdiCalls << QStringLiteral("stop"); }
    // Stays empty unless a test assigns context.
    std::weak_ptr<output::DisplayOutputContext> displayContext() const override { return context; }

    QList<model::CanvasDisplayConfig> displays;
    // Tests set indexes past the list's end to force the fallback window.
    qint64 selectedScreen = 0;
    bool alwaysOnTop = false;
    bool tenBit = false;
    bool active = false;
    QString resolution;
    QStringList sdiCalls;
    int storeCount = 0;
    std::shared_ptr<output::DisplayOutputContext> context;
};

class FakeScreens final : public output::ScreenProvider {
public:
    QList<output::ScreenInfo> screens() const override { return list; }

    // A screen called `name` numbered `number`.
    void add(const QString& name, quint32 number, QRect geometry = QRect(0, 0, 1920, 1080))
    {
        // The same name serves as identity and display name, and the whole geometry counts as
        // available.
        output::ScreenInfo info;
        info.identity.name = name;
        info.displayName = name;
        info.geometry = geometry;
        info.availableGeometry = geometry;
        info.displayNumber = number;
        list << info;
    }

    QList<output::ScreenInfo> list;
};

}  // namespace tv::test
