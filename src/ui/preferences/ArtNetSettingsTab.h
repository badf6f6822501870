#pragma once
// The Art-Net settings tab: the receiver's switch, universe, interface and
// status, and the DMX channel mappings with learn. The universe is stored
// as typed when its text is committed (Return or leaving the field) and
// reads as a whole number; one that Art-Net cannot carry is stored too, and
// a line under the field says that nothing will arrive on it. The mappings
// belong to the external-control manager, which stores each change. Main
// thread only.

#include "ui/preferences/SettingsTabKit.h"

#include <QPointer>
#include <QUuid>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace tv::control {
class ArtNetInput;
class ExternalControlManager;
}  // namespace tv::control

namespace tv::ui {

class ArtNetSettingsTab final : public SettingsTab {
    Q_OBJECT

public:
    ArtNetSettingsTab(const PanelServices& services, control::ExternalControlManager& manager,
                      control::ArtNetInput& artNet, QWidget* parent = nullptr);

    void addMapping();
    void commitUniverse();
    // Removes the mappings of these ids (the list's delete action).
    void deleteMappings(const QList<QUuid>& ids);

    [[nodiscard]] NumberTextField* channelField() const { return channelField_; }
    [[nodiscard]] QPushButton* addButton() const { return addButton_; }

protected:
    void refresh() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followLearned();
    void refillInterfaces();

    Guarded<control::ExternalControlManager> manager_;
    control::ArtNetInput* artNet_;
    QCheckBox* enableToggle_ = nullptr;
    NumberTextField* universeField_ = nullptr;
    QComboBox* interfacePicker_ = nullptr;
    QLabel* statusLine_ = nullptr;
    QLabel* universeLine_ = nullptr;
    QLabel* universeNote_ = nullptr;  // why a universe outside Art-Net's range receives nothing
    QPushButton* learnButton_ = nullptr;
    QLabel* waiting_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    NumberTextField* channelField_ = nullptr;
    QComboBox* actionPicker_ = nullptr;
    QLineEdit* cueField_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QListWidget* list_ = nullptr;
    QList<QUuid> listed_;
    std::optional<int> seenChannel_;
};

}  // namespace tv::ui
