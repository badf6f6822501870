#include "ui/outputsettings/RefreshGate.h"

#include <QMetaObject>
#include <QWidget>

namespace tv::ui {

RefreshGate::RefreshGate(QWidget* owner, std::function<void()> refresh) : owner_(owner), refresh_(std::move(refresh))
{
}

void RefreshGate::request()
{
    if (pending_)
        return;
    pending_ = true;
    QMetaObject::invokeMethod(
        owner_,
        [this] {
            pending_ = false;
            // A hidden card (no output selected, a closed group) draws
            // nothing: it catches up once when shown.
            if (!owner_->isVisible()) {
                stale_ = true;
                return;
            }
            run();
        },
        Qt::QueuedConnection);
}

void RefreshGate::shown()
{
    if (stale_)
        run();
}

void RefreshGate::run()
{
    stale_ = false;
    refresh_();
}

}  // namespace tv::ui
