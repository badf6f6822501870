#pragma once
// CueMetadataLoader: loads a cue's duration, thumbnail and waveform in the
// background and writes them into the cue list on the main thread.
//
// Each request for a cue gets a sequence number, and its results carry the
// URL they were read from: a result is applied only while it belongs to
// the newest request for that cue and the cue still points at that URL, so
// a slow result for a file the cue was relinked away from changes nothing.
//
// Main thread; the probing and decoding run on a thread pool.

#include "model/ImageSequenceDescriptor.h"
#include "model/MediaType.h"
#include "model/PlaylistItem.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <optional>

class QThreadPool;

namespace tv::audio {
class AudioWaveformLoader;
}
namespace tv::diagnostics {
class ErrorManager;
}

namespace tv::project {

struct CueMetadata;

// The cue list as the loader sees it: implemented by the project file
// manager over the hub, by recording fakes in tests. Main thread.
class CueMetadataHost {
public:
    virtual ~CueMetadataHost() = default;
    // The cue with this id in the current list; none when it is gone.
    [[nodiscard]] virtual std::optional<model::PlaylistItem> item(const QUuid& id) const = 0;
    // One assignment of the cue list with this cue replaced; the selected
    // cue follows when it has the same id.
    virtual void writeItem(const model::PlaylistItem& item) = 0;
    virtual void logStatus(const QString& text) = 0;
    // The "Locate Show Folder" action of a media file error.
    virtual void batchRelinkFromShowFolder() = 0;
};

class CueMetadataLoader final : public QObject {
    Q_OBJECT

public:
    static constexpr int kWaveformPointsPerSecond = 20;
    static constexpr char kMediaFileErrorTitle[] = "Media File Error";
    static constexpr char kLocateShowFolderAction[] = "Locate Show Folder";

    struct Options {
        // Non-owning, null for the shared ones; all must outlive the loader.
        diagnostics::ErrorManager* errors = nullptr;
        QThreadPool* pool = nullptr;
        audio::AudioWaveformLoader* waveforms = nullptr;
    };

    // `host` is not owned and must outlive the loader.
    CueMetadataLoader(CueMetadataHost& host, Options options, QObject* parent = nullptr);

    // Starts loading for a cue; nothing for wait and group cues.
    void loadCueMetadata(const QUuid& id, const QUrl& url, model::MediaType kind, const QString& name);

private:
    struct Request {
        QUuid id;
        QUrl url;
        model::MediaType kind;
        QString name;
        std::uint64_t sequence;
    };

    [[nodiscard]] bool isCurrent(const Request& request) const;
    void applyLoadedMetadata(const Request& request, const CueMetadata& metadata);
    void applyLoadedWaveform(const Request& request, std::vector<float> left, std::vector<float> right);
    void reportMediaAccessError(const Request& request, const QString& error);
    void requestWaveform(const Request& request);

    CueMetadataHost& host_;
    Options options_;
    std::uint64_t nextSequence_ = 0;
    QHash<QUuid, std::uint64_t> newestRequest_;  // per cue
};

}  // namespace tv::project
