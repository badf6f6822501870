#include "ui/preferences/PreferencesWindow.h"

#include "app/SettingsManager.h"
#include "ui/common/ThemeColors.h"
#include "ui/preferences/ControlSettingsPanes.h"

#include <QPainter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tv::ui {

PreferencesWindow::PreferencesWindow(const PanelServices& services, QWidget* parent)
    : QWidget(parent, Qt::Window), services_(services)
{
    setWindowTitle(QString::fromLatin1(kTitle));
    setWindowModality(Qt::NonModal);
    resize(720, 520);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    panes_ = new QTabWidget(this);
    panes_->setDocumentMode(true);
    panes_->setVisible(false);
    column->addWidget(panes_);
    auto applyTheme = [this] {
        setPalette(themePalette(services_.settings->appTheme(), services_.settings->themeBrightness()));
        update();
    };
    connect(services_.settings, &app::SettingsManager::appThemeChanged, this, applyTheme);
    connect(services_.settings, &app::SettingsManager::themeBrightnessChanged, this, applyTheme);
    applyTheme();
    addControlSettingsPanes(*this, services_);
}

void PreferencesWindow::addPane(const QString& title, QWidget* pane)
{
    panes_->addTab(pane, title);
    panes_->setVisible(true);
}

int PreferencesWindow::paneCount() const { return panes_->count(); }

void PreferencesWindow::present()
{
    show();
    raise();
    activateWindow();
}

void PreferencesWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), toQColor(model::backgroundColor(services_.settings->appTheme(),
                                                             services_.settings->themeBrightness())));
}

}  // namespace tv::ui
