#pragma once
// Opens one of the fake NDI runtimes (tests/devices/ndi_runtime) the way the
// code under test will, and gives the test its script and record, reset to
// the start. The runtime stays open while this object lives. Main thread.

#include "FakeNDIRuntime.h"
#include "platform/DynamicLibrary.h"
#include "support/ProgramFolder.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace tv::test {

enum class FakeNDIVariant { full, withoutSendVideo, requiredOnly, withoutVersion };

[[nodiscard]] inline QString fakeNDIPath(FakeNDIVariant variant)
{
    const char* name = "full";
    switch (variant) {
    case FakeNDIVariant::full: name = "full"; break;
    case FakeNDIVariant::withoutSendVideo: name = "without_send_video"; break;
    case FakeNDIVariant::requiredOnly: name = "required_only"; break;
    case FakeNDIVariant::withoutVersion: name = "without_version"; break;
    }
    return QString::fromStdString(tv::test::besideProgram(TV_FAKE_NDI_DIR_FROM_PROGRAM "/libfakendi_%1.so"))
        .arg(QLatin1String(name));
}

class FakeNDIRuntimeLibrary {
public:
    explicit FakeNDIRuntimeLibrary(FakeNDIVariant variant = FakeNDIVariant::full) : path_(fakeNDIPath(variant))
    {
        std::optional<platform::DynamicLibrary> opened = platform::DynamicLibrary::open(path_);
        if (!opened)
            throw std::runtime_error("the fake NDI runtime did not open");
        library_ = std::move(*opened);
        state_ = library_.function<FakeNDIStateFn>(kFakeNDIStateSymbol)();
        state_->reset();
    }

    [[nodiscard]] const QString& path() const { return path_; }
    [[nodiscard]] FakeNDIRuntimeState& state() { return *state_; }

private:
    QString path_;
    platform::DynamicLibrary library_;
    FakeNDIRuntimeState* state_ = nullptr;
};

}  // namespace tv::test
