// The process's first use of the frame bus (which makes the GPU device, and
// with it a call to the GUI thread) made by a worker while the application
// object goes, with the GUI thread waiting for that worker as it waits for
// Qt's pool: the bus must come without a device, not wait for a GUI thread
// that waits for it. Prints the device's state and exits 0; a hang is the
// fault. Needs an X display (on "offscreen" no device is ever asked for).
//   tv_gpu_exit_probe

#include "media/FrameBus.h"

#include <QGuiApplication>

#include <cstdio>
#include <thread>

namespace {

// Registered before the application object exists, so that it runs last of
// the routines the application object runs while it goes.
void useTheFrameBusFirstFromAWorker()
{
    bool hasDevice = false;
    std::thread worker([&hasDevice] { hasDevice = tv::media::FrameBus::shared().device() != nullptr; });
    worker.join();
    std::printf("frame bus made while the application goes: %s\n", hasDevice ? "with a device" : "without a device");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    qAddPostRoutine(&useTheFrameBusFirstFromAWorker);
    QGuiApplication app(argc, argv);
    std::printf("application made on %s\n", qPrintable(QGuiApplication::platformName()));
    std::fflush(stdout);
    return 0;
}
