/*
 * Checks that mount-table text becomes one "device on mount point (type)" line per valid entry,
 * and that a table path which cannot be opened leaves the monitor idle with an errno-based
 * message. It also checks that a real tmpfs mount and its unmount each raise volumesChanged. That
 * last test is skipped when the process may not mount.
 */
#include "platform/VolumeMonitor.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/mount.h>

using tv::platform::VolumeMonitor;

TEST(VolumeMonitor, ReadsVolumesFromMountInfo)
{
    // The optional fields before " - " vary in number, so the type and source are found after that
    // separator. The escape "\040" in the mount point must come out as a space, and both the
    // garbage line and the empty line produce no entry.
    const QByteArray table =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "36 22 8:17 / /media/show\\040drive rw,nosuid shared:20 master:3 - exfat /dev/sdb1 rw\n"
        "garbage line\n"
        "37 22 0:5 / /proc rw - proc proc rw\n"
        "\n";
    EXPECT_EQ(VolumeMonitor::volumesFromMountInfo(table),
              (QStringList{QStringLiteral("/dev/sda1 on / (ext4)"),
                           QStringLiteral("/dev/sdb1 on /media/show drive (exfat)"),
                           QStringLiteral("proc on /proc (proc)")}));
}

TEST(VolumeMonitor, MissingMountTableIsReported)
{
    VolumeMonitor monitor(QStringLiteral("/nonexistent/mountinfo"));
    EXPECT_FALSE(monitor.isWatching());
    EXPECT_EQ(monitor.errorString(), QStringLiteral("cannot open /nonexistent/mountinfo: No such file or directory"));
}

TEST(VolumeMonitor, AnnouncesMountAndUnmount)
{
    VolumeMonitor monitor;
    ASSERT_TRUE(monitor.isWatching()) << monitor.errorString().toStdString();
    tv::test::TempFolder folder;
    const QByteArray target = QFile::encodeName(folder.path());
    // Without mount privileges this skips rather than fails, so unprivileged runs stay green.
    if (::mount("tv-volume-test", target.constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "mounting needs privileges this run lacks: " << std::strerror(errno);
    // The spy is attached only after mount returns, so this relies on the change being reported
    // later, once events are processed, and not during the mount call itself.
    QSignalSpy spy(&monitor, &VolumeMonitor::volumesChanged);
    EXPECT_TRUE(tv::test::waitUntil([&] { return spy.count() >= 1; })) << "mount not announced";
    // Mounting may raise several signals, so the unmount must add at least one beyond this count.
    const int afterMount = spy.count();
    ASSERT_EQ(::umount(target.constData()), 0);
    EXPECT_TRUE(tv::test::waitUntil([&] { return spy.count() > afterMount; })) << "unmount not announced";
}
