#pragma once
// What a crash report holds and where it goes, as the welcome sheet and the
// preferences tell the operator beside the opt-in.

namespace tv::ui {

inline constexpr const char* kCrashReportPrivacyNote =
    "Crash reports include your computer model, Linux version, app version, and the app's recent error messages, "
    "which can include names of NDI sources and connected devices. They stay on this computer and are never sent "
    "anywhere, and never include your media.";

}  // namespace tv::ui
