#pragma once
// CrashReportingPreference: the user's opt-in to crash and usage reporting,
// kept as the Boolean user default "crashReportingEnabled" (absent means
// off), and its effect on the crash report sink: switching it off stops
// collection and deletes every unsent report.
//
// Any thread (the store and the sink lock internally). Holds non-owning
// references: the store and the sink must outlive it.

#include "model/Result.h"

namespace tv::platform {

class CrashReportSink;
class UserDefaults;

class CrashReportingPreference {
public:
    // On UserDefaults::standard() and CrashReportSink::shared().
    CrashReportingPreference();
    CrashReportingPreference(UserDefaults& defaults, CrashReportSink& sink);

    // The stored opt-in; false when absent or stored as another kind.
    [[nodiscard]] bool isEnabled() const;
    // Stores the opt-in and applies it to the sink. The sink follows the
    // new value even when the store cannot write its file; that failure is
    // returned.
    model::Result<void> setEnabled(bool enabled);
    // At launch: applies the stored opt-in to the sink the same way.
    void applyStoredSetting();

    static constexpr const char* kDefaultsKey = "crashReportingEnabled";

private:
    void apply(bool enabled);

    UserDefaults& defaults_;
    CrashReportSink& sink_;
};

}  // namespace tv::platform
