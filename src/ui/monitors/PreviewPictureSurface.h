#pragma once
// PreviewPictureSurface: the preview player's video inside the main window
// without OpenGL on the GUI thread. It is registered with the player as a
// sample-buffer display layer; each frame is fitted to the widget by the
// cue's gravity and custom scale (with a BgraScaler, on that thread alone) and
// given the cue's brightness, contrast and saturation on the thread that
// enqueues it, swapped into a locked slot and announced by one coalesced
// update(); the paint only blits. The last frame is kept and fitted again,
// off the GUI thread, when the widget's size or the look changes: a paused
// player hands over no other.
//
// Threads: the widget API on the GUI thread; the layer's enqueue on any.

#include <QImage>
#include <QWidget>

#include <memory>

namespace tv::media {
class BgraScaler;
class MediaEnginePlayer;
}

namespace tv::ui {

class PreviewPictureSurface final : public QWidget {
    Q_OBJECT

public:
    struct Look {
        QString gravity = QStringLiteral("fit");  // lower case; "custom" draws as fit, scaled
        double scaleX = 1;
        double scaleY = 1;
        double brightness = 0;
        double contrast = 1;
        double saturation = 1;
        friend bool operator==(const Look&, const Look&) = default;
    };

    explicit PreviewPictureSurface(QWidget* parent = nullptr);
    ~PreviewPictureSurface() override;

    // The player whose frames are shown; null shows black.
    void setPlayer(std::shared_ptr<media::MediaEnginePlayer> player);
    void setLook(const Look& look);
    [[nodiscard]] qint64 framesPresented() const;

    // One frame (8-bit BGRA or half-float RGBA) fitted into a `target`-sized
    // picture with `look`: what the layer does off the GUI thread.
    [[nodiscard]] static QImage render(const QImage& frame, QSize target, const Look& look);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Layer;

    [[nodiscard]] static QImage render(media::BgraScaler& scaler, const QImage& frame, QSize target, const Look& look);

    std::shared_ptr<Layer> layer_;
    std::shared_ptr<media::MediaEnginePlayer> player_;
};

}  // namespace tv::ui
