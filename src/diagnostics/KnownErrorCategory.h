#pragma once
// The categories of diagnostic entries. Each has a bracketed tag shown in the
// banner, the drawer and every log line, and a title that is also its text
// form and the default title of reported entries.

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace tv::diagnostics {

enum class KnownErrorCategory {
    mediaFileNotFound,
    mediaDecodeFailed,
    ndiConnectionLost,
    audioDeviceDisconnected,
    projectSaveFailed,
    ltcSignalLost,
    midiDeviceError,
    artNetConnectionLost,
    oscConnectionLost,
    stageSyncListenerLost,
    stageSyncUnauthenticated,
    stageSyncDualMaster,
    mtcSignalLost,
    syphonOutputError,
    syphonError,
    captureDeviceError,
    deckLinkUnavailable,
    decodeLoadWarning,
    audioMatrixChannelOverflow,
    renderPipelineFailure,
    general,
};

// Every category, in declaration order (the order in which they are listed).
[[nodiscard]] const std::array<KnownErrorCategory, 21>& allErrorCategories();

// The bracketed tag, for example "[MEDIA]". Two categories share "[FRAME-SHARING]".
[[nodiscard]] QString logTag(KnownErrorCategory category);
// The title, which is also the category's text form.
[[nodiscard]] QString title(KnownErrorCategory category);
[[nodiscard]] inline QString toString(KnownErrorCategory category) { return title(category); }
// A title that names no category gives none.
[[nodiscard]] std::optional<KnownErrorCategory> knownErrorCategoryFromTitle(QStringView text);

}  // namespace tv::diagnostics
