#pragma once
// How serious a diagnostic entry is. The text form is fixed: it is written
// into every log line and used wherever a severity is compared as text.

#include <QString>
#include <QStringView>

#include <optional>

namespace tv::diagnostics {

enum class ErrorSeverity { error, warning, info };

[[nodiscard]] QString toString(ErrorSeverity severity);
// "ERROR", "WARNING" or "INFO"; any other text is no severity.
[[nodiscard]] std::optional<ErrorSeverity> errorSeverityFromString(QStringView text);

}  // namespace tv::diagnostics
