#include "compositor/CpuImageEvaluator.h"

#include "compositor/FilterCoefficients.h"
#include "compositor/ImageGraph.h"
#include "compositor/ImageGraphPlan.h"
#include "media/ParallelFor.h"
#include "media/PixelBuffer.h"

#include <QFloat16>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

namespace tv::compositor {

namespace {

using namespace graph;

// Rows handed to a thread at a time.
constexpr int kRowsPerBand = 16;
// Steps smaller than this run on the calling thread alone (pixels).
constexpr std::int64_t kParallelThreshold = 16 * 1024;
// Sample points farther out than this read nothing (beyond any region).
constexpr double kSampleLimit = static_cast<double>(PixelRegion::kCoordinateLimit) * 2;

// One step's pixels: premultiplied RGBA over its region, rows bottom up
// (row 0 is region.y0), clear outside the region.
struct WorkImage {
    PixelRegion region;
    std::vector<Rgba> pixels;

    [[nodiscard]] Rgba at(std::int64_t i, std::int64_t j) const
    {
        if (!region.contains(i, j))
            return {};
        return pixels[static_cast<std::size_t>((j - region.y0) * region.width() + (i - region.x0))];
    }
};

const WorkImage kClear;

float clampCpuImageEvaluatorUnit(float value)
{
    // NaN goes to 0.
    return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
}

// Straight (unpremultiplied) colour; clear pixels have none.
std::array<float, 3> unpremultiply(const Rgba& pixel)
{
    if (!(pixel[3] > 0.0f))
        return {0, 0, 0};
    return {pixel[0] / pixel[3], pixel[1] / pixel[3], pixel[2] / pixel[3]};
}

Rgba premultiply(const std::array<float, 3>& colour, float alpha)
{
    return {clampCpuImageEvaluatorUnit(colour[0]) * alpha, clampCpuImageEvaluatorUnit(colour[1]) * alpha, clampCpuImageEvaluatorUnit(colour[2]) * alpha, alpha};
}

Rgba mix(const Rgba& from, const Rgba& to, float t)
{
    return {from[0] + (to[0] - from[0]) * t, from[1] + (to[1] - from[1]) * t, from[2] + (to[2] - from[2]) * t,
            from[3] + (to[3] - from[3]) * t};
}

// Bilinear sample at the plane point (x, y): the four pixels around it,
// clear beyond the image.
Rgba bilinear(const WorkImage& image, double x, double y)
{
    if (!(std::abs(x) < kSampleLimit && std::abs(y) < kSampleLimit))
        return {};
    const double fx = x - 0.5;
    const double fy = y - 0.5;
    const double left = std::floor(fx);
    const double bottom = std::floor(fy);
    const float tx = static_cast<float>(fx - left);
    const float ty = static_cast<float>(fy - bottom);
    const auto i = static_cast<std::int64_t>(left);
    const auto j = static_cast<std::int64_t>(bottom);
    const Rgba lower = mix(image.at(i, j), image.at(i + 1, j), tx);
    const Rgba upper = mix(image.at(i, j + 1), image.at(i + 1, j + 1), tx);
    return mix(lower, upper, ty);
}

float smoothstep(float x)
{
    const float t = clampCpuImageEvaluatorUnit(x);
    return t * t * (3.0f - 2.0f * t);
}

// The W3C separable blend modes composited source-over, on premultiplied
// source s and backdrop b with straight colours Cs = s / s.a, Cb = b / b.a:
//   co = s.rgb (1 - b.a) + b.rgb (1 - s.a) + s.a b.a B(Cb, Cs)
//   ao = s.a + b.a - s.a b.a
template <typename Mode>
Rgba separableBlend(const Rgba& s, const Rgba& b, Mode mode)
{
    const std::array<float, 3> source = unpremultiply(s);
    const std::array<float, 3> backdrop = unpremultiply(b);
    Rgba out{};
    for (std::size_t c = 0; c < 3; ++c)
        out[c] = s[c] * (1 - b[3]) + b[c] * (1 - s[3]) + s[3] * b[3] * mode(backdrop[c], source[c]);
    out[3] = s[3] + b[3] - s[3] * b[3];
    return out;
}

class StepRunner {
public:
    StepRunner(QThreadPool* pool, int helpers) : pool_(pool), helpers_(helpers) {}

    // out.pixels[(i, j)] = pixel(i, j) over out.region, rows spread over
    // the pool.
    template <typename PixelFunction>
    void fill(WorkImage& out, const PixelFunction& pixel) const
    {
        const PixelRegion& region = out.region;
        const std::int64_t width = region.width();
        const int rows = static_cast<int>(region.height());
        const auto band = [&](int index) {
            const int first = index * kRowsPerBand;
            const int last = std::min(first + kRowsPerBand, rows);
            for (int row = first; row < last; ++row) {
                Rgba* line = out.pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
                const std::int64_t j = region.y0 + row;
                for (std::int64_t column = 0; column < width; ++column)
                    line[column] = pixel(region.x0 + column, j);
            }
        };
        const int bands = (rows + kRowsPerBand - 1) / kRowsPerBand;
        if (region.area() < kParallelThreshold)
            media::parallelFor(nullptr, 0, bands, band);
        else
            media::parallelFor(pool_, helpers_, bands, band);
    }

private:
    QThreadPool* pool_;
    int helpers_;
};

// Computes one plan step; the visit picks the pass by the node's kind.
class StepPasses {
public:
    StepPasses(const StepRunner& runner, const PlanStep& step, WorkImage& out, const WorkImage& in0,
               const WorkImage& in1, const WorkImage& in2)
        : runner_(runner), step_(step), out_(out), in0_(in0), in1_(in1), in2_(in2)
    {
    }

    void operator()(const Empty&) const {}

    // A buffer row r holds plane row height - 1 - r (rows run top down).
    void operator()(const Source& source) const
    {
        const media::PixelBuffer& buffer = *source.buffer;
        const std::int64_t top = buffer.height() - 1;
        if (buffer.format() == media::PixelFormat::bgra8) {
            runner_.fill(out_, [&](std::int64_t i, std::int64_t j) {
                const std::uint8_t* p = buffer.row(static_cast<int>(top - j)) + 4 * i;
                constexpr float scale = 1.0f / 255.0f;
                return Rgba{p[2] * scale, p[1] * scale, p[0] * scale, p[3] * scale};
            });
            return;
        }
        runner_.fill(out_, [&](std::int64_t i, std::int64_t j) {
            std::array<qfloat16, 4> half{};
            std::memcpy(half.data(), buffer.row(static_cast<int>(top - j)) + 8 * i, sizeof(half));
            return Rgba{float(half[0]), float(half[1]), float(half[2]), float(half[3])};
        });
    }

    void operator()(const ConstantColor& constant) const
    {
        runner_.fill(out_, [&](std::int64_t, std::int64_t) { return constant.color; });
    }

    // The region holds only pixels whose centres lie in the crop.
    void operator()(const Crop&) const
    {
        runner_.fill(out_, [&](std::int64_t i, std::int64_t j) { return in0_.at(i, j); });
    }

    // out(p) = input sampled bilinearly at inverse(p).
    void operator()(const AffineWarp& warp) const
    {
        const AffineTransform& inverse = warp.inverse;
        runner_.fill(out_, [&](std::int64_t i, std::int64_t j) {
            const ImagePoint q = inverse.map({i + 0.5, j + 0.5});
            return bilinear(in0_, q.x, q.y);
        });
    }

    // out(p) = input sampled bilinearly at inverse(p); clear where p has no
    // preimage in front of the horizon.
    void operator()(const PerspectiveWarp& warp) const
    {
        const PerspectiveTransform& inverse = warp.inverse;
        runner_.fill(out_, [&](std::int64_t i, std::int64_t j) {
            const std::optional<ImagePoint> q = inverse.map({i + 0.5, j + 0.5});
            return q ? bilinear(in0_, q->x, q->y) : Rgba{};
        });
    }

    // out(i, j) = input at the nearest pixel of its extent.
    void operator()(const ClampToExtent& clamp) const
    {
        const PixelRegion edge = PixelRegion::covering(clamp.input->extent);
        // An extent that holds no pixel centre repeats nothing.
        if (edge.isEmpty()) {
            runner_.fill(out_, [](std::int64_t, std::int64_t) { return Rgba{}; });
            return;
        }
        runner_.fill(out_, [&](std::int64_t i, std::int64_t j) {
            return in0_.at(std::clamp(i, edge.x0, edge.x1 - 1), std::clamp(j, edge.y0, edge.y1 - 1));
        });
    }

    // out = s + b (1 - s.a)
    void operator()(const SourceOver&) const
    {
        runner_.fill(out_, [&](std::int64_t i, std::int64_t j) {
            const Rgba s = in0_.at(i, j);
            const Rgba b = in1_.at(i, j);
            const float keep = 1.0f - s[3];
            return Rgba{s[0] + b[0] * keep, s[1] + b[1] * keep, s[2] + b[2] * keep, s[3] + b[3] * keep};
        });
    }

    // out = (1 - t) image + t target: a linear mix.
    void operator()(const Dissolve& dissolve) const
    {
        runner_.fill(out_, [&](std::int64_t i, std::int64_t j) {
            return mix(in0_.at(i, j), in1_.at(i, j), dissolve.time);
        });
    }

    // On the straight colour c, alpha kept:
    //   c = luma + (c - luma) saturation, luma = Rec. 709 weights . c
    //   c = c + brightness
    //   c = (c - 0.5) contrast + 0.5
    // then clamped to 0...1 and premultiplied again.
    void operator()(const ColorControls& controls) const
    {
        const auto& w = coefficients::kRec709Luma;
        runner_.fill(out_, [&](std::int64_t i, std::int64_t j) {
            const Rgba p = in0_.at(i, j);
            std::array<float, 3> c = unpremultiply(p);
            const float luma = w[0] * c[0] + w[1] * c[1] + w[2] * c[2];
            for (float& channel : c) {
                channel = luma + (channel - luma) * controls.saturation;
                channel += controls.brightness;
                channel = (channel - 0.5f) * controls.contrast + 0.5f;
            }
            return premultiply(c, p[3]);
        });
    }

    // out[k] = rows[k] . in + bias[k] on premultiplied RGBA, unclamped.
    void operator()(const ColorMatrix& matrix) const
    {
        runner_.fill(out_, [&](std::int64_t i, std::int64_t j) {
            const Rgba p = in0_.at(i, j);
            Rgba out{};
            for (std::size_t k = 0; k < 4; ++k) {
                const Rgba& row = matrix.rows[k];
                out[k] = row[0] * p[0] + row[1] * p[1] + row[2] * p[2] + row[3] * p[3] + matrix.bias[k];
            }
            return out;
        });
    }

    // out = min(s + b, 1) per premultiplied channel (W3C plus-lighter).
    void operator()(const AdditionCompositing&) const
    {
        runner_.fill(out_, [&](std::int64_t i, std::int64_t j) {
            const Rgba s = in0_.at(i, j);
            const Rgba b = in1_.at(i, j);
            return Rgba{std::min(s[0] + b[0], 1.0f), std::min(s[1] + b[1], 1.0f), std::min(s[2] + b[2], 1.0f),
                        std::min(s[3] + b[3], 1.0f)};
        });
    }

    // W3C screen: B(Cb, Cs) = Cb + Cs - Cb Cs.
    void operator()(const ScreenBlend&) const
    {
        blend([](float cb, float cs) { return cb + cs - cb * cs; });
    }

    // W3C multiply: B(Cb, Cs) = Cb Cs.
    void operator()(const MultiplyBlend&) const
    {
        blend([](float cb, float cs) { return cb * cs; });
    }

    // W3C overlay: B(Cb, Cs) = 2 Cs Cb when Cb <= 0.5, else
    // 1 - 2 (1 - Cs)(1 - Cb) (hard light with the layers swapped).
    void operator()(const OverlayBlend&) const
    {
        blend([](float cb, float cs) { return cb <= 0.5f ? 2.0f * cs * cb : 1.0f - 2.0f * (1.0f - cs) * (1.0f - cb); });
    }

    // The straight colour turned about the grey axis (Rodrigues' rotation,
    // FilterCoefficients), clamped to 0...1, alpha kept.
    void operator()(const HueAdjust& hue) const
    {
        const std::array<float, 9> m = coefficients::hueRotation(hue.angle);
        runner_.fill(out_, [&](std::int64_t i, std::int64_t j) {
            const Rgba p = in0_.at(i, j);
            const std::array<float, 3> c = unpremultiply(p);
            return premultiply({m[0] * c[0] + m[1] * c[1] + m[2] * c[2], m[3] * c[0] + m[4] * c[1] + m[5] * c[2],
                                m[6] * c[0] + m[7] * c[1] + m[8] * c[2]},
                               p[3]);
        });
    }

    // The straight colour decoded to linear light, multiplied by the white
    // balance gains (FilterCoefficients), encoded again and clamped.
    void operator()(const TemperatureAndTint& balance) const
    {
        const std::array<float, 3> gains = coefficients::whiteBalanceGains(
            {balance.neutral[0], balance.neutral[1]}, {balance.targetNeutral[0], balance.targetNeutral[1]});
        runner_.fill(out_, [&](std::int64_t i, std::int64_t j) {
            const Rgba p = in0_.at(i, j);
            std::array<float, 3> c = unpremultiply(p);
            for (std::size_t k = 0; k < 3; ++k)
                c[k] = coefficients::linearToSrgb(clampCpuImageEvaluatorUnit(coefficients::srgbToLinear(clampCpuImageEvaluatorUnit(c[k])) * gains[k]));
            return premultiply(c, p[3]);
        });
    }

    // Separable Gaussian, sigma = the radius: out(i) = sum over k in
    // -reach...reach of exp(-k^2 / (2 sigma^2)) / norm x in(i + k), along x
    // in the first pass and along y in the second; clear beyond the input.
    void operator()(const GaussianBlur& blur) const
    {
        const float norm = coefficients::gaussianNormalisation(blur.sigma, blur.kernelRadius);
        const float twoSigmaSquared = 2.0f * blur.sigma * blur.sigma;
        std::vector<float> weights;
        for (int k = -blur.kernelRadius; k <= blur.kernelRadius; ++k)
            weights.push_back(std::exp(-static_cast<float>(k * k) / twoSigmaSquared) * norm);
        const bool alongX = step_.pass == PlanStep::Pass::blurHorizontal;
        runner_.fill(out_, [&](std::int64_t i, std::int64_t j) {
            Rgba sum{};
            for (int k = -blur.kernelRadius; k <= blur.kernelRadius; ++k) {
                const Rgba p = alongX ? in0_.at(i + k, j) : in0_.at(i, j + k);
                const float w = weights[static_cast<std::size_t>(k + blur.kernelRadius)];
                for (std::size_t c = 0; c < 4; ++c)
                    sum[c] += w * p[c];
            }
            return sum;
        });
    }

    // The straight colour times 1 - intensity x smoothstep(d), d = distance
    // from the centre / radius, smoothstep(x) = x^2 (3 - 2x) on x clamped
    // to 0...1; clamped to 0...1, alpha kept.
    void operator()(const Vignette& vignette) const
    {
        runner_.fill(out_, [&](std::int64_t i, std::int64_t j) {
            const Rgba p = in0_.at(i, j);
            const float dx = static_cast<float>(i + 0.5 - vignette.center.x);
            const float dy = static_cast<float>(j + 0.5 - vignette.center.y);
            const float d = std::sqrt(dx * dx + dy * dy) / vignette.radius;
            const float factor = 1.0f - vignette.intensity * smoothstep(d);
            std::array<float, 3> c = unpremultiply(p);
            for (float& channel : c)
                channel *= factor;
            return premultiply(c, p[3]);
        });
    }

    // The mean of `samples` bilinear samples evenly spaced on the line
    // p + t (cos angle, sin angle), t from -radius to radius.
    void operator()(const MotionBlur& blur) const
    {
        const float dx = std::cos(blur.angle);
        const float dy = std::sin(blur.angle);
        const float spacing = 2.0f * blur.radius / static_cast<float>(blur.samples - 1);
        const float share = 1.0f / static_cast<float>(blur.samples);
        runner_.fill(out_, [&](std::int64_t i, std::int64_t j) {
            Rgba sum{};
            for (int k = 0; k < blur.samples; ++k) {
                const float t = -blur.radius + spacing * static_cast<float>(k);
                const Rgba p = bilinear(in0_, i + 0.5 + t * dx, j + 0.5 + t * dy);
                for (std::size_t c = 0; c < 4; ++c)
                    sum[c] += p[c] * share;
            }
            return sum;
        });
    }

    // t = (d - radius0) / (radius1 - radius0) clamped to 0...1 (a step at
    // radius0 when the radii are equal), d = distance from the centre;
    // out = color0 + (color1 - color0) t, premultiplied.
    void operator()(const RadialGradient& gradient) const
    {
        runner_.fill(out_, [&](std::int64_t i, std::int64_t j) {
            const float dx = static_cast<float>(i + 0.5 - gradient.center.x);
            const float dy = static_cast<float>(j + 0.5 - gradient.center.y);
            const float d = std::sqrt(dx * dx + dy * dy);
            const float span = gradient.radius1 - gradient.radius0;
            const float t = span != 0.0f ? clampCpuImageEvaluatorUnit((d - gradient.radius0) / span) : (d < gradient.radius0 ? 0.0f : 1.0f);
            return mix(gradient.color0, gradient.color1, t);
        });
    }

    // Coverage = clamp(0.5 - signed distance to the rounded rectangle at
    // the pixel centre, 0, 1); out = colour x coverage.
    void operator()(const RoundedRectangle& shape) const
    {
        const ImagePoint center = shape.rect.center();
        const float halfWidth = static_cast<float>(shape.rect.width() / 2) - shape.radius;
        const float halfHeight = static_cast<float>(shape.rect.height() / 2) - shape.radius;
        runner_.fill(out_, [&](std::int64_t i, std::int64_t j) {
            const float qx = std::abs(static_cast<float>(i + 0.5 - center.x)) - halfWidth;
            const float qy = std::abs(static_cast<float>(j + 0.5 - center.y)) - halfHeight;
            const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
            const float distance = outside + std::min(std::max(qx, qy), 0.0f) - shape.radius;
            const float coverage = clampCpuImageEvaluatorUnit(0.5f - distance);
            const Rgba& c = shape.color;
            return Rgba{c[0] * coverage, c[1] * coverage, c[2] * coverage, c[3] * coverage};
        });
    }

    // Straight colour c becomes 1 - c, alpha kept.
    void operator()(const ColorInvert&) const
    {
        runner_.fill(out_, [&](std::int64_t i, std::int64_t j) {
            const Rgba p = in0_.at(i, j);
            const std::array<float, 3> c = unpremultiply(p);
            return premultiply({1.0f - clampCpuImageEvaluatorUnit(c[0]), 1.0f - clampCpuImageEvaluatorUnit(c[1]), 1.0f - clampCpuImageEvaluatorUnit(c[2])}, p[3]);
        });
    }

    // m = the mask's coverage (its alpha, clamped to 0...1), or 1 - that
    // when inverted; out = image m + background (1 - m).
    void operator()(const BlendWithMask& blend) const
    {
        runner_.fill(out_, [&](std::int64_t i, std::int64_t j) {
            const float coverage = clampCpuImageEvaluatorUnit(in2_.at(i, j)[3]);
            const float m = blend.invertMask ? 1.0f - coverage : coverage;
            return mix(in1_.at(i, j), in0_.at(i, j), m);
        });
    }

    // The straight colour, clamped to 0...1, looked up trilinearly in the
    // cube (entry (r, g, b) stands for (r, g, b) / (n - 1)); the entry is
    // premultiplied RGBA and is multiplied by the source alpha.
    void operator()(const ColorCube& cube) const
    {
        const int n = cube.dimension;
        const auto* entries = reinterpret_cast<const float*>(cube.entries.constData());
        const auto entry = [&](int r, int g, int b) {
            const float* e = entries + 4 * (static_cast<std::size_t>(r) + static_cast<std::size_t>(n) * (g + static_cast<std::size_t>(n) * b));
            return Rgba{e[0], e[1], e[2], e[3]};
        };
        runner_.fill(out_, [&](std::int64_t i, std::int64_t j) {
            const Rgba p = in0_.at(i, j);
            if (!(p[3] > 0.0f))
                return Rgba{};
            const std::array<float, 3> c = unpremultiply(p);
            std::array<int, 3> low{};
            std::array<float, 3> t{};
            for (std::size_t k = 0; k < 3; ++k) {
                const float position = clampCpuImageEvaluatorUnit(c[k]) * static_cast<float>(n - 1);
                low[k] = std::min(static_cast<int>(position), n - 2);
                t[k] = position - static_cast<float>(low[k]);
            }
            const auto along = [&](int g, int b) {
                return mix(entry(low[0], g, b), entry(low[0] + 1, g, b), t[0]);
            };
            const Rgba nearBlue = mix(along(low[1], low[2]), along(low[1] + 1, low[2]), t[1]);
            const Rgba farBlue = mix(along(low[1], low[2] + 1), along(low[1] + 1, low[2] + 1), t[1]);
            const Rgba looked = mix(nearBlue, farBlue, t[2]);
            return Rgba{looked[0] * p[3], looked[1] * p[3], looked[2] * p[3], looked[3] * p[3]};
        });
    }

private:
    template <typename Mode>
    void blend(Mode mode) const
    {
        runner_.fill(out_, [&](std::int64_t i, std::int64_t j) { return separableBlend(in0_.at(i, j), in1_.at(i, j), mode); });
    }

    const StepRunner& runner_;
    const PlanStep& step_;
    WorkImage& out_;
    const WorkImage& in0_;
    const WorkImage& in1_;
    const WorkImage& in2_;
};

void writeTarget(const WorkImage& picture, const PixelRegion& bounds, media::PixelBuffer& target, QPoint at,
                 const StepRunner& runner)
{
    // The picture's rows, top down, become the rectangle's rows.
    WorkImage rows{bounds, std::vector<Rgba>(static_cast<std::size_t>(bounds.area()))};
    runner.fill(rows, [&](std::int64_t i, std::int64_t j) { return picture.at(i, bounds.y1 - 1 - (j - bounds.y0)); });
    const auto width = static_cast<std::size_t>(bounds.width());
    for (std::int64_t r = 0; r < bounds.height(); ++r) {
        const Rgba* source = rows.pixels.data() + static_cast<std::size_t>(r) * width;
        std::uint8_t* line = target.row(at.y() + static_cast<int>(r));
        if (target.format() == media::PixelFormat::bgra8) {
            std::uint8_t* p = line + 4 * at.x();
            for (std::size_t i = 0; i < width; ++i, p += 4) {
                const auto byte = [&](float v) { return static_cast<std::uint8_t>(std::lround(clampCpuImageEvaluatorUnit(v) * 255.0f)); };
                p[0] = byte(source[i][2]);
                p[1] = byte(source[i][1]);
                p[2] = byte(source[i][0]);
                p[3] = byte(source[i][3]);
            }
        } else {
            std::uint8_t* p = line + 8 * at.x();
            for (std::size_t i = 0; i < width; ++i, p += 8) {
                std::array<qfloat16, 4> half{};
                for (std::size_t c = 0; c < 4; ++c)
                    half[c] = qfloat16(std::isnan(source[i][c]) ? 0.0f : source[i][c]);
                std::memcpy(p, half.data(), sizeof(half));
            }
        }
    }
    target.markModified();
}

}  // namespace

CpuImageEvaluator::CpuImageEvaluator() : CpuImageEvaluator(Options{}) {}

CpuImageEvaluator::CpuImageEvaluator(Options options) : options_(options)
{
    if (!options_.pool)
        options_.pool = QThreadPool::globalInstance();
    if (options_.helpers < 0)
        options_.helpers = std::max(options_.pool->maxThreadCount() - 1, 0);
}

model::Result<void> CpuImageEvaluator::render(const ImageGraph& image, const ImageRect& bounds,
                                              media::PixelBuffer& target, QPoint at) const
{
    model::Result<PixelRegion> region =
        ImageGraphPlan::targetRegion(bounds, target.width(), target.height(), at.x(), at.y());
    if (!region)
        return region.failure();
    ImageGraphPlan::Limits limits;
    limits.maximumSide = media::PixelBuffer::kMaximumSide;
    model::Result<ImageGraphPlan> plan = ImageGraphPlan::make(image, *region, limits);
    if (!plan)
        return plan.failure();

    const StepRunner runner(options_.pool, options_.helpers);
    const std::vector<PlanStep>& steps = plan->steps();
    std::vector<WorkImage> results(steps.size());
    for (std::size_t index = 0; index < steps.size(); ++index) {
        const PlanStep& step = steps[index];
        WorkImage& out = results[index];
        if (step.region.isEmpty())
            continue;
        out.region = step.region;
        out.pixels.resize(static_cast<std::size_t>(step.region.area()));
        const auto input = [&](std::size_t slot) -> const WorkImage& {
            const int from = step.inputs[slot];
            return from == PlanStep::kNoInput ? kClear : results[static_cast<std::size_t>(from)];
        };
        std::visit(StepPasses(runner, step, out, input(0), input(1), input(2)), step.node->operation);
        // Each step is read once: its inputs can go.
        for (int from : step.inputs)
            if (from != PlanStep::kNoInput)
                results[static_cast<std::size_t>(from)] = WorkImage();
    }
    writeTarget(results.back(), *region, target, at, runner);
    return {};
}

}  // namespace tv::compositor
