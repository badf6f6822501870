/*
 * Asks a V4L2 node through ioctls for its identity and its capture formats. probeV4L2Node opens
 * the node without blocking, queries its capabilities and sorts it as denied, failed, not a
 * capture device or capture. For a capture node it lists each pixel format, that format's frame
 * sizes and each size's frame rates as CaptureFormat entries. fourccText and libavInputFormatName
 * turn V4L2 four-character codes into text and into libav pixel format names.
 */
#include "devices/capture/V4L2NodeProbe.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace tv::devices {

namespace {

// Stepwise size ranges are listed by their two ends; discrete lists are
// cut at this many entries (devices list a dozen or so).
constexpr std::uint32_t kMaximumEnumerations = 256;

// Closes the descriptor on every return from the probe.
class NodeFd {
public:
    explicit NodeFd(int fd) : fd_(fd) {}
    ~NodeFd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    NodeFd(const NodeFd&) = delete;
    NodeFd& operator=(const NodeFd&) = delete;
    [[nodiscard]] int get() const { return fd_; }

private:
    int fd_;
};

// Calls interrupted by a signal (EINTR) are repeated; any other failure returns with errno set.
int ioctlRetrying(int fd, unsigned long request, void* argument)
{
    int result = 0;
    do {
        result = ::ioctl(fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result;
}

// The driver's fixed-size fields need not end in a zero byte, so strnlen keeps the length within
// size.
QString fixedText(const __u8* text, std::size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(text), static_cast<qsizetype>(strnlen(
                                                                        reinterpret_cast<const char*>(text), size)));
}

// An interval is seconds per frame, so the rate is denominator / numerator: 1/30 gives 30.0,
// 1001/30000 gives about 29.97, and a zero numerator gives 0.
double rateOf(const v4l2_fract& interval)
{
    return interval.numerator == 0 ? 0.0 : static_cast<double>(interval.denominator) / interval.numerator;
}

std::vector<CaptureFrameRateRange> frameRates(int fd, std::uint32_t pixelFormat, std::uint32_t width,
                                               std::uint32_t height)
{
    std::vector<CaptureFrameRateRange> ranges;
    // Indexes are asked in turn until the ioctl fails, which ends the list, or until the cap is
    // reached.
    for (std::uint32_t index = 0; index < kMaximumEnumerations; ++index) {
        v4l2_frmivalenum interval{};
        interval.index = index;
        interval.pixel_format = pixelFormat;
        interval.width = width;
        interval.height = height;
        if (ioctlRetrying(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) < 0)
            break;
        if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            const double rate = rateOf(interval.discrete);
            ranges.push_back({rate, rate});
            continue;
        }
        // The longest interval is the lowest rate.
        ranges.push_back({rateOf(interval.stepwise.max), rateOf(interval.stepwise.min)});
        break;
    }
    return ranges;
}

void addSizes(int fd, std::uint32_t pixelFormat, const QString& fourcc, std::vector<CaptureFormat>& formats)
{
    const auto add = [&](std::uint32_t width, std::uint32_t height) {
        formats.push_back(CaptureFormat{static_cast<int>(width), static_cast<int>(height), fourcc,
                                        frameRates(fd, pixelFormat, width, height)});
    };
    for (std::uint32_t index = 0; index < kMaximumEnumerations; ++index) {
        v4l2_frmsizeenum size{};
        size.index = index;
        size.pixel_format = pixelFormat;
        if (ioctlRetrying(fd, VIDIOC_ENUM_FRAMESIZES, &size) < 0)
            break;
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            add(size.discrete.width, size.discrete.height);
            continue;
        }
        // A stepwise size range adds its largest size and then, if it differs, its smallest size;
        // for example 4096x2160 and then 160x120.
        add(size.stepwise.max_width, size.stepwise.max_height);
        if (size.stepwise.min_width != size.stepwise.max_width || size.stepwise.min_height != size.stepwise.max_height)
            add(size.stepwise.min_width, size.stepwise.min_height);
        break;
    }
}

}  // namespace

// The first character sits in the lowest byte, so bytes 'Y','U','Y','V' give "YUYV"; trimmed()
// removes padding spaces from shorter codes.
QString fourccText(std::uint32_t fourcc)
{
    std::array<char, 4> text{};
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>((fourcc >> (8 * i)) & 0xFFU);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())).trimmed();
}

QByteArray libavInputFormatName(const QString& fourcc)
{
    // YU12 and YV12 differ only in plane order but both are given as yuv420p; MJPG and JPEG both
    // map to mjpeg.
    static constexpr std::pair<const char*, const char*> kNames[] = {
        {"YUYV", "yuyv422"}, {"UYVY", "uyvy422"}, {"YVYU", "yvyu422"}, {"NV12", "nv12"},
        {"YU12", "yuv420p"}, {"YV12", "yuv420p"}, {"RGB3", "rgb24"},   {"BGR3", "bgr24"},
        {"GREY", "gray"},    {"MJPG", "mjpeg"},   {"JPEG", "mjpeg"},   {"H264", "h264"},
    };
    for (const auto& [code, name] : kNames) {
        if (fourcc == QLatin1String(code))
            return QByteArray(name);
    }
    // Unknown codes give an empty name, and inputOptions then leaves out input_format.
    return {};
}

V4L2NodeProbe probeV4L2Node(const QString& path)
{
    V4L2NodeProbe probe;
    const QByteArray nativePath = path.toLocal8Bit();
    // O_NONBLOCK keeps the open from waiting on the device, and O_CLOEXEC keeps the descriptor out
    // of child processes.
    const NodeFd fd(::open(nativePath.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        probe.error = errno;
        // Only EACCES and EPERM count as denied; scan counts these refusals when deciding the
        // permission.
        probe.outcome = (probe.error == EACCES || probe.error == EPERM) ? V4L2NodeProbe::Outcome::denied
                                                                          : V4L2NodeProbe::Outcome::failed;
        return probe;
    }
    v4l2_capability capability{};
    // On a failed query the outcome keeps its initial value and only the error is set.
    if (ioctlRetrying(fd.get(), VIDIOC_QUERYCAP, &capability) < 0) {
        probe.error = errno;
        return probe;
    }
    // When the driver sets V4L2_CAP_DEVICE_CAPS, device_caps describes this node; otherwise the
    // caps of the whole device are used.
    const std::uint32_t caps =
        (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? capability.device_caps : capability.capabilities;
    probe.card = fixedText(capability.card, sizeof capability.card);
    probe.driver = fixedText(capability.driver, sizeof capability.driver);
    probe.busInfo = fixedText(capability.bus_info, sizeof capability.bus_info);
    // A capture node must offer both video capture and streaming I/O.
    if ((caps & V4L2_CAP_VIDEO_CAPTURE) == 0 || (caps & V4L2_CAP_STREAMING) == 0) {
        probe.outcome = V4L2NodeProbe::Outcome::notCapture;
        return probe;
    }
    probe.outcome = V4L2NodeProbe::Outcome::capture;
    // Formats are listed until the ioctl fails or the cap is reached; each format then adds its
    // sizes to probe.formats.
    for (std::uint32_t index = 0; index < kMaximumEnumerations; ++index) {
        v4l2_fmtdesc description{};
        description.index = index;
        description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (ioctlRetrying(fd.get(), VIDIOC_ENUM_FMT, &description) < 0)
            break;
        addSizes(fd.get(), description.pixelformat, fourccText(description.pixelformat), probe.formats);
    }
    return probe;
}

}  // namespace tv::devices
