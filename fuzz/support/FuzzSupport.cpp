/*
 * Backs the fuzz targets' shared setup: a single QCoreApplication created on the first call with
 * the harness variable set and Qt messages dropped unless logs are kept, a scratch folder created
 * lazily and kept for the whole process, and InputReader, which consumes a fuzz input from the
 * front. The wider reads are built from byte(), so a short input gives zero high bytes rather than
 * failing.
 */
#include "support/FuzzSupport.h"

#include "diagnostics/ErrorManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tv::fuzz {

namespace {

QTemporaryDir& scratchFolder()
{
    // Built once, on the first call; QTemporaryDir replaces the XXXXXX with a unique suffix. A
    // folder that could not be made aborts the run, so no input is ever written somewhere else.
    static QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("tv-fuzz-XXXXXX")));
    if (!folder.isValid()) {
        std::fprintf(stderr, "fuzz: cannot make a scratch folder: %s\n", qPrintable(folder.errorString()));
        std::abort();
    }
    return folder;
}

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

bool keepsLogs() { return qEnvironmentVariable("TV_FUZZ_LOG") == QLatin1String("1"); }

void initialiseApplication()
{
    // A second call returns here, so it neither builds a second application nor changes the
    // message handler.
    if (QCoreApplication::instance() != nullptr)
        return;
    ::setenv("TV_TEST_HARNESS", "1", 1);
    if (!keepsLogs())
        qInstallMessageHandler(dropMessage);
    // argc and argv must outlive the application object.
    static int argc = 1;
    static char name[] = "tv-fuzz";
    static char* argv[] = {name, nullptr};
    // Held in a static so the application lives until static destruction, after every fuzz input
    // has run.
    static std::unique_ptr<QCoreApplication> application = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaro"));
    QCoreApplication::setApplicationName(QStringLiteral("Tessaro Vanta Fuzz"));
    (void)scratchFolder();
}

void drainMainThread()
{
    // With no arguments, deleteLater requests are not delivered, so the second call asks for
    // DeferredDelete explicitly.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    diagnostics::ErrorManager::shared().clearHistory();
}

QString writeScratchFile(std::span<const std::uint8_t> bytes, QStringView name)
{
    const QString path = scratchFolder().filePath(name.toString());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()))
               != static_cast<qint64>(bytes.size())) {
        std::fprintf(stderr, "fuzz: cannot write %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
        std::abort();
    }
    return path;
}

std::uint8_t InputReader::byte()
{
    const auto field = take(1);
    return field.empty() ? 0 : field[0];
}

std::uint16_t InputReader::uint16()
{
    const std::uint8_t low = byte();
    const std::uint8_t high = byte();
    // Little-endian: the bytes 0x34 then 0x12 give 0x1234, and a lone 0x34 at the end of the input
    // gives 0x0034.
    return static_cast<std::uint16_t>(low | (high << 8));
}

std::uint32_t InputReader::uint32()
{
    const std::uint32_t low = uint16();
    const std::uint32_t high = uint16();
    // Two little-endian halves; high is already 32 bits wide, so the shift by 16 keeps all of its
    // bits.
    return low | (high << 16);
}

std::span<const std::uint8_t> InputReader::take(std::size_t count)
{
    // Clamped to what is left: with 3 bytes left, take(5) returns 3 bytes, and every later call
    // returns an empty span.
    const std::size_t n = count < bytes_.size() ? count : bytes_.size();
    const auto field = bytes_.first(n);
    bytes_ = bytes_.subspan(n);
    return field;
}

}  // namespace tv::fuzz
