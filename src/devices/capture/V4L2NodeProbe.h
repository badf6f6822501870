#pragma once
// Reads what a V4L2 device node is: its capabilities (VIDIOC_QUERYCAP) and,
// for video-capture nodes, every pixel layout, picture size and frame
// interval it offers (VIDIOC_ENUM_FMT, ENUM_FRAMESIZES, ENUM_FRAMEINTERVALS).
// Any thread; opens and closes the node.

#include "devices/capture/CaptureFormat.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace tv::devices {

struct V4L2NodeProbe {
    enum class Outcome {
        capture,     // a video-capture node; the fields below are filled
        notCapture,  // a V4L2 node of another kind (output, metadata, codec)
        denied,      // open failed with EACCES or EPERM
        failed,      // not a V4L2 node, or it could not be opened or asked
    };

    Outcome outcome = Outcome::failed;
    int error = 0;  // errno of the failure
    QString card;
    QString driver;
    QString busInfo;
    std::vector<CaptureFormat> formats;
};

[[nodiscard]] V4L2NodeProbe probeV4L2Node(const QString& path);

// "YUYV" for V4L2_PIX_FMT_YUYV.
[[nodiscard]] QString fourccText(std::uint32_t fourcc);
// The name libavdevice's "input_format" option takes for a V4L2 pixel
// layout ("yuyv422", "mjpeg"); empty when the layout is not known, in which
// case the device picks its own.
[[nodiscard]] QByteArray libavInputFormatName(const QString& fourcc);

}  // namespace tv::devices
