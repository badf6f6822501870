#pragma once
// The stage compositor's copied layers on the system clipboard, so that
// layers copied in one running program can be pasted in another: JSON
// (version, then per entry the source track's id and the layer's document
// coding) under the type "application/x-tessarovanta-layers". Other
// clipboard content is none of its business. Data above 64 MiB, of another
// version, or that does not decode is refused with the reason, for one
// warning; nothing is pasted from it.
//
// Main thread only (the clipboard is the GUI's).

#include "compositor/LayerClipboardEntry.h"
#include "model/Result.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QClipboard;

namespace tv::compositor {

class LayerPasteboard {
public:
    static constexpr qsizetype kMaximumBytes = qsizetype(64) * 1024 * 1024;
    static constexpr int kFormatVersion = 1;
    [[nodiscard]] static QString mimeType();

    // The coding, on its own for tests and for other carriers.
    [[nodiscard]] static model::Result<QByteArray> encode(const std::vector<LayerClipboardEntry>& entries);
    [[nodiscard]] static model::Result<std::vector<LayerClipboardEntry>> decode(const QByteArray& data);

    virtual ~LayerPasteboard();

    // Replaces the clipboard's content with the entries. Fails, leaving the
    // clipboard as it was, when an entry cannot be coded.
    model::Result<void> writeEntries(const std::vector<LayerClipboardEntry>& entries);
    // None while the clipboard holds no layers; else the entries, or why
    // they cannot be read.
    [[nodiscard]] std::optional<model::Result<std::vector<LayerClipboardEntry>>> readEntries() const;

    // Runs when content put there by another program arrives on the
    // clipboard (not after writeEntries).
    void setChangeHandler(std::function<void()> handler) { changeHandler_ = std::move(handler); }

protected:
    LayerPasteboard() = default;
    virtual void putData(const QByteArray& data) = 0;
    // The bytes of the layers' type; none when the clipboard holds no such data.
    [[nodiscard]] virtual std::optional<QByteArray> layerData() const = 0;
    void announceForeignChange() const;

private:
    std::function<void()> changeHandler_;
};

// The real clipboard: the application's QClipboard.
class SystemLayerPasteboard final : public LayerPasteboard {
public:
    // Needs a QGuiApplication.
    SystemLayerPasteboard();
    ~SystemLayerPasteboard() override;
    SystemLayerPasteboard(const SystemLayerPasteboard&) = delete;
    SystemLayerPasteboard& operator=(const SystemLayerPasteboard&) = delete;

protected:
    void putData(const QByteArray& data) override;
    [[nodiscard]] std::optional<QByteArray> layerData() const override;

private:
    QClipboard* clipboard_;  // not owned: the application's
    QMetaObject::Connection changed_;
};

}  // namespace tv::compositor
