#include "ui/outputsettings/RefreshGate.h"

#include <QWidget>

namespace tv::ui {

RefreshGate::RefreshGate(QWidget* owner, std::function<void()> refresh)
    : owner_(owner), refresh_(std::move(refresh)), soon_(owner, [this] { arrived(); })
{
}

void RefreshGate::request() { soon_.request(); }

void RefreshGate::arrived()
{
    // A hidden card (no output selected, a closed group) draws nothing: it
    // catches up once when shown.
    if (!owner_->isVisible()) {
        stale_ = true;
        return;
    }
    run();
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
