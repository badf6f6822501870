/*
 * Supplies the process-wide Workspace, which passes each URL to QDesktopServices and reports
 * whether the desktop took it.
 */
#include "platform/Workspace.h"

#include <QDesktopServices>
#include <QUrl>

namespace tv::platform {

namespace {

class DesktopWorkspace final : public Workspace {
public:
    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

}  // namespace

Workspace& Workspace::system()
{
    // Built on the first call and kept until the process exits.
    static DesktopWorkspace workspace;
    return workspace;
}

}  // namespace tv::platform
