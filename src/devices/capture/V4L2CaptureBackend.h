#pragma once
// The capture backend on Linux: video-capture V4L2 nodes under /dev, each
// probed for its formats; captured through libavdevice's "video4linux2"
// input. A device's identifier is its name under /dev/v4l/by-id, else its
// bus info and card name; its model is the driver's name. Hot-plug: a watch
// on /dev rescans the nodes and signals what came and went. Permission is
// "authorised" unless nodes exist and every one refuses with EACCES or EPERM
// (Linux asks nobody).
//
// Opening a node can block (a card busy in its driver, a slow USB hub), so
// refreshes (listDevices) and hot-plug rescans probe on the backend's probe
// thread and publish on the main thread; the permission is the last
// probe's. Only construction and the direct devices() probe on the caller's
// thread.
//
// Main thread: the object, its signals and every call but the sessions'.
// The application owns one; it must outlive the inputs and discoveries that
// use it and end before the application object (it watches a folder).

#include "devices/capture/CaptureBackend.h"
#include "devices/capture/V4L2NodeProbe.h"

#include <QFileSystemWatcher>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QThreadPool;

namespace tv::devices {

class V4L2CaptureBackend final : public CaptureBackend {
    Q_OBJECT

public:
    struct Options {
        QString deviceFolder = QStringLiteral("/dev");
        QString byIdFolder = QStringLiteral("/dev/v4l/by-id");
        bool watchForChanges = true;
        // Reads a node; probeV4L2Node when empty. Tests stand in for the
        // kernel's answers with it.
        std::function<V4L2NodeProbe(const QString& path)> probe;
        // Where refreshes and rescans probe; none: the backend's own thread.
        QThreadPool* probeThread = nullptr;
    };

    explicit V4L2CaptureBackend(Options options, QObject* parent = nullptr);
    ~V4L2CaptureBackend() override;

    [[nodiscard]] std::vector<CaptureDevice> devices() override;
    void listDevices(std::function<void(std::vector<CaptureDevice>, CaptureAuthorization)> done) override;
    [[nodiscard]] std::vector<CaptureDevice> knownDevices() override;
    [[nodiscard]] std::optional<CaptureDevice> defaultDevice() override;
    [[nodiscard]] CaptureAuthorization authorizationStatus() override;
    void requestAccess(std::function<void(bool granted)> answer) override;
    [[nodiscard]] model::Result<std::shared_ptr<CaptureSession>> openSession(
        const QString& deviceID, const CaptureSessionSettings& settings, platform::SerialQueue& videoDataQueue,
        CaptureSessionEvents events) override;

    // Probes the nodes again on the probe thread and, back on the main
    // thread, signals the devices that came and went.
    void rescan();

    // The libavdevice options for a capture at `settings`: "video_size",
    // "framerate" and "input_format" where the settings name them.
    [[nodiscard]] static std::vector<std::pair<QByteArray, QByteArray>> inputOptions(
        const CaptureSessionSettings& settings);

private:
    struct Node {
        QString path;  // "/dev/video0"
        CaptureDevice device;
    };
    struct Scan {
        std::vector<Node> nodes;
        int deniedNodes = 0;
    };

    using Listed = std::function<void(std::vector<CaptureDevice>, CaptureAuthorization)>;

    [[nodiscard]] static Scan scan(const Options& options);
    void startProbe();
    void publish(Scan found);
    [[nodiscard]] std::vector<CaptureDevice> knownCopy() const;

    Options options_;
    std::unique_ptr<QThreadPool> ownProbeThread_;
    bool probing_ = false;
    bool probeAgain_ = false;
    std::vector<Listed> answering_;  // wait for the probe that runs
    std::vector<Listed> next_;       // asked while it ran: wait for the next
    CaptureAuthorization status_ = CaptureAuthorization::authorized;
    std::vector<Node> known_;      // the last scan's capture nodes
    std::vector<Node> announced_;  // the nodes the signals have told of so far
    QFileSystemWatcher watcher_;
};

}  // namespace tv::devices
