#pragma once
// The lower-case file extensions (without the dot) that each file-backed cue
// kind accepts. Callers lower-case a file's extension before looking it up.
// Built once on first use; any thread.

#include <QSet>
#include <QString>

namespace tv::model {

class SupportedMediaFormats {
public:
    [[nodiscard]] static const QSet<QString>& videoExtensions();
    [[nodiscard]] static const QSet<QString>& audioExtensions();
    [[nodiscard]] static const QSet<QString>& imageExtensions();
    // The still-image set without "gif" and "svg": formats a frame decoder reads.
    [[nodiscard]] static const QSet<QString>& imageSequenceExtensions();
};

}  // namespace tv::model
