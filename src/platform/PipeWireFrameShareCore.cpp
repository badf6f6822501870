#include "platform/PipeWireFrameShareCore.h"

#include "platform/PipeWireStreamParams.h"

#include <QString>

#include <cerrno>
#include <cstring>
#include <mutex>

// PipeWire's API is C: its pod builders and method calls are macros that
// expand to GNU statement expressions and C99 compound literals here, where
// clang's -Wpedantic reports them in spite of their coming from a system
// header. Silenced for this file only (popped at its end, so the files after
// it in a unity batch keep the warnings); no code of ours uses either.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wgnu-statement-expression"
#pragma clang diagnostic ignored "-Wc99-extensions"
#endif

namespace tv::platform {

namespace {

// The loop thread's name (the OS keeps 15 characters).
constexpr char kLoopName[] = "tv-frameshare";

void initialisePipeWire()
{
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

QString text(const char* value)
{
    return value ? QString::fromUtf8(value) : QString();
}

const pw_core_events kCoreEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.done = &PipeWireFrameShare::Core::onCoreDone;
    events.error = &PipeWireFrameShare::Core::onCoreError;
    return events;
}();

const pw_registry_events kRegistryEvents = [] {
    pw_registry_events events{};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global = &PipeWireFrameShare::Core::onGlobal;
    events.global_remove = &PipeWireFrameShare::Core::onGlobalRemove;
    return events;
}();

const pw_node_events kNodeEvents = [] {
    pw_node_events events{};
    events.version = PW_VERSION_NODE_EVENTS;
    events.info = &PipeWireFrameShare::Core::onNodeInfo;
    return events;
}();

bool isVideoSourceClass(const char* mediaClass)
{
    return mediaClass
           && (std::strcmp(mediaClass, pipewire::kVideoSourceClass) == 0
               || std::strcmp(mediaClass, pipewire::kVideoOutputStreamClass) == 0);
}

}  // namespace

void PipeWireFrameShare::Core::start()
{
    initialisePipeWire();
    loop = pw_thread_loop_new(kLoopName, nullptr);
    if (!loop) {
        failure = -errno;
        return;
    }
    context = pw_context_new(pw_thread_loop_get_loop(loop), nullptr, 0);
    if (!context) {
        failure = -errno;
        return;
    }
    reconnectTimer = pw_loop_add_timer(pw_thread_loop_get_loop(loop), &Core::onReconnectTimer, this);
    if (const int res = pw_thread_loop_start(loop); res < 0) {
        failure = res;
        return;
    }
    PipeWireLoopLock guard(loop);
    if (connectCore()) {
        // Two round trips: the first brings the globals (and binds the video
        // nodes), the second their properties.
        for (int round = 0; round < 2 && failure == 0; ++round) {
            synced = false;
            pendingSync = pw_core_sync(core, PW_ID_CORE, 0);
            const auto deadline = std::chrono::steady_clock::now() + kConnectTimeout;
            while (!synced && failure == 0) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
                if (left.count() < 1 || pw_thread_loop_timed_wait(loop, int(left.count())) != 0)
                    break;
            }
            if (!synced && failure == 0)
                failure = -ETIMEDOUT;
        }
    }
    reachable = failure == 0;
    started = true;
    // A daemon that is not there yet (or did not answer) is tried again,
    // as one that goes away later is.
    if (!reachable)
        scheduleReconnect(options.reconnectInterval);
}

bool PipeWireFrameShare::Core::connectCore()
{
    pw_properties* props = nullptr;
    if (!options.remote.isEmpty())
        props = pw_properties_new(PW_KEY_REMOTE_NAME, options.remote.toUtf8().constData(), nullptr);
    errno = 0;
    core = pw_context_connect(context, props, 0);
    if (!core) {
        failure = errno ? -errno : -ECONNREFUSED;
        return false;
    }
    ++connection;
    failure = 0;
    pw_core_add_listener(core, &coreListener, &kCoreEvents, this);
    registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
    pw_registry_add_listener(registry, &registryListener, &kRegistryEvents, this);
    return true;
}

void PipeWireFrameShare::Core::dropConnection()
{
    for (auto& [id, node] : nodes) {
        spa_hook_remove(&node->listener);
        pw_proxy_destroy(node->proxy);
        directory.remove(id);
    }
    nodes.clear();
    if (registry) {
        spa_hook_remove(&registryListener);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
        registry = nullptr;
    }
    if (core) {
        spa_hook_remove(&coreListener);
        lostCores.push_back(core);
        core = nullptr;
    }
}

void PipeWireFrameShare::Core::scheduleReconnect(std::chrono::milliseconds delay)
{
    if (!reconnectTimer)
        return;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(delay);
    timespec value{};
    value.tv_sec = seconds.count();
    value.tv_nsec = std::chrono::duration_cast<std::chrono::nanoseconds>(delay - seconds).count();
    if (value.tv_sec == 0 && value.tv_nsec == 0)
        value.tv_nsec = 1;  // zero would disarm the timer
    pw_loop_update_timer(pw_thread_loop_get_loop(loop), reconnectTimer, &value, nullptr, false);
}

void PipeWireFrameShare::Core::onReconnectTimer(void* data, std::uint64_t /*expirations*/)
{
    // Loop thread, with the loop lock held.
    auto* self = static_cast<Core*>(data);
    if (self->reachable)
        return;
    self->dropConnection();
    if (!self->connectCore()) {
        self->scheduleReconnect(self->options.reconnectInterval);
        return;
    }
    // The globals arrive as the registry's events and are announced again.
    self->reachable = true;
}

PipeWireFrameShare::Core::~Core()
{
    if (loop)
        pw_thread_loop_stop(loop);
    if (reconnectTimer)
        pw_loop_destroy_source(pw_thread_loop_get_loop(loop), reconnectTimer);
    for (auto& [id, node] : nodes) {
        spa_hook_remove(&node->listener);
        pw_proxy_destroy(node->proxy);
    }
    nodes.clear();
    if (registry) {
        spa_hook_remove(&registryListener);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
    }
    if (core) {
        spa_hook_remove(&coreListener);
        pw_core_disconnect(core);
    }
    // Every server and client is gone (each holds the backend), and their
    // streams with them.
    for (pw_core* lost : lostCores)
        pw_core_disconnect(lost);
    if (context)
        pw_context_destroy(context);
    if (loop)
        pw_thread_loop_destroy(loop);
}

void PipeWireFrameShare::Core::onCoreDone(void* data, std::uint32_t id, int seq)
{
    auto* self = static_cast<Core*>(data);
    if (id == PW_ID_CORE && seq == self->pendingSync) {
        self->synced = true;
        pw_thread_loop_signal(self->loop, false);
    }
}

void PipeWireFrameShare::Core::onCoreError(void* data, std::uint32_t id, int /*seq*/, int res, const char* /*message*/)
{
    auto* self = static_cast<Core*>(data);
    if (id == PW_ID_CORE && res == -EPIPE) {
        // The daemon went away: everything it listed goes with it, and the
        // connection is made again once it is back. Not from here: the core
        // is still dispatching this event.
        self->failure = res;
        self->reachable = false;
        pw_thread_loop_signal(self->loop, false);
        if (self->started)
            self->scheduleReconnect(std::chrono::milliseconds(0));
    }
}

void PipeWireFrameShare::Core::onGlobal(void* data, std::uint32_t id, std::uint32_t /*permissions*/,
                                        const char* type, std::uint32_t /*version*/, const spa_dict* props)
{
    auto* self = static_cast<Core*>(data);
    if (!props || std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0
        || !isVideoSourceClass(spa_dict_lookup(props, PW_KEY_MEDIA_CLASS)))
        return;
    auto node = std::make_unique<Node>();
    node->core = self;
    node->id = id;
    node->proxy = static_cast<pw_proxy*>(pw_registry_bind(self->registry, id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
    if (!node->proxy)
        return;
    pw_node_add_listener(reinterpret_cast<pw_node*>(node->proxy), &node->listener, &kNodeEvents, node.get());
    self->nodes[id] = std::move(node);
}

void PipeWireFrameShare::Core::onGlobalRemove(void* data, std::uint32_t id)
{
    auto* self = static_cast<Core*>(data);
    auto found = self->nodes.find(id);
    if (found == self->nodes.end())
        return;
    spa_hook_remove(&found->second->listener);
    pw_proxy_destroy(found->second->proxy);
    self->nodes.erase(found);
    self->directory.remove(id);
}

void PipeWireFrameShare::Core::onNodeInfo(void* data, const pw_node_info* info)
{
    auto* node = static_cast<Node*>(data);
    if (!info || !(info->change_mask & PW_NODE_CHANGE_MASK_PROPS) || !info->props)
        return;
    const spa_dict* props = info->props;
    if (!isVideoSourceClass(spa_dict_lookup(props, PW_KEY_MEDIA_CLASS)))
        return;
    FrameShareDescription description;
    const spa_dict_item* item = nullptr;
    spa_dict_for_each(item, props)
    {
        description.raw.insert(text(item->key), text(item->value));
    }
    description.name = text(spa_dict_lookup(props, PW_KEY_NODE_NAME));
    description.appName = text(spa_dict_lookup(props, PW_KEY_APP_NAME));
    description.uuid = text(spa_dict_lookup(props, PipeWireFrameShare::kUuidProperty));
    if (description.uuid.isEmpty())
        description.uuid = text(spa_dict_lookup(props, PW_KEY_OBJECT_SERIAL));
    node->core->directory.put(node->id, description);
}

}  // namespace tv::platform

#if defined(__clang__)
#pragma clang diagnostic pop
#endif
