#pragma once
// The preview monitor's pictures of cues without moving video:
// AsyncImageView reads an image file once, off the main thread, and then
// draws it with ImageGravityView's rule; AudioPlaceholderView is the dark
// panel of an audio cue with its swinging waveform symbol, "Audio Only
// Playout" and the cue's name. Main thread only (the read runs on the
// global thread pool and answers through a QPointer).

#include <QImage>
#include <QUrl>
#include <QWidget>

class QProgressBar;
class QVariantAnimation;

namespace tv::ui {

// Draws `image` into `area` for "stretch", "fill" or fit.
void drawImageWithGravity(QPainter& painter, const QImage& image, const QRectF& area, const QString& gravity);

class ImageGravityView final : public QWidget {
    Q_OBJECT

public:
    ImageGravityView(QImage image, QString gravity, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    QString gravity_;
};

class AsyncImageView final : public QWidget {
    Q_OBJECT

public:
    // An image larger than this many pixels a side is read scaled down to it.
    static constexpr int kMaximumSide = 8192;

    AsyncImageView(QUrl url, QString gravity, QWidget* parent = nullptr);
    [[nodiscard]] bool hasImage() const { return !image_.isNull(); }
    [[nodiscard]] const QUrl& url() const { return url_; }

Q_SIGNALS:
    void imageLoaded();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QUrl url_;
    QString gravity_;
    QImage image_;
    bool loadStarted_ = false;
    QProgressBar* indicator_ = nullptr;
};

class AudioPlaceholderView final : public QWidget {
    Q_OBJECT

public:
    explicit AudioPlaceholderView(QString name, QWidget* parent = nullptr);
    [[nodiscard]] const QString& name() const { return name_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    QVariantAnimation* swing_ = nullptr;  // 0 small and dim ... 1 large and bright
};

}  // namespace tv::ui
