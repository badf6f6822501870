/*
 * Doubles each "&" so a menu draws it instead of marking a mnemonic.
 */
#include "ui/common/MenuText.h"

namespace tv::ui {

QString menuText(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
    return escaped;
}

}  // namespace tv::ui
