#pragma once
// The effect settings of one compositor layer: chroma key, shape mask, colour
// controls, colour temperature, blur, vignette and motion blur. Settings
// only; the composition renderer applies them. The default value has every
// effect off or neutral, except motion blur, which is on.
// Plain value; any thread.

#include "model/ChromaKeyColor.h"
#include "model/MaskShape.h"
#include "model/Result.h"

#include <QJsonValue>

namespace tv::model {

struct LayerFX {
    bool isChromaKeyEnabled = false;
    ChromaKeyColor chromaKeyColor = ChromaKeyColor::green();
    double chromaTolerance = 0.28;   // how close to the key a pixel must be to turn transparent
    double chromaSoftness = 0.12;    // width of the ramp from keyed to kept
    double spillSuppression = 0.5;   // share of the key colour's excess removed; 0 = none
    bool isMaskEnabled = false;
    MaskShape maskShape = MaskShape::rectangle;
    double maskFeather = 0.0;        // pixels
    double maskCornerRadius = 0.0;   // pixels, for roundedRectangle
    bool maskInvert = false;         // keep the outside of the shape
    double maskScaleX = 1.0;         // fraction of the layer's width
    double maskScaleY = 1.0;         // fraction of the layer's height
    double brightness = 0.0;         // offset; 0 = unchanged
    double contrast = 1.0;           // factor; 1 = unchanged
    double saturation = 1.0;         // factor; 1 = unchanged
    double hue = 0.0;                // rotation in degrees
    double temperature = 0.0;        // +1 = white point 2000 K above 6500 K, -1 = 2000 K below
    double blurRadius = 0.0;         // Gaussian radius, pixels
    bool isVignetteEnabled = false;
    double vignetteIntensity = 1.0;
    bool isMotionBlurEnabled = true;

    // Whether any effect needs rendering work; motion blur and the mask's
    // shape settings do not count.
    [[nodiscard]] bool hasActiveEffects() const;

    friend bool operator==(const LayerFX&, const LayerFX&) = default;

    // Thirteen keys are required (the chroma key's five, the colour controls,
    // blur and vignette); the mask keys and "isMotionBlurEnabled" take their
    // defaults when absent.
    [[nodiscard]] static Result<LayerFX> fromJson(const QJsonValue& value);
    [[nodiscard]] Result<QJsonValue> toJson() const;
};

}  // namespace tv::model
