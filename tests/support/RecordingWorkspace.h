#pragma once
// A workspace that records the URLs it is asked to open and answers as told.

#include "platform/Workspace.h"

#include <QList>
#include <QUrl>

namespace tv::test {

class RecordingWorkspace final : public platform::Workspace {
public:
    bool openUrl(const QUrl& url) override
    {
        opened << url;
        return accepts;
    }
    QList<QUrl> opened;
    bool accepts = true;
};

}  // namespace tv::test
