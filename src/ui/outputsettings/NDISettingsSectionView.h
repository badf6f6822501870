#pragma once
// NDISettingsSectionView: the NDI output's state (idle, streaming or
// recovering) and, while it is on, its stream name (written at every
// keystroke, as the sender takes it) and frame size choice. Routing an
// output to NDI in the patch bay is what switches it on. Keeps no state.
// Main thread only.

#include <QPointer>
#include <QWidget>

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;

namespace tv::devices {
class NDIOutputManager;
}

namespace tv::ui {

struct NdiResolutionItem {
    const char* shown;
    const char* stored;
};
// In menu order.
[[nodiscard]] const std::array<NdiResolutionItem, 9>& ndiResolutionItems();

class NDISettingsSectionView final : public QWidget {
    Q_OBJECT

public:
    static inline const QString kIdle = QStringLiteral("IDLE \u2014 NO OUTPUT ROUTED");
    static inline const QString kRecovering = QStringLiteral("AUTO-RECOVERING");
    static inline const QString kStreaming = QStringLiteral("LIVE STREAMING");

    explicit NDISettingsSectionView(devices::NDIOutputManager& ndi, QWidget* parent = nullptr);

    void refresh();

    [[nodiscard]] QLabel* badge() const { return badge_; }
    [[nodiscard]] QLabel* hint() const { return hint_; }
    [[nodiscard]] QWidget* settingsRows() const { return rows_; }
    [[nodiscard]] QLineEdit* nameField() const { return name_; }
    [[nodiscard]] QComboBox* resolutionMenu() const { return resolution_; }

private:
    QPointer<devices::NDIOutputManager> ndi_;
    bool refreshPending_ = false;
    QLabel* badge_ = nullptr;
    QLabel* hint_ = nullptr;
    QWidget* rows_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* resolution_ = nullptr;
};

}  // namespace tv::ui
