#pragma once
// One JACK client of this process, and the port lookups the device list and
// the output streams share. Every libjack client of the process is opened,
// activated, deactivated and closed here, one at a time under a
// process-wide lock, and drained of its pending notifications before it
// closes: libjack can otherwise leave a mutex locked by a thread it killed
// and hang the process and its server (JackClient.cpp tells how). No
// server is ever started on demand.
// Any non-real-time thread; opening and closing may wait while a server
// answers or while another thread of the process opens or closes a client.

#include <QString>
#include <QStringList>

#include <jack/types.h>

#include <memory>
#include <string>
#include <vector>

namespace tv::platform {

struct JackClientCloser {
    void operator()(jack_client_t* client) const;
};
// Owns a client. Closing it deactivates it, lets it handle what the server
// has sent it, and closes it; a process callback may run once more while
// it does, so whatever the callback uses must outlive the handle.
using JackClientHandle = std::unique_ptr<jack_client_t, JackClientCloser>;

// What an attempt to open a client gave.
struct JackClientOpening {
    JackClientHandle client;  // null when the client could not be opened
    jack_status_t status{};   // libjack's flags, also on success
    QStringList messages;     // what libjack said while failing to open, in order

    // No server answered at its socket: none runs under that name.
    [[nodiscard]] bool serverAbsent() const;
    // Why opening failed, in words, for a client of `serverName` (empty: the
    // default server).
    [[nodiscard]] QString failureText(const QString& serverName) const;
};

// Opens a client named `clientName` (libjack appends a number when a
// client of that name exists) on the server `serverName`; empty means the
// one libjack picks ($JACK_DEFAULT_SERVER, else "default").
[[nodiscard]] JackClientOpening openJackClient(const QString& clientName, const QString& serverName);

// Activates a client and deactivates it, under the same lock as opening and
// closing: libjack starts and stops the client's process thread here.
[[nodiscard]] bool activateJackClient(jack_client_t* client);
void deactivateJackClient(jack_client_t* client);

// The full names ("client:port") of the server's audio ports, in its port
// order; `flags` as for jack_get_ports (JackPortIsInput: the ports one plays
// into), 0 for all.
[[nodiscard]] std::vector<std::string> jackAudioPorts(jack_client_t* client, unsigned long flags);
// The full names of the server's MIDI ports, in its port order; `flags`
// as above (JackPortIsOutput: the ports that send MIDI).
[[nodiscard]] std::vector<std::string> jackMidiPorts(jack_client_t* client, unsigned long flags);
// Those of the audio ports that belong to the client named `clientName`.
[[nodiscard]] std::vector<std::string> jackAudioPortsOf(jack_client_t* client, const std::string& clientName,
                                                        unsigned long flags);
// The client part of a full port name; empty when it has none.
[[nodiscard]] std::string jackClientPartOf(const std::string& portName);

}  // namespace tv::platform
