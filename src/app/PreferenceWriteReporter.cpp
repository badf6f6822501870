/*
 * Keeps the set of keys whose last write failed. A success clears the key; the first failure adds
 * it and logs one warning; repeated failures stay silent.
 */
#include "app/PreferenceWriteReporter.h"

#include "diagnostics/ErrorManager.h"

namespace tv::app {

void PreferenceWriteReporter::note(const QString& key, const model::Result<void>& written)
{
    if (written) {
        failedKeys_.remove(key);
        return;
    }
    if (failedKeys_.contains(key))
        return;
    failedKeys_.insert(key);
    // Falls back to the shared error manager when none was given.
    auto& errors = errors_ ? *errors_ : diagnostics::ErrorManager::shared();
    errors.log(diagnostics::ErrorSeverity::warning, diagnostics::KnownErrorCategory::general,
               QString::fromLatin1(kTitle),
               QStringLiteral("The preference \"%1\" could not be stored: %2").arg(key, written.error()));
}

}  // namespace tv::app
