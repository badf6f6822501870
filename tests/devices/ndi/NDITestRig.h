#pragma once
// What the NDI output tests share: a fake runtime, an error manager of
// their own, a manual clock for the heartbeat and reconnection delays, and
// the runtime's function table loaded from the fake on first use (once,
// as the process's shared table is). Main thread.

#include "FakeNDIRuntimeLibrary.h"
#include "devices/ndi/NDILibrary.h"
#include "devices/ndi/NDISender.h"
#include "support/IsolatedErrorManager.h"
#include "support/ManualStepScheduler.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace tv::test {

class NDITestRig {
public:
    explicit NDITestRig(FakeNDIVariant variant = FakeNDIVariant::full, bool runtimeInstalled = true)
        : fake(variant), runtimeInstalled_(runtimeInstalled)
    {
    }

    // Loads the table on its first call only.
    [[nodiscard]] devices::NDISender::LibraryProvider provider()
    {
        return [this]() -> const devices::NDILibrary& {
            if (!library) {
                ++loads;
                library = std::make_unique<devices::NDILibrary>(
                    runtimeInstalled_ ? QStringList{fake.path()} : QStringList{QStringLiteral("/nonexistent/libndi.so")},
                    &errors.manager());
            }
            return *library;
        };
    }

    [[nodiscard]] devices::NDISender::Options senderOptions()
    {
        devices::NDISender::Options options;
        options.library = provider();
        options.scheduler = &scheduler;
        options.errors = &errors.manager();
        return options;
    }

    // Oldest first (the history keeps the newest first).
    [[nodiscard]] QStringList titles() const
    {
        QStringList list;
        for (const auto& entry : errors.history())
            list.prepend(entry.title);
        return list;
    }

    FakeNDIRuntimeLibrary fake;
    IsolatedErrorManager errors;
    ManualStepScheduler scheduler;
    std::unique_ptr<devices::NDILibrary> library;
    int loads = 0;

private:
    bool runtimeInstalled_;
};

}  // namespace tv::test
