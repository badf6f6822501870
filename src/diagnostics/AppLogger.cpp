#include "diagnostics/AppLogger.h"

#include <QDateTime>

#include <cstdio>
#include <mutex>

namespace tv::diagnostics::AppLogger {

namespace {

// Category names are "<subsystem>.<category>" so Qt's logging rules can
// filter them (QT_LOGGING_RULES="com.tessaro.vanta.Audio.debug=true").
#define TV_LOGGER(function, name)                                              \
    const QLoggingCategory& function()                                         \
    {                                                                          \
        static const QLoggingCategory category("com.tessaro.vanta." name, QtInfoMsg); \
        return category;                                                       \
    }

constexpr QLatin1StringView kPrefix("com.tessaro.vanta.");

std::mutex sinkMutex;
Sink currentSink;  // guarded by sinkMutex
QtMessageHandler previousHandler = nullptr;

const char* levelName(QtMsgType level)
{
    switch (level) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "error";
    case QtFatalMsg: return "fault";
    }
    return "info";
}

void handleMessage(QtMsgType level, const QMessageLogContext& context, const QString& message)
{
    const QLatin1StringView name(context.category ? context.category : "");
    if (!name.startsWith(kPrefix)) {
        if (previousHandler)
            previousHandler(level, context, message);
        else
            std::fprintf(stderr, "%s\n", qUtf8Printable(message));
        return;
    }
    Record record{level, QString::fromLatin1(kSubsystem), QString(name.sliced(kPrefix.size())), message};
    Sink sink;
    {
        std::lock_guard lock(sinkMutex);
        sink = currentSink;
    }
    if (sink) {
        sink(record);
        return;
    }
    std::fprintf(stderr, "%s %s[%s] <%s> %s\n",
                 qUtf8Printable(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)), kSubsystem,
                 qUtf8Printable(record.category), levelName(level), qUtf8Printable(message));
}

}  // namespace

TV_LOGGER(playback, "Playback")
TV_LOGGER(render, "Render")
TV_LOGGER(ndi, "NDI")
TV_LOGGER(syphon, "FrameSharing")
TV_LOGGER(deckLink, "DeckLink")
TV_LOGGER(externalControl, "ExternalControl")
TV_LOGGER(fileIO, "FileIO")
TV_LOGGER(audio, "Audio")
TV_LOGGER(general, "General")

#undef TV_LOGGER

void setSink(Sink sink)
{
    static std::once_flag installed;
    std::call_once(installed, [] { previousHandler = qInstallMessageHandler(handleMessage); });
    std::lock_guard lock(sinkMutex);
    currentSink = std::move(sink);
}

}  // namespace tv::diagnostics::AppLogger
