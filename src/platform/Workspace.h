#pragma once
// Hands URLs to the desktop: web pages and HTML files to the default
// browser, "mailto" URLs to the default mail client. On Linux this goes
// through QDesktopServices (xdg-open, or the desktop portal inside a
// sandbox); whether the program that opens the URL then succeeds is not
// known, only whether the desktop took it. Main thread only.

class QUrl;

namespace tv::platform {

class Workspace {
public:
    virtual ~Workspace() = default;

    // True when the desktop took the URL.
    [[nodiscard]] virtual bool openUrl(const QUrl& url) = 0;

    // The desktop's workspace; lives for the whole process.
    [[nodiscard]] static Workspace& system();
};

}  // namespace tv::platform
