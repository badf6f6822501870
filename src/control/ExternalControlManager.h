#pragma once
// The one dispatcher through which every external control input reaches
// the show: it owns the OSC server and feedback and the MIDI, LTC and
// Art-Net engines (through their links), switches the inputs, turns OSC
// messages, mapped MIDI and DMX actions, program changes and timecode into
// show operations, learns MIDI mappings in the interface's mapping mode and
// publishes the timecode the hub's per-cue chase reads. No command is
// refused by the Show Mode lock. Main thread only.
//
// A number read from the wire that is not finite counts as no number: the
// command takes its default or does nothing, so NaN and infinity never
// reach the playhead, the layers or the settings.

#include "control/ControlEngines.h"
#include "control/ShowControl.h"
#include "control/osc/OSCMessage.h"
#include "playout/ExternalControl.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace tv::compositor {
class StageCompositorViewModel;
}
namespace tv::diagnostics {
class ErrorManager;
}
namespace tv::model {
struct Layer;
}
namespace tv::platform {
class StepScheduler;
class UserDefaults;
}  // namespace tv::platform

namespace tv::control {

class ControlMappingStore;
class HubShowControl;
class NetworkPathSource;
class OSCFeedbackManager;
class OSCServer;

class ExternalControlManager final : public QObject, public playout::ExternalControl {
    Q_OBJECT

public:
    static constexpr const char* kOSCServerPortKey = "oscServerPort";
    static constexpr double kTimecodeRollingTimeout = 0.2;  // seconds without timecode: stopped
    static constexpr double kChaseTolerance = 0.15;         // seconds the program may drift before a seek
    static constexpr double kTriggerRearm = 0.5;            // seconds before its time that re-arm a fired cue
    static constexpr double kTriggerFrames = 3.0;           // frames after its time a cue may still fire

    struct Options {
        platform::UserDefaults* defaults = nullptr;     // none: the standard defaults
        platform::StepScheduler* scheduler = nullptr;   // none: QTimers
        diagnostics::ErrorManager* errors = nullptr;    // none: the shared one
        NetworkPathSource* path = nullptr;              // none: the OSC server does not watch the path
        // What the commands act on; none: the hub given by attachHub.
        ShowControl* show = nullptr;
        ControlEngineSet engines;
        // Seconds since 1970 for bundle time tags; none: the system clock.
        std::function<double()> wallClock;
    };

    explicit ExternalControlManager(Options options, QObject* parent = nullptr);
    ~ExternalControlManager() override;

    ExternalControlManager(const ExternalControlManager&) = delete;
    ExternalControlManager& operator=(const ExternalControlManager&) = delete;

    // ---- playout::ExternalControl ----
    void attachHub(playout::PlaylistManager* hub) override;
    void observePlaylistState() override;
    void stopAllEngines() override;
    std::optional<model::SMPTETimecode> ltcTimecode() override;
    bool isLTCSignalPresent() override;
    std::optional<model::SMPTETimecode> mtcTimecode() override;
    bool isMTCSignalPresent() override;
    playout::Subscription subscribeLTCTimecode(TimecodeHandler handler) override;
    playout::Subscription subscribeLTCSignal(SignalHandler handler) override;
    playout::Subscription subscribeMTCTimecode(TimecodeHandler handler) override;
    playout::Subscription subscribeMTCSignal(SignalHandler handler) override;
    playout::Subscription observeChanges(std::function<void()> handler) override;

    // The stage compositor's model, once the hub has made it; commands
    // that need it do nothing before. Not owned; held weakly.
    void setCompositor(compositor::StageCompositorViewModel* compositor);

    // ---- engines ----
    [[nodiscard]] OSCServer& oscServer() { return *oscServer_; }
    [[nodiscard]] OSCFeedbackManager& oscFeedbackManager() { return *feedback_; }
    [[nodiscard]] MIDIEngineLink* midiEngine() { return engines_.midi.get(); }
    [[nodiscard]] LTCEngineLink* ltcEngine() { return engines_.ltc.get(); }
    [[nodiscard]] ArtNetLink* artNet() { return engines_.artNet.get(); }
    [[nodiscard]] ControlMappingStore& mappings() { return *mappings_; }
    // The MIDI and Art-Net lists, stored and handed to their engine.
    void setNoteMappings(std::vector<model::MIDINoteMapping> mappings);
    void setCCMappings(std::vector<model::MIDICCMapping> mappings);
    void setArtNetMappings(std::vector<model::ArtNetDMXMapping> mappings);

    // ---- inputs ----
    void setOSCEnabled(bool on);
    void setLTCEnabled(bool on);
    void setArtNetEnabled(bool on);
    [[nodiscard]] bool isTimecodeChaseEnabled() const { return isTimecodeChaseEnabled_; }
    void setIsTimecodeChaseEnabled(bool on);
    [[nodiscard]] bool isTimecodeRolling() const { return isTimecodeRolling_; }

    // ---- dispatch ----
    void handleOSCMessage(const QString& address, const std::vector<OSCArgument>& arguments);
    void performAction(model::MIDIActionType action, const QString& targetIdentifier);
    void learnMIDINote(quint8 note, qint64 channel);
    void learnMIDICC(quint8 controller, qint64 channel);
    void handleProgramChange(qint64 program);
    void midiEngineDidSetMasterVolume(float level);
    void artNetEngineDidTrigger(model::MIDIActionType action, const QString& targetIdentifier);
    // One timecode text ("hh:mm:ss:ff") from either reader.
    void handleTimecode(const QString& text);
    [[nodiscard]] std::optional<model::PlaylistItem> findPlaylistItem(const QString& identifier);

    // ---- the OSC command families (lower-cased address) ----
    bool handleOSCTransportCommand(const QString& address, const std::vector<OSCArgument>& arguments);
    bool handleOSCSelectedCueCommand(const QString& address, const std::vector<OSCArgument>& arguments);
    bool handleOSCCompositorCommand(const QString& address, const std::vector<OSCArgument>& arguments);
    void handleOSCLayerProperty(const QString& address, const std::vector<OSCArgument>& arguments);

Q_SIGNALS:
    // Any published state of the manager or an engine changed.
    void changed();

private:
    // The action and target a MIDI learn maps to; none outside the visual
    // mapping mode or without an action picked.
    [[nodiscard]] std::optional<std::pair<model::MIDIActionType, QString>> learningTarget();
    template <typename T>
    struct Published;

    [[nodiscard]] ShowControl* show();
    void wireEngines();
    void publishTimecode(bool isLTC, const model::SMPTETimecode& timecode);
    void publishSignal(bool isLTC, bool present);
    void handleOwnTable(const QString& lowered, const QString& address, const std::vector<OSCArgument>& arguments);
    bool handleCompositorTable(const QString& lowered, const std::vector<OSCArgument>& arguments);
    void seekCompositor(double seconds);
    void editSelectedLayers(const std::function<void(model::Layer&)>& change);
    void selectAndTake(const model::PlaylistItem& cue);
    [[nodiscard]] model::LTCFrameRate incomingRate();
    void followChase(const model::PlaylistItem& target, double now, double start);
    [[nodiscard]] platform::StepScheduler& scheduler() const;

    Options options_;
    ControlEngineSet engines_;
    std::unique_ptr<platform::StepScheduler> ownScheduler_;
    std::unique_ptr<HubShowControl> hubShow_;
    std::unique_ptr<ControlMappingStore> mappings_;
    std::unique_ptr<OSCServer> oscServer_;
    std::unique_ptr<OSCFeedbackManager> feedback_;
    QPointer<compositor::StageCompositorViewModel> compositor_;
    bool isTimecodeChaseEnabled_ = false;
    QSet<QUuid> firedTimecodeCues_;
    quint64 rollingGeneration_ = 0;
    bool isTimecodeRolling_ = false;
    std::unique_ptr<Published<std::optional<model::SMPTETimecode>>> ltcTimecode_;
    std::unique_ptr<Published<std::optional<model::SMPTETimecode>>> mtcTimecode_;
    std::unique_ptr<Published<bool>> ltcSignal_;
    std::unique_ptr<Published<bool>> mtcSignal_;
};

}  // namespace tv::control
