#pragma once
// CueAdder: makes the cues the operator adds (one media file or its whole
// image sequence, an image sequence, a wait, a group, a composition),
// numbers them, places them and registers each add as one named undo step
// whose undo removes exactly that cue.
//
// Main thread. The project file manager calls it only while the hub exists.

#include "model/ImageSequenceDescriptor.h"
#include "model/PlaylistItem.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <vector>

class QObject;

namespace tv::platform {
class UndoManager;
}

namespace tv::project {

// The settings defaults a new media cue takes, read at the moment of adding.
struct NewCueDefaults {
    double fadeInDuration = 0.0;   // seconds
    double fadeOutDuration = 0.0;  // seconds
    bool isLooping = false;
    QString videoGravity = QStringLiteral("fit");
};

// The hub as the adds see it: implemented by the application over the
// playlist manager, by recording fakes in tests. Main thread.
class CueAddHost {
public:
    virtual ~CueAddHost() = default;

    [[nodiscard]] virtual std::vector<model::PlaylistItem> items() const = 0;
    // One assignment of the cue list.
    virtual void setItems(std::vector<model::PlaylistItem> items) = 0;
    [[nodiscard]] virtual std::optional<QUuid> selectedItemID() const = 0;
    // Makes the cue the only selected one and loads it into the preview.
    virtual void selectItem(const QUuid& id) = 0;
    [[nodiscard]] virtual bool isShowModeLocked() const = 0;
    // The hub's undoable removal, which registers its own inverse.
    virtual void removeItems(const std::vector<QUuid>& ids, const QString& actionName) = 0;
    [[nodiscard]] virtual platform::UndoManager& undoManager() = 0;
    // What the undo steps are registered with (the hub).
    [[nodiscard]] virtual QObject* undoTarget() = 0;
    [[nodiscard]] virtual NewCueDefaults newCueDefaults() const = 0;
    [[nodiscard]] virtual std::optional<QByteArray> makeBookmark(const QUrl& url) = 0;
    // "File Access Warning" for a media file whose bookmark failed.
    virtual void reportBookmarkFailure(const QUrl& url) = 0;
    virtual void loadCueMetadata(const model::PlaylistItem& item) = 0;
};

class CueAdder {
public:
    static constexpr double kSequenceFrameRate = 24.0;    // frames per second
    static constexpr double kStillImageDuration = 10.0;   // seconds

    explicit CueAdder(CueAddHost& host) : host_(host) {}

    // Adds the file's whole sequence when it is a frame of one, else one
    // cue whose kind follows the extension (image, audio, else video).
    // Nothing while Show Mode is locked.
    void addCue(const QUrl& url);
    // Not refused by Show Mode.
    void addImageSequenceCue(const model::ImageSequenceDescriptor& descriptor);
    void addWaitCue(double durationSeconds);
    void addGroupCue(const QString& name);
    // The cue as added; while Show Mode is locked, a cue that is not listed.
    model::PlaylistItem addCompositionCue(const QString& name);

private:
    enum class Placement { append, afterSelection };

    void commit(model::PlaylistItem item, Placement placement, const QString& actionName, bool loadsMetadata);
    void applyDefaults(model::PlaylistItem& item) const;

    CueAddHost& host_;
};

}  // namespace tv::project
