#pragma once
// A modal confirmation: a warning alert with the title as its main text,
// the message as its informative text, and two buttons, the confirm button
// and then "Cancel". The application shows a message box; tests script the
// answers. Main thread only; runs a modal loop.

#include <QString>

namespace tv::playout {

class AlertPresenter {
public:
    static constexpr const char* kCancelButton = "Cancel";

    virtual ~AlertPresenter() = default;

    // True when the operator pressed the confirm button.
    [[nodiscard]] virtual bool confirm(const QString& title, const QString& message, const QString& confirmButton) = 0;
};

}  // namespace tv::playout
