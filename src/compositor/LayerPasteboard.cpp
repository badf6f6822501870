/*
 * Codes copied layers as compact JSON: a root object holding a format version and an array of
 * entries, each a source track id plus the layer's own JSON. writeEntries encodes first and calls
 * putData only on success, so a failed encode leaves the carrier untouched. readEntries tells "no
 * layer data" (nullopt) apart from data that fails to decode. Both directions refuse more than
 * kMaximumBytes. SystemLayerPasteboard binds the two hooks to the application's QClipboard and
 * passes only other programs' changes to the change handler.
 */
#include "compositor/LayerPasteboard.h"

#include "model/JsonCoding.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

namespace tv::compositor {

namespace {

using namespace Qt::Literals::StringLiterals;

constexpr QStringView kVersionKey = u"version";
constexpr QStringView kEntriesKey = u"entries";
constexpr QStringView kSourceTrackKey = u"sourceTrackID";
constexpr QStringView kLayerKey = u"layer";

// Decodes one entry. A failure names the key that failed (sourceTrackID or layer), and the caller
// wraps it in the array index and "entries".
model::Result<LayerClipboardEntry> decodeEntry(const QJsonValue& value)
{
    if (!value.isObject())
        return model::json::typeMismatch("object", value);
    const QJsonObject object = value.toObject();
    model::Result<QUuid> track = model::json::Coding<QUuid>::decode(object.value(kSourceTrackKey));
    if (!track)
        return track.failure().under(kSourceTrackKey);
    model::Result<model::Layer> layer = model::Layer::fromJson(object.value(kLayerKey));
    if (!layer)
        return layer.failure().under(kLayerKey);
    return LayerClipboardEntry{*track, *std::move(layer)};
}

}  // namespace

QString LayerPasteboard::mimeType() { return u"application/x-tessarovanta-layers"_s; }

model::Result<QByteArray> LayerPasteboard::encode(const std::vector<LayerClipboardEntry>& entries)
{
    QJsonArray coded;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        model::Result<QJsonValue> layer = entries[index].layer.toJson();
        if (!layer)
            return layer.failure().under(kLayerKey).underIndex(static_cast<qsizetype>(index));
        coded.append(QJsonObject{{kSourceTrackKey.toString(), model::json::uuidText(entries[index].sourceTrackID)},
                                 {kLayerKey.toString(), *layer}});
    }
    const QJsonObject root{{kVersionKey.toString(), kFormatVersion}, {kEntriesKey.toString(), coded}};
    QByteArray data = QJsonDocument(root).toJson(QJsonDocument::Compact);
    // The size is known only once the JSON exists, so the check comes after coding; when it fails,
    // nothing reaches the clipboard.
    if (data.size() > kMaximumBytes)
        return model::fail(u"the copied layers are larger than 64 MiB"_s);
    return data;
}

model::Result<std::vector<LayerClipboardEntry>> LayerPasteboard::decode(const QByteArray& data)
{
    // Checked before parsing, so an oversized payload never reaches the JSON parser.
    if (data.size() > kMaximumBytes)
        return model::fail(u"the copied layers are larger than 64 MiB"_s);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        return model::fail(u"the copied layers are not valid JSON: "_s + error.errorString());
    if (!document.isObject())
        return model::fail(u"the copied layers are not a JSON object"_s);
    const QJsonObject root = document.object();
    // The version must be an integer in [0, INT32_MAX]. A missing or non-integer value fails here,
    // before it is compared with kFormatVersion.
    model::Result<qint64> version = model::json::decodeInteger(root.value(kVersionKey), 0, INT32_MAX);
    if (!version)
        return version.failure().under(kVersionKey);
    if (*version != kFormatVersion)
        return model::fail(u"the copied layers come in version %1, this program reads version %2"_s.arg(*version).arg(
            kFormatVersion));
    const QJsonValue coded = root.value(kEntriesKey);
    if (!coded.isArray())
        return model::json::typeMismatch("array", coded).under(kEntriesKey);
    std::vector<LayerClipboardEntry> entries;
    const QJsonArray array = coded.toArray();
    entries.reserve(static_cast<std::size_t>(array.size()));
    for (qsizetype index = 0; index < array.size(); ++index) {
        model::Result<LayerClipboardEntry> entry = decodeEntry(array.at(index));
        if (!entry)
            return entry.failure().underIndex(index).under(kEntriesKey);
        entries.push_back(*std::move(entry));
    }
    return entries;
}

LayerPasteboard::~LayerPasteboard() = default;

model::Result<void> LayerPasteboard::writeEntries(const std::vector<LayerClipboardEntry>& entries)
{
    model::Result<QByteArray> data = encode(entries);
    if (!data)
        return data.failure();
    // Reached only after a successful encode.
    putData(*data);
    return {};
}

std::optional<model::Result<std::vector<LayerClipboardEntry>>> LayerPasteboard::readEntries() const
{
    const std::optional<QByteArray> data = layerData();
    // nullopt means the clipboard holds nothing of this type. It is not a failure.
    if (!data)
        return std::nullopt;
    return decode(*data);
}

void LayerPasteboard::announceForeignChange() const
{
    if (changeHandler_)
        changeHandler_();
}

SystemLayerPasteboard::SystemLayerPasteboard() : clipboard_(QGuiApplication::clipboard())
{
    // The lambda captures this, so the destructor disconnects it; the clipboard lives on after
    // this object.
    changed_ = QObject::connect(clipboard_, &QClipboard::dataChanged, clipboard_, [this] {
        // Our own copy comes back as a change too; only another program's counts.
        if (!clipboard_->ownsClipboard())
            announceForeignChange();
    });
}

SystemLayerPasteboard::~SystemLayerPasteboard() { QObject::disconnect(changed_); }

void SystemLayerPasteboard::putData(const QByteArray& data)
{
    auto* mime = new QMimeData;  // owned by the clipboard from here
    mime->setData(mimeType(), data);
    clipboard_->setMimeData(mime);
}

std::optional<QByteArray> SystemLayerPasteboard::layerData() const
{
    const QMimeData* mime = clipboard_->mimeData();
    // Other clipboard content, or none at all, reads as "no layers".
    if (mime == nullptr || !mime->hasFormat(mimeType()))
        return std::nullopt;
    return mime->data(mimeType());
}

}  // namespace tv::compositor
