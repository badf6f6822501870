#pragma once
// What the master program renderer reports to the application: the rate of
// published master frames. Implemented by the application; the renderer
// holds it weakly and calls it on the main thread only.

namespace tv::devices {

class ProgramRendererHost {
public:
    virtual ~ProgramRendererHost() = default;
    // Master frames published per second over the last window (about 1 s).
    virtual void setRenderEngineFPS(double framesPerSecond) = 0;
};

}  // namespace tv::devices
