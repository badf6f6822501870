#pragma once
// What the fuzz targets share: a Qt application object with the event loop
// pumped by hand, a private scratch folder for inputs that the product reads
// from files, and a small reader that splits a fuzz input into fields.
// The targets run on one thread (libFuzzer's), which is the main thread.

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <span>

namespace tv::fuzz {

// Makes the QCoreApplication (once) with the test-harness flag set, so that
// user defaults and crash-report spools are temporary and nothing of the
// user's is read or written. Qt log lines are dropped unless TV_FUZZ_LOG=1
// (the product logs every refused file). Call from LLVMFuzzerInitialize.
void initialiseApplication();

// True when TV_FUZZ_LOG=1: keep the product's and the libraries' log lines.
[[nodiscard]] bool keepsLogs();

// Runs what the product queued for the main thread (error reports, releases
// of decoders) and forgets the error history so memory stays flat from one
// input to the next.
void drainMainThread();

// Writes `bytes` to `name` inside a scratch folder of this process (removed
// at exit) and returns its path. Aborts when the file cannot be written:
// a target that cannot stage its input must not report success.
[[nodiscard]] QString writeScratchFile(std::span<const std::uint8_t> bytes, QStringView name);

// Hands out the fields of a fuzz input from the front; past the end every
// field reads as zero and every span as empty.
class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

    [[nodiscard]] std::uint8_t byte();
    [[nodiscard]] std::uint16_t uint16();
    [[nodiscard]] std::uint32_t uint32();
    // Up to `count` bytes.
    [[nodiscard]] std::span<const std::uint8_t> take(std::size_t count);
    [[nodiscard]] std::span<const std::uint8_t> rest() { return take(bytes_.size()); }
    [[nodiscard]] std::size_t remaining() const { return bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace tv::fuzz
