#pragma once
// The MIDI input: reads note-on, control-change, program-change and MIDI
// timecode messages from a MIDIInputBackend, turns notes and controllers
// into actions through the mappings the owner gives it, learns notes and
// controllers, decodes timecode and watches its signal (lost after 0.5 s
// without a frame). Setup, teardown, message interpretation, the watchdog
// (every 0.2 s) and the text publication (every 0.1 s) run on the main
// thread with an injected scheduler; the backend hops there from its MIDI
// thread. Main thread only.

#include "control/ControlEngines.h"
#include "control/midi/MIDIInputBackend.h"
#include "control/midi/MTCDecoder.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tv::diagnostics {
class ErrorManager;
}
namespace tv::platform {
class StepScheduler;
class UserDefaults;
}  // namespace tv::platform

namespace tv::control {

class MIDIEngine final : public QObject, public MIDIEngineLink {
    Q_OBJECT

public:
    static constexpr const char* kEnableProgramChangeKey = "midiEnableProgramChange";
    static constexpr double kMTCSignalTimeout = 0.5;   // seconds without a frame: lost
    static constexpr double kWatchdogInterval = 0.2;   // seconds
    static constexpr double kPublishInterval = 0.1;    // seconds between text publications
    static constexpr double kClientRetryDelay = 1.5;   // seconds
    static constexpr double kSourcePollInterval = 1.0; // seconds
    static constexpr const char* kVirtualSourceName = "Tessaro Vanta MIDI In (Virtual)";

    struct Options {
        platform::StepScheduler* scheduler = nullptr;  // none: QTimers
        diagnostics::ErrorManager* errors = nullptr;   // none: the shared one
        platform::UserDefaults* defaults = nullptr;    // none: the standard defaults
        // Seconds, monotonic; none: steady_clock.
        std::function<double()> monotonicClock;
        // Makes the backend at each setup; none: makeSystemMIDIInput.
        std::function<std::unique_ptr<MIDIInputBackend>()> makeBackend;
    };

    explicit MIDIEngine(Options options, QObject* parent = nullptr);
    ~MIDIEngine() override;

    // ---- MIDIEngineLink ----
    void setEvents(Events events) override { events_ = std::move(events); }
    [[nodiscard]] bool isEnabled() override { return isEnabled_; }
    // Every assignment of true tears down and sets up again.
    void setEnabled(bool on) override;
    void teardown() override;
    void setNoteMappings(const std::vector<model::MIDINoteMapping>& mappings) override { noteMappings_ = mappings; }
    void setCCMappings(const std::vector<model::MIDICCMapping>& mappings) override { ccMappings_ = mappings; }
    [[nodiscard]] std::optional<model::SMPTETimecode> lastMTCTimecodeValue() override { return lastMTCTimecodeValue_; }

    // ---- published state ----
    [[nodiscard]] bool enableProgramChange() const { return enableProgramChange_; }
    void setEnableProgramChange(bool on);
    [[nodiscard]] const QStringList& connectedSourceNames() const { return connectedSourceNames_; }
    [[nodiscard]] bool isLearningNote() const { return isLearningNote_; }
    [[nodiscard]] bool isLearningCC() const { return isLearningCC_; }
    [[nodiscard]] std::optional<quint8> learnedNote() const { return learnedNote_; }
    [[nodiscard]] std::optional<quint8> learnedCC() const { return learnedCC_; }
    [[nodiscard]] std::optional<qint64> learnedChannel() const { return learnedChannel_; }
    void startLearningNote();
    void startLearningCC();
    void cancelLearning();
    // One table's learn alone; the other keeps waiting.
    void cancelLearningNote();
    void cancelLearningCC();
    // The last note-on, control change or program change, as shown; at most
    // every 0.1 s.
    [[nodiscard]] const QString& lastPublishedMIDIString() const { return lastPublishedMIDIString_; }
    [[nodiscard]] const QString& lastMTCTimecode() const { return lastMTCTimecode_; }
    [[nodiscard]] bool isMTCSignalPresent() const { return isMTCSignalPresent_; }
    [[nodiscard]] const QString& backendName() const { return backendName_; }

    // One packet: only its first message is read. Main thread.
    void handleMessage(const QByteArray& packet);

Q_SIGNALS:
    void stateChanged();

private:
    void setup();
    void scheduleClientRetry();
    void repeat(double interval, quint64 generation, void (MIDIEngine::*step)());
    void checkMTCSignalAge();
    void publishLastMIDIString();
    void pollSources();
    void handleMTCFrame(const model::SMPTETimecode& timecode);
    void handleNote(quint8 note, qint64 channel);
    void handleController(quint8 controller, quint8 value, qint64 channel);
    void notify();
    [[nodiscard]] platform::StepScheduler& scheduler() const;
    [[nodiscard]] diagnostics::ErrorManager& errors() const;

    Options options_;
    Events events_;
    bool isEnabled_ = false;
    bool enableProgramChange_ = true;
    std::vector<model::MIDINoteMapping> noteMappings_;
    std::vector<model::MIDICCMapping> ccMappings_;
    QStringList connectedSourceNames_;
    bool isLearningNote_ = false;
    std::optional<quint8> learnedNote_;
    bool isLearningCC_ = false;
    std::optional<quint8> learnedCC_;
    std::optional<qint64> learnedChannel_;
    QString lastReceivedMIDIString_ = QStringLiteral("None");
    QString lastPublishedMIDIString_ = QStringLiteral("None");
    QString lastMTCTimecode_ = QStringLiteral("--:--:--:--");
    std::optional<model::SMPTETimecode> lastMTCTimecodeValue_;
    bool isMTCSignalPresent_ = false;
    std::optional<double> mtcLastFrameTime_;
    MTCDecoder mtcDecoder_;
    QString backendName_;
    std::unique_ptr<MIDIInputBackend> backend_;
    // Raised by setup and teardown: timers, retries and packets of an older
    // setup do nothing.
    quint64 generation_ = 0;
    std::unique_ptr<platform::StepScheduler> ownScheduler_;
};

}  // namespace tv::control
