#pragma once
// HAPGpuRenderer: the HAP decoder's GPU route on the frame bus's device. The
// compressed blocks go up as they are (DXT1, DXT5, BC4, BC7 textures; the
// GPU decodes them when the shaders fetch the texels), one pass per frame
// renders the picture into the output buffer's texture (BGRA8) with the
// kind's program, and the texture is read back into the buffer before the
// command buffer completes.
//
// Every pass checks its GL errors and framebuffer status; a failed command
// buffer makes convert() return false, so the decoder takes the CPU route,
// and the failure is logged (category "Render") once per change of its
// text.
//
// Threads: convert() from any decoding thread, several at once; it blocks
// until its command buffer has completed. On the GPU thread itself it
// declines (waiting there would deadlock).

#include "diagnostics/FailureLog.h"
#include "media/HAPGpuRoute.h"

#include <QString>

#include <array>
#include <memory>

namespace tv::media {

class FrameBus;

class HAPGpuRenderer final : public HAPGpuRoute {
public:
    // Fragment programs by kind; each pairs with "fullscreenVertex".
    static constexpr char kBCProgram[] = "hapBCToBGRA";
    static constexpr char kAlphaOnlyProgram[] = "hapAlphaOnlyToBGRA";
    static constexpr char kQProgram[] = "hapQToBGRA";
    static constexpr char kQAlphaProgram[] = "hapQAlphaToBGRA";
    static constexpr char kVertexProgram[] = "fullscreenVertex";

    // A renderer on the bus's device with every program that compiles (the
    // kinds whose program is missing take the CPU route); nullptr when the
    // bus has no device or no program can be made. Waits for the GPU.
    [[nodiscard]] static std::shared_ptr<HAPGpuRenderer> create(FrameBus& bus);

    ~HAPGpuRenderer() override;

    [[nodiscard]] bool available() const override;
    [[nodiscard]] bool convert(const HAPTextureView& texture, PixelBuffer& output) override;

    // Whether frames of this kind can take the GPU route.
    [[nodiscard]] bool supports(HAPCodecType kind) const;

private:
    struct GpuState;

    explicit HAPGpuRenderer(FrameBus& bus);
    void noteOutcome(const QString& failure);

    FrameBus& bus_;
    // Made once by create(), then touched only by jobs on the GPU thread.
    std::shared_ptr<GpuState> gpu_;
    std::array<bool, 6> supported_{};  // by HAPCodecType ordinal; fixed after create()

    // Logs a failed conversion once per change of its text.
    diagnostics::FailureLog failures_;
};

}  // namespace tv::media
