#pragma once
// The stored MIDI note, MIDI controller and Art-Net DMX mapping lists: read
// once at creation, written whole after every change, as list values of the
// user defaults. A missing list loads its default (the three MIDI notes,
// the volume controller, no DMX mapping); a stored value that does not read
// (not a list, or one element that does not decode) loads the default too,
// but is first kept under "<key>.unreadable" and reported with the path of
// what failed, so the next change overwrites nothing the user made.
// Main thread only.

#include "model/ArtNetDMXMapping.h"
#include "model/MIDICCMapping.h"
#include "model/MIDINoteMapping.h"

#include <vector>

namespace tv::diagnostics {
class ErrorManager;
}
namespace tv::platform {
class UserDefaults;
}

namespace tv::control {

class ControlMappingStore {
public:
    static constexpr const char* kNoteMappingsKey = "midiNoteMappings";
    static constexpr const char* kCCMappingsKey = "midiCCMappings";
    static constexpr const char* kArtNetMappingsKey = "artNetMappings";

    // Both outlive the store.
    ControlMappingStore(platform::UserDefaults& defaults, diagnostics::ErrorManager& errors);

    [[nodiscard]] const std::vector<model::MIDINoteMapping>& noteMappings() const { return notes_; }
    [[nodiscard]] const std::vector<model::MIDICCMapping>& ccMappings() const { return controllers_; }
    [[nodiscard]] const std::vector<model::ArtNetDMXMapping>& artNetMappings() const { return artNet_; }
    void setNoteMappings(std::vector<model::MIDINoteMapping> mappings);
    void setCCMappings(std::vector<model::MIDICCMapping> mappings);
    void setArtNetMappings(std::vector<model::ArtNetDMXMapping> mappings);

    [[nodiscard]] static std::vector<model::MIDINoteMapping> defaultNoteMappings();
    [[nodiscard]] static std::vector<model::MIDICCMapping> defaultCCMappings();

private:
    template <typename Mapping>
    std::vector<Mapping> load(const char* key, std::vector<Mapping> fallback);
    template <typename Mapping>
    void store(const char* key, const std::vector<Mapping>& mappings);

    platform::UserDefaults& defaults_;
    diagnostics::ErrorManager& errors_;
    std::vector<model::MIDINoteMapping> notes_;
    std::vector<model::MIDICCMapping> controllers_;
    std::vector<model::ArtNetDMXMapping> artNet_;
};

}  // namespace tv::control
