/*
 * Supplies the process-wide probe of real files. Only a regular local file is read: duration and
 * picture size come from the media library's probe, sound envelopes from the shared waveform
 * loader by waiting on its result, and thumbnails from a still decoded with QImageReader.
 * standard() hands out one instance, built on first use.
 */
#include "compositor/LayerMediaProbe.h"

#include "audio/AudioWaveformLoader.h"
#include "media/MediaInfo.h"

#include <QFileInfo>
#include <QImageReader>

namespace tv::compositor {

namespace {

constexpr int kEnvelopeValuesPerSecond = 20;

// A FIFO or a device would block the reader or never end.
bool isRegularLocalFile(const QUrl& url)
{
    return url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile();
}

class FileMediaProbe final : public LayerMediaProbe {
public:
    LoadedMediaInfo mediaInfo(const QUrl& url, bool wantEnvelopes) override
    {
        LoadedMediaInfo info;
        // Not a regular local file: the default LoadedMediaInfo comes back with every field left
        // empty.
        if (!isRegularLocalFile(url))
            return info;
        const media::MediaInfo probed = media::probeMediaInfo(url.toLocalFile());
        info.duration = probed.seconds;
        info.size = probed.videoSize;
        if (wantEnvelopes) {
            // The loader works on the global pool; this runs on the model's
            // own workers, so the wait cannot starve it.
            auto envelopes = audio::AudioWaveformLoader::shared().envelopes(url, kEnvelopeValuesPerSecond).result();
            info.envelopeLeft = std::move(envelopes.left);
            info.envelopeRight = std::move(envelopes.right);
        }
        return info;
    }

    std::optional<QSize> pictureSize(const QUrl& url, bool isStill) override
    {
        if (!isRegularLocalFile(url))
            return std::nullopt;
        if (isStill)
            return media::probeStillImageSize(url.toLocalFile());
        // A non-still takes the displayed size that the full media probe reports.
        return media::probeMediaInfo(url.toLocalFile()).videoSize;
    }

    QImage thumbnail(const QUrl& url, QSize size) override
    {
        if (!isRegularLocalFile(url) || size.isEmpty())
            return {};
        QImageReader reader(url.toLocalFile());
        const QImage image = reader.read();
        if (image.isNull())
            return {};
        // Scales to exactly `size` whatever the picture's proportions, then converts to
        // premultiplied ARGB32. An empty target size was refused above.
        return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
};

}  // namespace

LayerMediaProbe& LayerMediaProbe::standard()
{
    // A function-local static is built once, on the first call, with thread-safe initialisation,
    // and every caller shares it.
    static FileMediaProbe probe;
    return probe;
}

}  // namespace tv::compositor
