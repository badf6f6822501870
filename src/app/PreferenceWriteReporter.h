#pragma once
// Reports a preference that could not be stored in the user defaults: one
// warning per key until a write of that key succeeds again, so that a full
// disk under a dragged slider gives one entry, not sixty a second. Main
// thread only.

#include "model/Result.h"

#include <QSet>
#include <QString>

namespace tv::diagnostics {
class ErrorManager;
}

namespace tv::app {

class PreferenceWriteReporter {
public:
    static constexpr const char* kTitle = "Preferences Not Saved";

    // `errors` (not owned) none: ErrorManager::shared().
    explicit PreferenceWriteReporter(diagnostics::ErrorManager* errors) : errors_(errors) {}

    void note(const QString& key, const model::Result<void>& written);

private:
    diagnostics::ErrorManager* errors_;
    QSet<QString> failedKeys_;
};

}  // namespace tv::app
