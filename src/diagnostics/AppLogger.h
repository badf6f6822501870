#pragma once
// Developer logging: one logging category per area of the program, all under
// the subsystem "com.tessaro.vanta". Lines go to a pluggable sink (standard
// error by default; tests install a capturing sink). What the operator sees
// goes through ErrorManager instead.
// Any thread, including audio and capture threads (the handles are
// immutable after their thread-safe creation).

#include <QLoggingCategory>
#include <QString>

#include <functional>

namespace tv::diagnostics::AppLogger {

inline constexpr char kSubsystem[] = "com.tessaro.vanta";

const QLoggingCategory& playback();
const QLoggingCategory& render();
const QLoggingCategory& ndi();
const QLoggingCategory& syphon();
const QLoggingCategory& deckLink();
const QLoggingCategory& externalControl();
const QLoggingCategory& fileIO();
const QLoggingCategory& audio();
const QLoggingCategory& general();

// One developer log line as the sink receives it.
struct Record {
    QtMsgType level = QtInfoMsg;
    QString subsystem;  // "com.tessaro.vanta"
    QString category;   // "Audio", "General", ...
    QString message;
};

using Sink = std::function<void(const Record&)>;

// Routes the program's log lines to `sink` (nullptr restores standard
// error). Messages of other categories (Qt's own) keep their handler.
// Installs the process-wide Qt message handler on first call.
void setSink(Sink sink);

}  // namespace tv::diagnostics::AppLogger
