#pragma once
// The stored MIDI note, MIDI controller and Art-Net DMX mapping lists: read
// once at creation, written whole after changes, as list values of the user
// defaults. The lists in memory change at once; encoding a list and writing
// it belong to the store's writer thread, which writes the latest list of
// each kind, so a row typed into a thousand mappings costs one copy on the
// main thread and quick changes in a row cost one write. flush() and the
// destructor wait for what is still pending. A missing list loads its default (the three MIDI notes,
// the volume controller, no DMX mapping); a stored value that does not read
// (not a list, or one element that does not decode) loads the default too,
// but is first kept under "<key>.unreadable" and reported with the path of
// what failed, so the next change overwrites nothing the user made.
// Main thread only (the writer thread touches only what is pending).

#include "model/ArtNetDMXMapping.h"
#include "model/MIDICCMapping.h"
#include "model/MIDINoteMapping.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tv::diagnostics {
class ErrorManager;
}
namespace tv::platform {
class TaskThread;
class UserDefaults;
}  // namespace tv::platform

namespace tv::control {

class ControlMappingStore {
public:
    static constexpr const char* kNoteMappingsKey = "midiNoteMappings";
    static constexpr const char* kCCMappingsKey = "midiCCMappings";
    static constexpr const char* kArtNetMappingsKey = "artNetMappings";

    // Both outlive the store.
    ControlMappingStore(platform::UserDefaults& defaults, diagnostics::ErrorManager& errors);
    // Writes what is still pending.
    ~ControlMappingStore();
    ControlMappingStore(const ControlMappingStore&) = delete;
    ControlMappingStore& operator=(const ControlMappingStore&) = delete;

    [[nodiscard]] const std::vector<model::MIDINoteMapping>& noteMappings() const { return notes_; }
    [[nodiscard]] const std::vector<model::MIDICCMapping>& ccMappings() const { return controllers_; }
    [[nodiscard]] const std::vector<model::ArtNetDMXMapping>& artNetMappings() const { return artNet_; }
    void setNoteMappings(std::vector<model::MIDINoteMapping> mappings);
    void setCCMappings(std::vector<model::MIDICCMapping> mappings);
    void setArtNetMappings(std::vector<model::ArtNetDMXMapping> mappings);
    // Returns once every list changed before the call is in the user
    // defaults (and their file, when it could be written). Not on the
    // writer thread.
    void flush();

    [[nodiscard]] static std::vector<model::MIDINoteMapping> defaultNoteMappings();
    [[nodiscard]] static std::vector<model::MIDICCMapping> defaultCCMappings();

private:
    template <typename Mapping>
    std::vector<Mapping> load(const char* key, std::vector<Mapping> fallback);
    template <typename Mapping>
    void store(const char* key, const std::vector<Mapping>& mappings);
    // The lists not written yet; the writer thread's task.
    struct Pending {
        std::optional<std::vector<model::MIDINoteMapping>> notes;
        std::optional<std::vector<model::MIDICCMapping>> controllers;
        std::optional<std::vector<model::ArtNetDMXMapping>> artNet;
    };
    template <typename Mapping>
    void queue(std::optional<std::vector<Mapping>> Pending::*slot, const std::vector<Mapping>& mappings);
    void writePending();

    platform::UserDefaults& defaults_;
    diagnostics::ErrorManager& errors_;
    std::vector<model::MIDINoteMapping> notes_;
    std::vector<model::MIDICCMapping> controllers_;
    std::vector<model::ArtNetDMXMapping> artNet_;
    std::mutex pendingMutex_;
    Pending pending_;           // guarded by pendingMutex_
    bool writeQueued_ = false;  // guarded by pendingMutex_
    // Last: stopped first, after writing what is pending.
    std::unique_ptr<platform::TaskThread> writer_;
};

}  // namespace tv::control
