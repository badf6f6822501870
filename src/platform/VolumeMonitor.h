#pragma once
// Tells when volumes are mounted, unmounted or renamed (on Linux a renamed
// volume is remounted under its new name). Watches the kernel's mount table
// (/proc/self/mountinfo), which signals a change through poll(POLLPRI), and
// compares the mounted volumes before and after, so an unrelated wake-up
// announces nothing.
//
// A QObject of the thread that made it (the main thread for shared());
// volumesChanged() is emitted there.

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QSocketNotifier;

namespace tv::platform {

class VolumeMonitor final : public QObject {
    Q_OBJECT

public:
    static constexpr char kMountTablePath[] = "/proc/self/mountinfo";

    // Watches `mountTablePath` (a file in the format of mountinfo).
    explicit VolumeMonitor(QString mountTablePath = QString::fromLatin1(kMountTablePath),
                           QObject* parent = nullptr);
    ~VolumeMonitor() override;

    // The process-wide monitor, made on first use. Main thread only.
    [[nodiscard]] static VolumeMonitor& shared();

    // False when the mount table could not be opened; then nothing is ever
    // announced. errorString() says why.
    [[nodiscard]] bool isWatching() const { return notifier_ != nullptr; }
    [[nodiscard]] const QString& errorString() const { return errorString_; }

    // The mounted volumes of a mountinfo text, one "source on mount point
    // (type)" line each, in table order. Malformed lines are skipped.
    [[nodiscard]] static QStringList volumesFromMountInfo(const QByteArray& mountInfo);

Q_SIGNALS:
    // One or more volumes were mounted, unmounted or renamed.
    void volumesChanged();

private:
    void mountTableSignalled();
    [[nodiscard]] QStringList readVolumes();

    QString path_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;  // child of this object
    QStringList volumes_;
    QString errorString_;
};

}  // namespace tv::platform
