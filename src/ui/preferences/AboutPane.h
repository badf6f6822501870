#pragma once
// The About pane: the program's icon, name, version line and tagline; the
// manual, the update check, the support mail and the acknowledgements;
// and the note that updates are held while a show is active. It writes
// nothing but the window's category. Main thread only.

#include "ui/preferences/PreferencesPane.h"

class QLabel;
class QPushButton;

namespace tv::ui {

class AboutPane final : public PreferencesPane {
    Q_OBJECT

public:
    static constexpr const char* kTagline = "Professional Live Video & Audio Playout Engine for Linux";
    static constexpr const char* kEngineLine = "Tessaro Vanta uses FFmpeg decoding and OpenGL hardware acceleration.";
    static constexpr const char* kLicenceLine = "Free software under the GNU GPL version 3 or later, with no warranty.";
    static constexpr const char* kNDITrademark = "NDI\u00AE is a registered trademark of Vizrt NDI AB.";

    explicit AboutPane(PreferencesViewModel& model, QWidget* parent = nullptr);

    [[nodiscard]] QLabel* nameLabel() const { return name_; }
    [[nodiscard]] QLabel* versionLabel() const { return version_; }
    [[nodiscard]] QLabel* warningLabel() const { return warning_; }
    [[nodiscard]] QPushButton* updateButton() const { return update_; }
    [[nodiscard]] QPushButton* acknowledgementsButton() const { return acknowledgements_; }

protected:
    void refresh() override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* button(Symbol symbol, const QString& title);

    QLabel* name_ = nullptr;
    QLabel* version_ = nullptr;
    QLabel* warning_ = nullptr;
    QPushButton* update_ = nullptr;
    QPushButton* acknowledgements_ = nullptr;
};

}  // namespace tv::ui
