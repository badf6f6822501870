#pragma once
// The floating card of the error manager's active banner: the severity
// mark, title, category tag and message, the quick fix, "View Log" and
// dismiss. Hidden while there is no banner; the owner places it at the top
// of the work area. Main thread only.

#include <QWidget>

class QLabel;
class QPushButton;

namespace tv::diagnostics {
class ErrorManager;
}

namespace tv::ui {

class QuickFixButton;

class ErrorBannerView final : public QWidget {
    Q_OBJECT

public:
    explicit ErrorBannerView(diagnostics::ErrorManager& errors, QWidget* parent = nullptr);

    static constexpr int kOuterHorizontalPadding = 24;
    static constexpr int kOuterTopPadding = 8;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    diagnostics::ErrorManager& errors_;
    QLabel* title_ = nullptr;
    QLabel* tag_ = nullptr;
    QLabel* message_ = nullptr;
    QuickFixButton* quickFix_ = nullptr;
    QPushButton* viewLog_ = nullptr;
    QPushButton* dismiss_ = nullptr;
};

}  // namespace tv::ui
