#pragma once
// The caption of a menu entry as it is written. Menus (and button captions)
// take a single "&" as the mark of a keyboard mnemonic: it is not drawn and
// the letter after it is underlined. A text that is data (a project's or a
// cue's name, an undo step's title) or a fixed title that holds "&" passes
// through menuText, which shows every "&" as written. Pure, any thread.

#include <QString>

namespace tv::ui {

[[nodiscard]] QString menuText(const QString& text);

}  // namespace tv::ui
