#pragma once
// The canvas geometry of the stage compositor's sizing and arrangement
// commands: a layer's frame is its top-left corner and size as fractions of
// the program canvas (y grows downwards), and these functions compute the
// frames that the commands hand to the layer transform. The canvas is given
// in pixels. Pure functions; any thread.

#include <QString>
#include <QStringView>
#include <QUuid>

#include <array>
#include <optional>
#include <vector>

namespace tv::compositor {

inline constexpr double kMinLayerSize = 0.02;         // fraction of the canvas side
inline constexpr double kMaxLayerSize = 1.0;          // a static size never exceeds the canvas...
inline constexpr double kMaxFillSize = 4.0;           // ...except a fill, which may overflow it
inline constexpr double kMinLayerPosition = -1.0;     // a layer may sit wholly off the canvas
inline constexpr double kMaxLayerPosition = 2.0;
// A fill centres its overflow: the widest fill starts this far left (or up).
inline constexpr double kMinFillPosition = (1.0 - kMaxFillSize) / 2.0;
inline constexpr double kDefaultAspectRatio = 16.0 / 9.0;
inline constexpr int kDefaultNativeWidth = 1920;      // pixels, where nothing better is known
inline constexpr int kDefaultNativeHeight = 1080;
inline constexpr double kNewLayerHeightFraction = 0.5;
inline constexpr double kNewLayerMaxCanvasShare = 0.85;  // a new layer leaves a margin on the canvas
inline constexpr double kDuplicateOffset = 0.05;      // a duplicate sits down and right of its layer...
inline constexpr double kDuplicateMaxPosition = 0.9;  // ...but stays reachable on the canvas

// The canvas in pixels; each side at least 1 (a zero, negative or
// non-finite side counts as 1).
struct CanvasSize {
    double width = 1.0;
    double height = 1.0;

    [[nodiscard]] static CanvasSize of(double width, double height);
    [[nodiscard]] double aspect() const { return width / height; }
};

struct LayerFrame {
    double x = 0.0;
    double y = 0.0;
    double width = 1.0;
    double height = 1.0;

    friend bool operator==(const LayerFrame&, const LayerFrame&) = default;
};

// The case argument of the alignment command; the inspector's help texts
// are its captions.
enum class LayerAlignment { left, center, right, top, middle, bottom };
[[nodiscard]] QString helpText(LayerAlignment alignment);

enum class StandardAspectRatio { ratio16_9, ratio4_3, ratio1_1, ratio9_16, ratio21_9 };
inline constexpr std::array<StandardAspectRatio, 5> kAllStandardAspectRatios = {
    StandardAspectRatio::ratio16_9, StandardAspectRatio::ratio4_3, StandardAspectRatio::ratio1_1,
    StandardAspectRatio::ratio9_16, StandardAspectRatio::ratio21_9};
// "16:9", "4:3", "1:1", "9:16", "21:9".
[[nodiscard]] QString toString(StandardAspectRatio ratio);
[[nodiscard]] std::optional<StandardAspectRatio> fromString(QStringView text, StandardAspectRatio* /*tag*/);
// Width / height.
[[nodiscard]] double aspectValue(StandardAspectRatio ratio);

enum class PIPPosition { topLeft, topRight, bottomLeft, bottomRight, center, splitLeft, splitRight };
inline constexpr std::array<PIPPosition, 7> kAllPIPPositions = {
    PIPPosition::topLeft,    PIPPosition::topRight,  PIPPosition::bottomLeft, PIPPosition::bottomRight,
    PIPPosition::center,     PIPPosition::splitLeft, PIPPosition::splitRight};

// ---- one-click sizing of a layer ----
// The source's native pixel size on the canvas, pulled in only as far as
// needed to keep it on the canvas; sizes held within the layer limits.
[[nodiscard]] LayerFrame nativeResolutionFrame(const LayerFrame& current, double nativeWidth, double nativeHeight,
                                               const CanvasSize& canvas);
// Spans the canvas in one dimension, centred in the other; `aspect` is the
// source's width / height (not positive or not finite: 16/9).
[[nodiscard]] LayerFrame fitFrame(double aspect, const CanvasSize& canvas);
// Covers the whole canvas and overflows it in one dimension (at most
// kMaxFillSize), centred so that the overflow is shared on both sides.
[[nodiscard]] LayerFrame fillFrame(double aspect, const CanvasSize& canvas);
[[nodiscard]] LayerFrame stretchFrame();
// The top-left corner that centres a frame of this size, never negative.
struct CanvasPoint {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const CanvasPoint&, const CanvasPoint&) = default;
};
[[nodiscard]] CanvasPoint centeredPosition(double width, double height);
// The frame of a new layer: `fraction` of the canvas height at the source's
// aspect, held within 85 % of either canvas side, centred.
[[nodiscard]] LayerFrame defaultLayerFrame(double aspect, const CanvasSize& canvas,
                                           double fraction = kNewLayerHeightFraction);

// ---- arrangement ----
// The frame with the ratio (width / height in pixels), keeping its centre
// where the canvas allows and its height where the ratio fits the canvas.
[[nodiscard]] LayerFrame aspectRatioFrame(const LayerFrame& current, double ratio, const CanvasSize& canvas);
// A 16:9 picture-in-picture 0.35 of the canvas high with a 0.02 margin
// (narrowed to the canvas width less the margins), or half the canvas.
[[nodiscard]] LayerFrame pipFrame(PIPPosition position, const CanvasSize& canvas);

// The common bounds of the frames an alignment acts on; none for fewer
// than two frames.
struct AlignmentBounds {
    double minX = 0.0;
    double maxRight = 0.0;
    double minY = 0.0;
    double maxBottom = 0.0;
};
[[nodiscard]] std::optional<AlignmentBounds> alignmentBounds(const std::vector<LayerFrame>& frames);
// The one coordinate an alignment sets.
struct AlignedCoordinate {
    enum class Axis { x, y } axis = Axis::x;
    double value = 0.0;
};
[[nodiscard]] AlignedCoordinate alignedCoordinate(LayerAlignment alignment, const AlignmentBounds& bounds,
                                                  const LayerFrame& frame);

// A layer of a distribution with its frame before the command.
struct PlacedFrame {
    QUuid id;
    LayerFrame frame;
};
struct DistributedPosition {
    QUuid id;
    double value = 0.0;  // the new x (horizontal) or y (vertical)
};
enum class DistributionAxis { horizontal, vertical };
// Equal gaps between the frames along the axis, the first and the last
// keeping their outer edges; ordered by position (stable). Every frame gets
// a position, a locked one too (its size still advances the others); empty
// for fewer than three frames.
[[nodiscard]] std::vector<DistributedPosition> distributedPositions(const std::vector<PlacedFrame>& frames,
                                                                    DistributionAxis axis);

}  // namespace tv::compositor
