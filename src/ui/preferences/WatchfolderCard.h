#pragma once
// One folder of the watch-folder settings tab: its switch, name, status
// badge, path, scan and remove buttons, ingest action, group name, colour
// tag, options, copy stabilisation and footer. It shows what it is given
// and writes through its tab by the folder's id. Main thread only.

#include "model/WatchfolderConfig.h"
#include "model/WatchfolderStatus.h"

#include <QFrame>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace tv::ui {

class WatchfolderSettingsTab;

class WatchfolderCard final : public QFrame {
    Q_OBJECT

public:
    WatchfolderCard(WatchfolderSettingsTab& tab, const QUuid& id);

    void display(const model::WatchfolderConfig& config, const model::WatchfolderStatus& status, bool masterEnabled);

    QCheckBox* enabled = nullptr;
    QLabel* name = nullptr;
    QLabel* badge = nullptr;
    QLabel* path = nullptr;
    QPushButton* revealButton = nullptr;
    QPushButton* scanButton = nullptr;
    QPushButton* removeButton = nullptr;
    QComboBox* action = nullptr;
    QWidget* groupColumn = nullptr;
    QLineEdit* groupName = nullptr;
    QComboBox* colorTag = nullptr;
    QCheckBox* recursive = nullptr;
    QCheckBox* relink = nullptr;
    QLabel* stabilization = nullptr;
    QSlider* slider = nullptr;
    QLabel* activity = nullptr;
    QLabel* imported = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elidePath();

    WatchfolderSettingsTab& tab_;
    QUuid id_;
    QString fullPath_;
    QString style_;
};

}  // namespace tv::ui
