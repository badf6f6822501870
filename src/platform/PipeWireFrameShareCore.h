#pragma once
// PipeWireFrameShare::Core: the backend's connection to the PipeWire daemon,
// shared by the backend and every server and client made on it. One
// PipeWire thread loop runs every PipeWire callback; the registry's video
// source nodes are bound to read their full properties and kept in the
// directory. When the daemon goes away the connection is dropped (its
// nodes retired) and made again every reconnectInterval until it answers.
//
// Threads: start() and destruction on the owner's thread; the members
// marked "under the loop lock" only with PipeWireLoopLock held (or on the
// loop thread, which holds it while it dispatches); reachable, failure and
// connection from any thread.

#include "platform/PipeWireDirectory.h"
#include "platform/PipeWireFrameShare.h"

#include <pipewire/pipewire.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace tv::platform {

// Holds the loop lock of a PipeWire thread loop for its scope.
class PipeWireLoopLock {
public:
    explicit PipeWireLoopLock(pw_thread_loop* loop) : loop_(loop) { pw_thread_loop_lock(loop_); }
    ~PipeWireLoopLock() { pw_thread_loop_unlock(loop_); }
    PipeWireLoopLock(const PipeWireLoopLock&) = delete;
    PipeWireLoopLock& operator=(const PipeWireLoopLock&) = delete;

private:
    pw_thread_loop* loop_;
};

struct PipeWireFrameShare::Core {
    // A video node of the registry, bound to read its full properties (the
    // registry's own copy leaves ours out). Loop thread only.
    struct Node {
        Core* core = nullptr;
        std::uint32_t id = 0;
        pw_proxy* proxy = nullptr;
        spa_hook listener{};
    };

    const Options options;
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;          // under the loop lock
    pw_registry* registry = nullptr;  // under the loop lock
    spa_hook coreListener{};
    spa_hook registryListener{};
    spa_source* reconnectTimer = nullptr;
    int pendingSync = -1;
    bool synced = false;
    bool started = false;  // under the loop lock; start() has returned
    std::atomic<bool> reachable{false};
    std::atomic<int> failure{0};  // negative errno of the connection's failure
    // Counts the connections made; a server or client belongs to the one it
    // was made on and stops with it.
    std::atomic<std::uint64_t> connection{0};
    // Connections lost to a daemon that went away. Their streams (of servers
    // and clients still alive) are destroyed with their owners, so the
    // connections are disconnected only with the backend. Under the loop lock.
    std::vector<pw_core*> lostCores;
    PipeWireDirectory directory;
    std::map<std::uint32_t, std::unique_ptr<Node>> nodes;  // loop thread

    explicit Core(Options coreOptions) : options(std::move(coreOptions)) {}
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    void start();
    ~Core();

    // ---- under the loop lock ----
    // Connects to the daemon and asks for its registry; false when the
    // daemon cannot be reached (`failure` says why).
    bool connectCore();
    // Drops the lost connection: its registry, its nodes (each retired from
    // the directory) and the core, kept in lostCores.
    void dropConnection();
    // Tries again after `delay`.
    void scheduleReconnect(std::chrono::milliseconds delay);
    // Whether `made` is the connection in use and the daemon answers it.
    [[nodiscard]] bool isCurrent(std::uint64_t made) const { return reachable && connection == made; }

    static void onReconnectTimer(void* data, std::uint64_t expirations);

    static void onCoreDone(void* data, std::uint32_t id, int seq);
    static void onCoreError(void* data, std::uint32_t id, int seq, int res, const char* message);
    static void onGlobal(void* data, std::uint32_t id, std::uint32_t permissions, const char* type,
                         std::uint32_t version, const spa_dict* props);
    static void onGlobalRemove(void* data, std::uint32_t id);
    static void onNodeInfo(void* data, const pw_node_info* info);
};


}  // namespace tv::platform
