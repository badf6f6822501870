/*
 * Defines the shared text for a closed stream, declared in the class.
 */
#include "platform/AudioOutputStream.h"

namespace tv::platform {

const QString AudioOutputStream::kClosedText = QStringLiteral("The audio stream is closed.");

}  // namespace tv::platform
