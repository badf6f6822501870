#pragma once
// Lists the JACK audio devices exactly as RtAudio 5 names, counts and
// orders them (so ids, uids and channel counts agree with what an RtAudio
// stream opens), through ONE JACK client kept open for the lister's life.
// RtAudio opens and closes a client for every device it looks at, and
// libjack can deadlock in jack_client_close when clients come and go often;
// this client is closed only once the server has gone away (it learns that
// through jack_on_shutdown) and is then opened again on the next call.
// Any non-real-time thread; calls are serialised by a mutex and may wait
// while a JACK server answers the first connection.

#include "model/Result.h"
#include "platform/AudioDeviceInfo.h"

#include <QString>

#include <jack/types.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace tv::platform {

class JackDeviceLister {
public:
    static const QString kApiName;     // "jack", as RtAudio names the API
    static const QString kClientName;  // the name the client asks the server for

    // `serverName` picks a JACK server by name; empty means the one libjack
    // chooses ($JACK_DEFAULT_SERVER, else "default"). No server is started.
    explicit JackDeviceLister(QString serverName = {});
    ~JackDeviceLister();

    JackDeviceLister(const JackDeviceLister&) = delete;
    JackDeviceLister& operator=(const JackDeviceLister&) = delete;

    // The audio devices, in RtAudio 5's order, with their ids assigned.
    // Fails when no JACK server can be reached, or when the server went
    // away during the call; a later call connects again.
    [[nodiscard]] model::Result<AudioDeviceList> devices();

private:
    struct ClientCloser {
        void operator()(jack_client_t* client) const;
    };
    using ClientHandle = std::unique_ptr<jack_client_t, ClientCloser>;

    // Under mutex_.
    [[nodiscard]] model::Result<void> connect();
    // Called by libjack on one of its own threads; only sets serverGone_.
    static void onServerShutdown(void* self);

    const QString serverName_;
    std::mutex mutex_;
    std::atomic<bool> serverGone_{false};
    // Declared last so that it closes first: libjack may call
    // onServerShutdown until the client is closed.
    ClientHandle client_;  // under mutex_
};

}  // namespace tv::platform
