#pragma once
// ProjectOutputHost: what the program output windows need of the rest of
// the program: the routing model's outputs and selected screen, two
// settings, the hub's output state, the SDI output and the state the
// display renderers read. The hub (through the routing manager) implements
// it; tests use a recording fake.
//
// Main thread only.

#include "model/CanvasDisplayConfig.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace tv::output {

class DisplayOutputContext;

class ProjectOutputHost {
public:
    virtual ~ProjectOutputHost() = default;

    [[nodiscard]] virtual QList<model::CanvasDisplayConfig> canvasDisplays() const = 0;
    // Stores the outputs (the routing refreshes its snapshot and saves).
    virtual void setCanvasDisplays(QList<model::CanvasDisplayConfig> displays) = 0;
    [[nodiscard]] virtual qint64 selectedScreenIndex() const = 0;
    [[nodiscard]] virtual bool isProjectOutputAlwaysOnTop() const = 0;
    [[nodiscard]] virtual bool enable10BitRendering() const = 0;

    virtual void setProjectOutputActive(bool active) = 0;
    [[nodiscard]] virtual QString projectOutputResolution() const = 0;
    virtual void setProjectOutputResolution(const QString& resolution) = 0;

    virtual void startSdiOutput(const QString& reason) = 0;
    virtual void stopSdiOutput() = 0;

    // What the windows' display renderers read on every frame.
    [[nodiscard]] virtual std::weak_ptr<DisplayOutputContext> displayContext() const = 0;
};

}  // namespace tv::output
