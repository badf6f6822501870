#pragma once
// NDISettingsSectionView: the NDI output's state (idle, streaming or
// recovering) and, while it is on, its stream name and frame size choice,
// with the width and height of "Custom NDI Resolution...". The name is
// written when its editing ends (Return or leaving the field): each name
// written restarts the sender, and receivers would see a short-lived
// source per keystroke. A custom side is written the same way; the NDI
// output takes the stored size the next time the canvas is laid out.
// Routing an output to NDI in the patch bay is what switches it on. Keeps
// no state. Main thread only.

#include "ui/common/CoalescedRefresh.h"

#include <QPointer>
#include <QString>
#include <QStringView>
#include <QWidget>

#include <array>
#include <optional>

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
// A custom width or height as typed: a whole number that fits an int, no
// blanks; none otherwise.
[[nodiscard]] std::optional<int> readCustomNDISide(QStringView text);
// What the custom size row says under the fields: empty when the NDI output
// sends the stored size as it is, else the size it sends instead and why.
[[nodiscard]] QString customNDISizeNote(int width, int height);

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
    // Shown while the preset is "Custom".
    [[nodiscard]] QWidget* customSizeRow() const { return customRow_; }
    [[nodiscard]] QLineEdit* customWidthField() const { return customWidth_; }
    [[nodiscard]] QLineEdit* customHeightField() const { return customHeight_; }
    [[nodiscard]] QLabel* customSizeNote() const { return customNote_; }

private:
    void commitName();
    void commitSide(QLineEdit* field, bool width);
    void showSide(QLineEdit* field, int value);

    QPointer<devices::NDIOutputManager> ndi_;
    CoalescedRefresh refreshSoon_{this, [this] { refresh(); }};
    QLabel* badge_ = nullptr;
    QLabel* hint_ = nullptr;
    QWidget* rows_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* resolution_ = nullptr;
    QWidget* customRow_ = nullptr;
    QLineEdit* customWidth_ = nullptr;
    QLineEdit* customHeight_ = nullptr;
    QLabel* customNote_ = nullptr;
};

}  // namespace tv::ui
