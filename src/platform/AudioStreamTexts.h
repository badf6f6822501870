#pragma once
// Texts that the audio output streams (JACK and RtAudio) report alike, and
// the client name a stream registers under when given none. Any thread.

#include <QString>

#include <exception>

namespace tv::platform {

inline const QString kAudioStreamDefaultClientName = QStringLiteral("Tessaro Vanta");
inline const QString kAudioStreamOpenFailedText = QStringLiteral("Could not open the audio device \"%1\": %2");
inline const QString kAudioStreamStartFailedText = QStringLiteral("Could not start the audio device \"%1\": %2");
inline const QString kAudioStreamDisconnectedText =
    QStringLiteral("The audio device \"%1\" went away; its stream has stopped.");
inline const QString kAudioStreamStalledText = QStringLiteral("The audio device \"%1\" stopped asking for audio.");

// What an exception says, as report text (RtAudio reports failures by
// throwing).
inline QString exceptionText(const std::exception& error)
{
    return QString::fromStdString(error.what()).trimmed();
}

}  // namespace tv::platform
