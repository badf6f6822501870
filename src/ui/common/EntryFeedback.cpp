/*
 * Marks a refused line edit with a dynamic property, a red outline and the expectation as tooltip,
 * keeping the earlier tooltip in another property so that clearing can restore it.
 */
#include "ui/common/EntryFeedback.h"

#include <QLineEdit>
#include <QVariant>

namespace tv::ui {
namespace {
constexpr const char* kRefusedProperty = "refusedEntry";
}

void markRefusedEntry(QLineEdit* field, const QString& expectation)
{
    // A second mark returns early, so it can't save the expectation as the plain tooltip.
    if (isRefusedEntry(field))
        return;
    field->setProperty(kRefusedProperty, true);
    field->setProperty("plainToolTip", field->toolTip());
    field->setToolTip(expectation);
    field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid rgb(255,59,48); border-radius: 3px; }"));
}

void clearRefusedEntry(QLineEdit* field)
{
    if (!isRefusedEntry(field))
        return;
    field->setProperty(kRefusedProperty, false);
    field->setToolTip(field->property("plainToolTip").toString());
    field->setStyleSheet(QString());
}

bool isRefusedEntry(const QLineEdit* field) { return field->property(kRefusedProperty).toBool(); }

}  // namespace tv::ui
