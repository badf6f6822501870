#pragma once
// OutputHost: what the output side needs of the playout hub, which sits
// above it and implements this. The routing model and the output windows
// hold it weakly (std::weak_ptr); an expired or absent host means the hub
// has gone, and every follow-up that needs it is skipped.
//
// Main thread for everything but renderState(), which any thread may call
// and which never blocks for long (the host copies under its own short
// lock).

#include <QList>
#include <QString>
#include <QtGlobal>

namespace tv::output {

// The playout state a display output's render job needs, copied at once.
struct OutputHostRenderState {
    bool isBlackout = false;
    // Outputs that currently show a cue of their own (indices into the
    // routing's outputs, ascending).
    QList<qint64> routedOutputIndices;

    friend bool operator==(const OutputHostRenderState&, const OutputHostRenderState&) = default;
};

class OutputHost {
public:
    virtual ~OutputHost() = default;

    // ---- master renderer and NDI ----
    // The master renderer copies the routing's keystone and wall scaling.
    virtual void syncRenderState() = 0;
    // Switches NDI output on while an output is bound to it.
    virtual void setNDIOutputEnabled(bool enabled) = 0;
    // The effective canvas size after every rebuild, re-layout, re-assignment
    // and refresh of the outputs (pixels); NDI applies its resolution preset.
    virtual void resolutionForPreset(qint64 width, qint64 height) = 0;
    // The effective canvas size whenever either side is assigned (pixels).
    virtual void setStageCanvasSize(qint64 width, qint64 height) = 0;

    // ---- audio, settings and views ----
    // The tone generator follows the selected output.
    virtual void applyToneGeneratorSettings() = 0;
    [[nodiscard]] virtual bool enable10BitRendering() const = 0;
    [[nodiscard]] virtual bool isProjectOutputAlwaysOnTop() const = 0;
    // The patch-bay window's title shows the canvas size (pixels).
    virtual void updatePatchBayTitle(qint64 width, qint64 height) = 0;

    // ---- program output ----
    [[nodiscard]] virtual bool isProjectOutputActive() const = 0;
    // The resolution text of the program output ("1920 x 1080").
    [[nodiscard]] virtual QString projectOutputResolution() const = 0;
    // The frame rate that output 0 presents (frames per second).
    virtual void setMainOutputFPS(double framesPerSecond) = 0;
    // The refresh rate of the screen an output window last moved onto (Hz).
    virtual void setDisplayRefreshRateHz(qint64 hertz) = 0;

    // ---- any thread ----
    [[nodiscard]] virtual OutputHostRenderState renderState() const = 0;
};

}  // namespace tv::output
