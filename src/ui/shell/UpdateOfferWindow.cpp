/*
 * Builds an information box for an update-check outcome that blocks no other window. When an
 * update exists, the box names the new and running versions and picks a page to offer; otherwise
 * it says the running version is the newest. With a page, "More Info..." opens it through the
 * given workspace and "Later" dismisses the box. Without a page, there is a single OK button.
 */
#include "ui/shell/UpdateOfferWindow.h"

#include "platform/Workspace.h"

#include <QMessageBox>
#include <QPushButton>

namespace tv::ui {

QMessageBox* showUpdateOffer(const app::AppUpdater::Outcome& outcome, const std::optional<QUrl>& website,
                             platform::Workspace& workspace, QWidget* parent)
{
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setWindowTitle(QStringLiteral("Software Update"));
    box->setIcon(QMessageBox::Information);
    std::optional<QUrl> page;
    if (outcome.update) {
        box->setText(QStringLiteral("Tessaro Vanta %1 is available.").arg(outcome.update->shortVersion));
        box->setInformativeText(
            QStringLiteral("You have version %1. The release page tells what changed and where to get it.")
                .arg(outcome.runningVersion));
        // The release's own page is preferred and the web site is the fallback. With neither, no
        // page is set and the box offers only OK.
        page = outcome.update->infoURL ? outcome.update->infoURL : website;
    } else {
        box->setText(QStringLiteral("You're up to date."));
        box->setInformativeText(
            QStringLiteral("Tessaro Vanta %1 is the newest version available.").arg(outcome.runningVersion));
    }
    if (page) {
        QPushButton* more = box->addButton(QStringLiteral("More Info..."), QMessageBox::AcceptRole);
        // The box is the connection's context, so the connection ends when the box deletes itself.
        // The URL is copied into the lambda, while the workspace is held by reference.
        QObject::connect(more, &QPushButton::clicked, box, [&workspace, url = *page] { (void)workspace.openUrl(url); });
        box->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
    } else {
        box->addButton(QMessageBox::Ok);
    }
    box->show();
    return box;
}

}  // namespace tv::ui
