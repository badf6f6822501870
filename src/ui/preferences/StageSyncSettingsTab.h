#pragma once
// The stage-sync settings tab: this machine's redundancy role, the peer,
// the port (applied while typed, only when it reads and differs, so an
// equal port never restarts the link), the shared secret (masked; never
// shown or logged; applied when its editing ends -- Return, focus leaving
// the field, or the tab closing -- so no part of it reaches the keyring and
// the link does not restart at each keystroke), the automatic takeover or
// fencing, and the link state as the engine publishes it. Main thread only.

#include "ui/preferences/SettingsTabKit.h"

#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace tv::control {
class StageSyncEngine;
}

namespace tv::ui {

class StageSyncSettingsTab final : public SettingsTab {
    Q_OBJECT

public:
    StageSyncSettingsTab(const PanelServices& services, control::StageSyncEngine& engine, QWidget* parent = nullptr);
    ~StageSyncSettingsTab() override;

protected:
    void refresh() override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void portEdited(const QString& text);
    // Hands a typed secret to the engine, once, when it differs.
    void commitSecret();

    Guarded<control::StageSyncEngine> engine_;
    QComboBox* rolePicker_ = nullptr;
    QLabel* standaloneNotice_ = nullptr;
    QWidget* linked_ = nullptr;
    QLineEdit* peerField_ = nullptr;
    NumberTextField* portField_ = nullptr;
    QCheckBox* takeoverToggle_ = nullptr;
    QCheckBox* fencingToggle_ = nullptr;
    QLineEdit* secretField_ = nullptr;
    QLabel* statusDot_ = nullptr;
    QLabel* statusText_ = nullptr;
    QLabel* heartbeat_ = nullptr;
    QLabel* epochBadge_ = nullptr;
    QPushButton* takeoverButton_ = nullptr;
    quint16 seenPort_ = 0;
    bool secretTyped_ = false;  // typed and not yet handed to the engine
};

}  // namespace tv::ui
