#pragma once
// The Live Capture tab of the media browser: cameras and capture cards,
// PipeWire video sources, NDI sources on the network, and a router per
// track plus a dummy layer. Each row adds a looping 30-second layer at the
// playhead or drags its payload. The camera and PipeWire lists follow their
// discovery objects; the NDI list is scanned on a worker thread when the
// tab opens and on "Refresh": the newest refresh wins and clears the
// spinner, and one ending after the tab is gone changes nothing.
// Main thread only.

#include "ui/common/CoalescedRefresh.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QThreadPool;
class QVBoxLayout;

namespace tv::compositor {
class StageCompositorViewModel;
}
namespace tv::devices {
class SyphonServerDiscovery;
class VideoCaptureDeviceDiscovery;
}  // namespace tv::devices

namespace tv::ui {

struct BrowserLooks;
class BrowserTheming;
class CompositorViewState;

class CompositorLiveCaptureBrowserView final : public QWidget {
    Q_OBJECT

public:
    struct Options {
        devices::VideoCaptureDeviceDiscovery* cameras = nullptr;  // none: no camera rows
        devices::SyphonServerDiscovery* pipeWire = nullptr;       // none: the shared discovery
        // Blocking; runs on `workers`. None: a fresh NDI manager's sources
        // within 1200 ms.
        std::function<QStringList()> scanNDI;
        QThreadPool* workers = nullptr;  // none: QThreadPool::globalInstance()
    };

    static constexpr int kNDIScanTimeoutMs = 1200;

    // The live inputs of the editor that `view` belongs to.
    CompositorLiveCaptureBrowserView(CompositorViewState& view, Options options, QWidget* parent = nullptr);
    ~CompositorLiveCaptureBrowserView() override;

    // Asks for camera access, then lists the cameras, the PipeWire
    // sources and the NDI streams anew, whatever the answer.
    void refreshAllSources();
    [[nodiscard]] const QStringList& ndiSources() const { return ndiSources_; }
    [[nodiscard]] bool isScanningNDI() const { return isScanningNDI_; }

private:
    void refreshAfterAccess();
    // Rebuilds the rows when what they show changed; an NDI scan starting
    // or ending over the same sources only turns the section's spinner.
    void rebuild();
    [[nodiscard]] QString contentKey() const;
    void showNDIScanning();
    QLabel* addSection(QVBoxLayout* column, const BrowserLooks& looks, const QString& title, const QColor& accent,
                       const QString& count, bool spinning);
    QLabel* addEmptyState(QVBoxLayout* column, const BrowserLooks& looks, const QString& text);

    compositor::StageCompositorViewModel& model_;
    Options options_;
    BrowserTheming* theming_ = nullptr;
    QStringList ndiSources_;
    bool isScanningNDI_ = false;
    quint64 ndiGeneration_ = 0;
    QWidget* list_ = nullptr;
    QLabel* footerCount_ = nullptr;
    CoalescedRefresh rebuildSoon_{this, [this] { rebuild(); }};
    QString builtKey_;
    QLabel* ndiBadge_ = nullptr;
    QLabel* ndiEmpty_ = nullptr;
};

}  // namespace tv::ui
