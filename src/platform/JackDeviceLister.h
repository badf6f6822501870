#pragma once
// Lists the JACK audio devices through ONE JACK client kept open for the
// lister's life, named and ordered as RtAudio 5 did (each run of
// consecutive ports of one client is a device), so that device ids stored
// by earlier versions still name the same devices. A device's channels are
// the ports of the client of that name (RtAudio matched the name as a
// pattern anywhere in a port's name). The client is closed
// once the server has gone away (it learns that through
// jack_on_info_shutdown) and is opened again on the next call, and for
// good when the process exits.
// forServer() gives the process's one lister per server, which every JACK
// backend shares: clients that come and go are what libjack handles worst.
// Any non-real-time thread; calls are serialised by a mutex and may wait
// while a JACK server answers the first connection.

#include "model/Result.h"
#include "platform/AudioDeviceInfo.h"
#include "platform/JackClient.h"

#include <QString>

#include <atomic>
#include <mutex>

namespace tv::platform {

class JackDeviceLister {
public:
    static const QString kApiName;     // "jack", as RtAudio names the API
    static const QString kClientName;  // the name the client asks the server for

    // The process's lister for the server `serverName` (empty: the one
    // libjack picks). Made on first use and never destroyed, so that no
    // client is closed while static objects are torn down; the clients of
    // the process's listers are closed by an exit handler instead, which
    // runs before that (see closeForGood). libjack maps the shared memory
    // of one server per process (its first client's): a process talks to
    // one server only.
    [[nodiscard]] static JackDeviceLister& forServer(const QString& serverName = {});

    // `serverName` picks a JACK server by name; empty means the one libjack
    // chooses ($JACK_DEFAULT_SERVER, else "default"). No server is started.
    explicit JackDeviceLister(QString serverName = {});
    ~JackDeviceLister();

    JackDeviceLister(const JackDeviceLister&) = delete;
    JackDeviceLister& operator=(const JackDeviceLister&) = delete;

    [[nodiscard]] const QString& serverName() const { return serverName_; }
    // The name the server gave the open client: kClientName, or that name
    // with a number when another client (another lister of this process or
    // of another) already holds it. Empty while none is open.
    [[nodiscard]] QString clientName();

    // The audio devices, in RtAudio 5's order, with their ids assigned. No
    // server answering (none runs, or it went away during the call) lists
    // nothing, and a later call connects again. A server that answers but
    // refuses the client is a failure with libjack's reason.
    [[nodiscard]] model::Result<AudioDeviceList> devices();

    // Closes the client for good: later calls list nothing and open no
    // client. A process must close its JACK clients before it ends: each
    // process with an open client holds its share of JACK's metadata
    // database, which all JACK programs of a user share
    // (/dev/shm/jack_db-<uid>); a process that ends with one open never
    // gives its share back, and after a few hundred such ends no JACK
    // program of that user can open the database any more.
    void closeForGood();

private:
    // Under mutex_. An empty outcome means no server answers.
    [[nodiscard]] model::Result<bool> connect();
    // Called by libjack on one of its own threads; only sets serverGone_.
    static void onServerShutdown(jack_status_t code, const char* reason, void* self);

    const QString serverName_;
    std::mutex mutex_;
    std::atomic<bool> serverGone_{false};
    bool closedForGood_ = false;  // under mutex_
    // Declared last so that it closes first: libjack may call
    // onServerShutdown until the client is closed.
    JackClientHandle client_;  // under mutex_
};

}  // namespace tv::platform
