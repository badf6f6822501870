#pragma once
// Shows files selected in the desktop's file manager, over the session bus
// (org.freedesktop.FileManager1.ShowItems, which Nautilus, Dolphin, Nemo,
// Caja and Thunar answer). Where no file manager answers (none registered,
// an error, or no answer in time) the files' folders open through the
// workspace instead. Never waits: the call is asynchronous and the fallback
// runs when its answer (or its failure) arrives. Main thread only.

#include <QStringList>

#include <chrono>

namespace tv::platform {

class Workspace;

// Long enough for a file manager started by the call itself (D-Bus
// activation) to answer on a loaded desktop.
inline constexpr std::chrono::milliseconds kRevealAnswerTimeout = std::chrono::seconds(5);

// Selects `paths` (absolute local paths) in the file manager; falls back to
// Workspace::system().
void revealInFileManager(const QStringList& paths);

// The same with the given fallback workspace, which must outlive the answer
// (or its timeout).
void revealInFileManager(const QStringList& paths, Workspace& fallback,
                         std::chrono::milliseconds answerTimeout = kRevealAnswerTimeout);

}  // namespace tv::platform
