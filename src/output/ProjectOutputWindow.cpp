#include "output/ProjectOutputWindow.h"

#include <QEvent>
#include <QResizeEvent>

namespace tv::output {

ProjectOutputWindow::ProjectOutputWindow(Options options, QScreen* screen, bool fullScreen)
    : DisplayOutputWindow(std::move(options), screen), fullScreen_(fullScreen)
{
    Qt::WindowFlags flags = Qt::Window | Qt::WindowDoesNotAcceptFocus;
    if (fullScreen)
        flags |= Qt::FramelessWindowHint;
    else
        flags |= Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint;
    setFlags(flags);
    setLevel(ProjectOutputLayout::windowLevel(fullScreen, false));
}

void ProjectOutputWindow::setLevel(ProjectOutputLayout::WindowLevel level)
{
    level_ = level;
    setFlag(Qt::WindowStaysOnTopHint, level != ProjectOutputLayout::WindowLevel::normal);
    setProperty(kLevelProperty, static_cast<int>(level));
}

void ProjectOutputWindow::setColorSpace(ProjectOutputLayout::ColorSpace space)
{
    colorSpace_ = space;
    setProperty(kColorSpaceProperty, ProjectOutputLayout::toString(space));
    requestUpdate();
}

bool ProjectOutputWindow::event(QEvent* event)
{
    if (event->type() == QEvent::Close && closing_) {
        // The handler may drop its hold on the window: call it on a copy.
        const ClosingHandler handler = closing_;
        handler(*this);
    }
    return DisplayOutputWindow::event(event);
}

void ProjectOutputWindow::resizeEvent(QResizeEvent* event)
{
    DisplayOutputWindow::resizeEvent(event);
    if (fullScreen_)
        return;
    const QMargins margins = frameMargins();
    const QSizeF chrome(margins.left() + margins.right(), margins.top() + margins.bottom());
    const QSizeF frame = ProjectOutputLayout::constrainedPreviewFrameSize(QSizeF(size()) + chrome, chrome);
    const QSize content = (frame - chrome).toSize();
    if (content != size()) {
        // On X11 a mapped window takes the new size at once, and the
        // server's confirmation may then bring no resize event of its own:
        // report the corrected size here. Otherwise the resize event that
        // follows (which the rule leaves alone) reports it.
        resize(content);
        if (size() == content && resized_)
            resized_(*this);
        return;
    }
    if (resized_)
        resized_(*this);
}

}  // namespace tv::output
