#pragma once
// ProjectOutputWindows: the hub's program output windows on the output
// side's ProjectOutputController, which it owns. It is also the
// controller's host: the outputs and selected screen come from the routing
// manager, the window level and bit depth from the settings and the
// output's on/off state and resolution go to the hub, SDI starts and stops
// on the SDI manager, and the windows' display renderers read the routing
// snapshot and, through the hub's output host, the blackout flag and which
// outputs play a cue of their own; their measured frame rates go back the
// same way.
//
// Main thread, except what the display renderers read (any thread).

#include "output/DisplayOutputRenderer.h"
#include "playout/OutputWindows.h"

#include <functional>
#include <memory>

namespace tv::output {
class DeckLinkSDIManager;
class OutputRoutingManager;
class ProjectOutputController;
class ScreenProvider;
}  // namespace tv::output
namespace tv::platform {
class DisplayLinkTickSource;
}

namespace tv::playout {

class PlaylistManager;

class ProjectOutputWindows final : public OutputWindows {
public:
    struct Options {
        // The routing manager once the hub has made it; null before (no
        // outputs, screen 0). Asked each time.
        std::function<output::OutputRoutingManager*()> routing;
        output::DeckLinkSDIManager* sdi = nullptr;        // non-owning; null: no SDI output
        const output::ScreenProvider* screens = nullptr;  // non-owning; null: the window system's
        output::DisplayOutputRenderer::Options renderer;
        // Null: each window follows its screen's refresh.
        std::function<std::shared_ptr<platform::DisplayLinkTickSource>()> makeTickSource;
    };

    // `hub` is not owned and must outlive this object (the hub owns it).
    ProjectOutputWindows(PlaylistManager& hub, Options options);
    ~ProjectOutputWindows() override;

    void openOutputWindows() override;
    void closeAllWindows() override;
    void applyAlwaysOnTop(bool alwaysOnTop) override;
    void applyColorSpace(bool isWideGamut) override;

    [[nodiscard]] output::ProjectOutputController& controller() { return *controller_; }
    // What the program monitor's renderer reads and reports to, as the
    // windows' renderers do (its screen's refresh rate goes there).
    [[nodiscard]] std::weak_ptr<output::DisplayOutputContext> displayContext() const;

private:
    class Host;
    class Context;

    std::shared_ptr<Context> context_;  // the renderers hold it weakly
    std::unique_ptr<Host> host_;
    std::unique_ptr<output::ProjectOutputController> controller_;
};

}  // namespace tv::playout
