#pragma once
// The help actions: opening the user manual (installed beside the program,
// else found near it, else the product web site), composing a support mail
// that carries the application and system versions, and the version and
// build this is. Used by the Help menu, the welcome sheet and the
// preferences' about pane. Main thread only.

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace tv::platform {
class Workspace;
}

namespace tv::app {

class HelpManager {
public:
    static constexpr const char* kManualFileName = "USER_MANUAL.html";
    static constexpr const char* kProductFolderName = "Tessaro Vanta";
    static constexpr const char* kSupportSubject = "Tessaro Vanta Support";
    static constexpr const char* kInquirySubject = "Tessaro Vanta Inquiry";
    static constexpr const char* kNoWebsiteText = "No web site is configured in this build.";
    static constexpr const char* kNoSupportAddressText = "No support address is configured in this build.";

    struct Options {
        platform::Workspace* workspace = nullptr;  // none: platform::Workspace::system()
        // Where the installed manual lies (<prefix>/share/tessaro-vanta);
        // empty: beside the program, ../share/tessaro-vanta.
        QString installedFolder;
        QString programFolder;  // empty: QCoreApplication::applicationDirPath()
        QString currentFolder;  // empty: the process's working directory
        // Build configuration; empty means not configured.
        QString websiteURL;
        QString supportAddress;
        QString version;  // empty: "1.0"
        QString build;    // empty: "1"
        // "OS: " line's text; empty: the running system's name and kernel.
        QString systemDescription;
        // Tells the operator that something is not configured; none: nothing shown.
        std::function<void(const QString& message)> notice;
    };

    // The build's own configuration (BuildInfo.h) and the running system.
    HelpManager();
    explicit HelpManager(Options options);

    [[nodiscard]] const Options& options() const { return options_; }
    [[nodiscard]] QString appVersion() const;
    [[nodiscard]] QString buildNumber() const;
    [[nodiscard]] std::optional<QUrl> productWebsiteURL() const;

    // The first manual that exists: installed, beside the program, one
    // folder above it, in the working directory, in its "Tessaro Vanta".
    [[nodiscard]] std::optional<QUrl> userManualURL() const;
    // True when the manual or, failing that, the web site was opened.
    bool openUserManual() const;
    // Opens the web site; without one, the notice says so.
    bool openWebsite() const;

    [[nodiscard]] std::optional<QUrl> supportMailURL(const QString& subject) const;
    void contactSupport(const QString& subject) const;

    // "OS: " + the system's pretty name + ", Linux " + the kernel version.
    [[nodiscard]] static QString runningSystemDescription();

private:
    [[nodiscard]] platform::Workspace& workspace() const;

    Options options_;
};

}  // namespace tv::app
