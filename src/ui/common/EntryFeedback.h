#pragma once
// How a typed entry that writes nothing is shown: a red outline and a
// tooltip saying what the field expects, until the entry reads again or the
// field loses focus (when the stored value comes back). Main thread only.

#include <QString>

class QLineEdit;

namespace tv::ui {

void markRefusedEntry(QLineEdit* field, const QString& expectation);
void clearRefusedEntry(QLineEdit* field);
[[nodiscard]] bool isRefusedEntry(const QLineEdit* field);

}  // namespace tv::ui
