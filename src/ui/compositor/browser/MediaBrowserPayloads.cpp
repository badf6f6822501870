/*
 * Builds the text payloads and playlist items that the media browser hands on for generator
 * patterns, cameras, screen-share servers, NDI sources, router tracks and a dummy capture. It also
 * adds such an item to the stage compositor as one named edit. Payloads are colon-separated, so
 * the camera and screen-share fields pass through encodePayloadField, and decodePayloadField
 * reverses it. Live sources loop and get the live-source duration, while generators get the
 * browser layer length and a rendered pattern thumbnail.
 */
#include "ui/compositor/browser/MediaBrowserPayloads.h"

#include "compositor/StageCompositorViewModel.h"
#include "media/GeneratorPatternRenderer.h"

#include <memory>

namespace tv::ui {

using compositor::StageCompositorViewModel;
using model::MediaType;
using namespace Qt::StringLiterals;

QString encodePayloadField(const QString& field)
{
    QString text = field;
    // Percent signs are escaped before colons, so the '%' that "%3A" brings in is not escaped
    // again: "a:b%" becomes "a%3Ab%25".
    text.replace(u'%', u"%25"_s);
    text.replace(u':', u"%3A"_s);
    return text;
}

QString decodePayloadField(const QString& field)
{
    // A field without '%' holds no escape and comes back as it is.
    if (!field.contains(u'%'))
        return field;
    QString text;
    text.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // Near the end, mid yields fewer than three characters, so no escape matches and the
        // character is copied. Matching ignores case: "%3a" gives ':', but "%41" stays as it is.
        const QStringView rest = QStringView(field).mid(i, 3);
        if (rest.compare(u"%25", Qt::CaseInsensitive) == 0) {
            text += u'%';
            // Skips the escape's two other characters; the loop's ++i moves past the last one.
            i += 2;
        } else if (rest.compare(u"%3A", Qt::CaseInsensitive) == 0) {
            text += u':';
            i += 2;
        } else {
            text += field[i];
        }
    }
    return text;
}

QString generatorPayload(model::GeneratorPatternType pattern)
{
    return u"generator:"_s + model::toString(pattern);
}

QString cameraPayload(const QString& deviceID, const QString& deviceName)
{
    return u"capture:camera:"_s + encodePayloadField(deviceID) + u':' + encodePayloadField(deviceName);
}

QString pipeWirePayload(const QString& serverName, const QString& appName)
{
    return u"capture:syphon:"_s + encodePayloadField(serverName) + u':' + encodePayloadField(appName);
}

QString ndiPayload(const QString& sourceName)
{
    return u"capture:ndi:"_s + sourceName;
}

QString routerPayload(const QUuid& trackID)
{
    return u"capture:router:"_s + trackID.toString(QUuid::WithoutBraces).toUpper();
}

QString dummyPayload()
{
    return u"capture:dummy"_s;
}

namespace {

QUrl browserSourceURL(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    // Text that fails a strict parse falls back to a local "/dev/null" URL, so the item always has
    // a URL.
    return url.isValid() ? url : QUrl::fromLocalFile(u"/dev/null"_s);
}

model::PlaylistItem browserLiveSource(const QString& address, const QString& name, MediaType kind)
{
    model::PlaylistItem item(browserSourceURL(address), name, kind);
    item.duration = StageCompositorViewModel::kLiveSourceDuration;
    item.outPoint = StageCompositorViewModel::kLiveSourceDuration;
    item.isLooping = true;
    return item;
}

}  // namespace

model::PlaylistItem generatorSource(model::GeneratorPatternType pattern)
{
    model::PlaylistItem item(browserSourceURL(u"generator://"_s + model::toString(pattern)), model::displayName(pattern),
                             MediaType::generator);
    item.generatorType = pattern;
    item.duration = StageCompositorViewModel::kBrowserLayerLength;
    item.outPoint = StageCompositorViewModel::kBrowserLayerLength;
    item.thumbnail = std::make_shared<const QImage>(media::GeneratorPatternRenderer::thumbnail(
        pattern, std::nullopt, StageCompositorViewModel::kPatternThumbnailWidth,
        StageCompositorViewModel::kPatternThumbnailHeight));
    return item;
}

model::PlaylistItem captureDeviceSource(const QString& deviceID, const QString& deviceName)
{
    model::PlaylistItem item = browserLiveSource(u"capture://"_s + deviceID, deviceName, MediaType::captureDevice);
    item.captureDeviceID = deviceID;
    return item;
}

model::PlaylistItem pipeWireSource(const QString& serverName, const QString& appName)
{
    // An app "Cam" with server "Main" is named "Cam - Main"; an empty app name leaves the server
    // name alone.
    const QString name = appName.isEmpty() ? serverName : appName + u" - "_s + serverName;
    model::PlaylistItem item = browserLiveSource(u"syphon://"_s + serverName, name, MediaType::syphonInput);
    item.syphonServerName = serverName;
    return item;
}

model::PlaylistItem ndiSource(const QString& sourceName)
{
    model::PlaylistItem item = browserLiveSource(u"ndi://"_s + sourceName, sourceName, MediaType::ndiInput);
    item.liveSourceName = sourceName;
    return item;
}

}  // namespace tv::ui

namespace tv::ui {

std::optional<QUuid> addBrowserSource(compositor::StageCompositorViewModel& model, model::PlaylistItem source,
                                      const QString& actionName)
{
    // An item with an empty cue is given the model's next cue number before the edit runs.
    if (source.cueID.isEmpty())
        source.cueID = model.nextCueNumber();
    // Every kind other than a generator counts as live and goes to addLiveSourceLayer.
    const bool live = source.mediaType != model::MediaType::generator;
    const std::optional<QUuid> id =
        model.performEditReturning<std::optional<QUuid>>(actionName, std::nullopt, [&]() -> std::optional<QUuid> {
            return live ? model.addLiveSourceLayer(source) : model.addLayerFromBrowser(source);
        });
    // The rendered frame images are refreshed only when a layer id came back.
    if (id)
        model.refreshRenderedFrameImages();
    return id;
}

}  // namespace tv::ui
