#pragma once
// The watch-folder settings tab: the master switch, adding and scanning
// folders, and one card per folder with its ingest settings, live status
// and counter. Every edit takes the manager's current configuration of the
// card's folder, changes the one field and hands it back, so an ingest
// recorded since the card was drawn (its counter, its date) is never rolled
// back; a folder removed meanwhile takes no edit. Main thread only.

#include "ui/preferences/SettingsTabKit.h"

#include <QHash>
#include <QPointer>
#include <QUuid>

#include <functional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace tv::model {
struct WatchfolderConfig;
}
namespace tv::watchfolders {
class WatchfolderManager;
}

namespace tv::ui {

class WatchfolderCard;

class WatchfolderSettingsTab final : public SettingsTab {
    Q_OBJECT

public:
    WatchfolderSettingsTab(const PanelServices& services, watchfolders::WatchfolderManager& manager,
                           QWidget* parent = nullptr);

    void chooseFolder();
    // Changes one field of the folder `id` as the manager holds it now.
    void editFolder(const QUuid& id, const std::function<void(model::WatchfolderConfig&)>& change);
    void reveal(const QString& path);
    [[nodiscard]] WatchfolderCard* card(const QUuid& id) const { return cards_.value(id); }
    [[nodiscard]] watchfolders::WatchfolderManager* manager() const { return manager_; }
    [[nodiscard]] QPushButton* scanAllButton() const { return scanAll_; }

protected:
    void refresh() override;

private:
    Guarded<watchfolders::WatchfolderManager> manager_;
    QCheckBox* masterToggle_ = nullptr;
    QPushButton* scanAll_ = nullptr;
    QProgressBar* scanning_ = nullptr;
    QLabel* activity_ = nullptr;
    QWidget* emptyState_ = nullptr;
    QVBoxLayout* cardColumn_ = nullptr;
    QHash<QUuid, WatchfolderCard*> cards_;
    QList<QUuid> order_;
    int cardsTheme_ = 0;
};

}  // namespace tv::ui
