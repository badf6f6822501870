#pragma once
// How one frame of a cue that plays on a single output is drawn into that
// output's buffer: the target size, the source's scale and translation and
// the colour controls. Plain value; any thread.

namespace tv::compositor {

struct SingleOutputPlan {
    int width = 0;   // pixels of the target
    int height = 0;  // pixels of the target
    double scaleX = 1.0;
    double scaleY = 1.0;
    double translateX = 0.0;  // pixels, after scaling
    double translateY = 0.0;  // pixels, after scaling
    float brightness = 0.0F;
    float contrast = 1.0F;
    float saturation = 1.0F;

    friend bool operator==(const SingleOutputPlan&, const SingleOutputPlan&) = default;
};

}  // namespace tv::compositor
