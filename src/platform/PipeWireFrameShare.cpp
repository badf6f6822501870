#include "platform/PipeWireFrameShare.h"

#include "platform/DirectoryObserverEntry.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <map>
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
constexpr int kBytesPerPixel = 4;
// Largest side a client accepts, pixels.
constexpr int kMaximumSide = 16384;
// Size a server's node offers before its first frame, pixels.
constexpr int kInitialWidth = 1920;
constexpr int kInitialHeight = 1080;
// Shared-memory buffers a server's stream asks for: one being written, one
// being read, spares for a slow reader.
constexpr int kServerBuffers = 4;
// Received frames kept for reuse per client.
constexpr std::size_t kClientSpareImages = 3;
// Room for one format or buffers parameter, bytes.
constexpr std::size_t kParamBytes = 1024;

constexpr char kVideoSourceClass[] = "Video/Source";
constexpr char kVideoOutputStreamClass[] = "Stream/Output/Video";

void initialisePipeWire()
{
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

class LoopLock {
public:
    explicit LoopLock(pw_thread_loop* loop) : loop_(loop) { pw_thread_loop_lock(loop_); }
    ~LoopLock() { pw_thread_loop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pw_thread_loop* loop_;
};

QString text(const char* value)
{
    return value ? QString::fromUtf8(value) : QString();
}

// A server's node format: BGRx of one size, frames whenever they come.
const spa_pod* serverFormat(spa_pod_builder* builder, int width, int height)
{
    spa_rectangle size{std::uint32_t(width), std::uint32_t(height)};
    spa_fraction variable{0, 1};
    spa_fraction maxDefault{60, 1};
    spa_fraction maxLow{1, 1};
    spa_fraction maxHigh{1000, 1};
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_Id(SPA_VIDEO_FORMAT_BGRx), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate,
        SPA_POD_Fraction(&variable), SPA_FORMAT_VIDEO_maxFramerate,
        SPA_POD_CHOICE_RANGE_Fraction(&maxDefault, &maxLow, &maxHigh)));
}

// What a client reads: any 4-byte RGB layout, any size and rate.
const spa_pod* clientFormat(spa_pod_builder* builder)
{
    spa_rectangle sizeDefault{kInitialWidth, kInitialHeight};
    spa_rectangle sizeMin{1, 1};
    spa_rectangle sizeMax{kMaximumSide, kMaximumSide};
    spa_fraction rateDefault{60, 1};
    spa_fraction rateMin{0, 1};
    spa_fraction rateMax{1000, 1};
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&sizeDefault, &sizeMin, &sizeMax),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rateDefault, &rateMin, &rateMax)));
}

const spa_pod* buffersParam(spa_pod_builder* builder, int stride, int height, int buffers, int dataTypes)
{
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(buffers, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
        SPA_POD_Int(stride * height), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(stride), SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int(dataTypes)));
}

static_assert(std::endian::native == std::endian::little, "pixel words are read little-endian");

// One row of 4-byte pixels into BGRA with alpha 255 (a word at a time, so
// the compiler vectorises it); RGB layouts have red and blue swapped.
void copyRowOpaque(const std::uint8_t* source, std::uint8_t* target, int width, bool swapRedBlue)
{
    for (int x = 0; x < width; ++x) {
        std::uint32_t pixel;  // little-endian: B | G << 8 | R << 16 | A << 24 in BGRA order
        std::memcpy(&pixel, source + std::size_t(x) * kBytesPerPixel, sizeof pixel);
        if (swapRedBlue)
            pixel = (pixel & 0x0000FF00u) | ((pixel & 0x000000FFu) << 16) | ((pixel >> 16) & 0x000000FFu);
        pixel |= 0xFF000000u;
        std::memcpy(target + std::size_t(x) * kBytesPerPixel, &pixel, sizeof pixel);
    }
}

}  // namespace

// ---- directory ------------------------------------------------------------

class PipeWireDirectory final : public FrameShare::Directory {
public:
    std::vector<FrameShareDescription> servers() const override
    {
        std::lock_guard guard(lock_);
        std::vector<FrameShareDescription> list;
        list.reserve(nodes_.size());
        for (const auto& node : nodes_)
            list.push_back(node.second);
        return list;
    }

    std::shared_ptr<void> observe(QObject* context, FrameShare::DirectoryObserver observer) override
    {
        auto callback = std::make_shared<FrameShare::DirectoryObserver>(std::move(observer));
        std::lock_guard guard(lock_);
        observers_.push_back({context, callback});
        return callback;
    }

    // Loop thread.
    void put(std::uint32_t id, const FrameShareDescription& description)
    {
        FrameShare::DirectoryEvent event = FrameShare::DirectoryEvent::announce;
        {
            std::lock_guard guard(lock_);
            auto found = std::find_if(nodes_.begin(), nodes_.end(), [&](const auto& n) { return n.first == id; });
            if (found != nodes_.end()) {
                if (found->second == description)
                    return;
                found->second = description;
                event = FrameShare::DirectoryEvent::update;
            } else {
                nodes_.emplace_back(id, description);
            }
        }
        notify(event, description);
    }

    void remove(std::uint32_t id)
    {
        FrameShareDescription gone;
        {
            std::lock_guard guard(lock_);
            auto found = std::find_if(nodes_.begin(), nodes_.end(), [&](const auto& n) { return n.first == id; });
            if (found == nodes_.end())
                return;
            gone = found->second;
            nodes_.erase(found);
        }
        notify(FrameShare::DirectoryEvent::retire, gone);
    }

private:
    void notify(FrameShare::DirectoryEvent event, const FrameShareDescription& description)
    {
        std::vector<DirectoryObserverEntry> observers;
        {
            std::lock_guard guard(lock_);
            std::erase_if(observers_, [](const DirectoryObserverEntry& o) { return !o.context || o.callback.expired(); });
            observers = observers_;
        }
        for (const auto& observer : observers) {
            std::weak_ptr<FrameShare::DirectoryObserver> weak = observer.callback;
            QMetaObject::invokeMethod(
                observer.context.data(),
                [weak, event, description] {
                    if (auto callback = weak.lock())
                        (*callback)(event, description);
                },
                Qt::QueuedConnection);
        }
    }

    mutable std::mutex lock_;
    std::vector<std::pair<std::uint32_t, FrameShareDescription>> nodes_;  // guarded by lock_; announcement order
    std::vector<DirectoryObserverEntry> observers_;                                     // guarded by lock_
};

// ---- the connection ---------------------------------------------------------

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

namespace {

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
           && (std::strcmp(mediaClass, kVideoSourceClass) == 0 || std::strcmp(mediaClass, kVideoOutputStreamClass) == 0);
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
    LoopLock guard(loop);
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

// ---- server -----------------------------------------------------------------

namespace {

class PipeWireServer final : public FrameShare::Server {
public:
    explicit PipeWireServer(std::shared_ptr<PipeWireFrameShare::Core> core) : core_(std::move(core)) {}

    ~PipeWireServer() override
    {
        if (stream_) {
            LoopLock guard(core_->loop);
            spa_hook_remove(&listener_);
            pw_stream_destroy(stream_);
        }
    }

    PipeWireServer(const PipeWireServer&) = delete;
    PipeWireServer& operator=(const PipeWireServer&) = delete;

    // Under the loop lock.
    int connect(const QString& name, const QString& appName, const QString& uuid)
    {
        if (!core_->core)
            return core_->failure ? core_->failure.load() : -EPIPE;
        connection_ = core_->connection;
        const QByteArray nodeName = name.toUtf8();
        pw_properties* props = pw_properties_new(
            PW_KEY_MEDIA_CLASS, kVideoSourceClass, PW_KEY_MEDIA_TYPE, "Video", PW_KEY_NODE_NAME, nodeName.constData(),
            PW_KEY_NODE_DESCRIPTION, nodeName.constData(), PW_KEY_APP_NAME, appName.toUtf8().constData(),
            PipeWireFrameShare::kUuidProperty, uuid.toUtf8().constData(), nullptr);
        stream_ = pw_stream_new(core_->core, nodeName.constData(), props);
        if (!stream_)
            return errno ? -errno : -ENOMEM;
        pw_stream_add_listener(stream_, &listener_, &events(), this);
        std::uint8_t buffer[kParamBytes];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_pod* params[] = {serverFormat(&builder, kInitialWidth, kInitialHeight)};
        offeredWidth_ = kInitialWidth;
        offeredHeight_ = kInitialHeight;
        const int res = pw_stream_connect(
            stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY,
            static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
        return res < 0 ? res : 0;
    }

    bool hasClients() const override
    {
        return streaming_.load(std::memory_order_acquire) && core_->isCurrent(connection_);
    }

    bool isLost() const override { return !core_->isCurrent(connection_); }

    model::Result<void> publish(const std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow) override
    {
        if (!pixels || width <= 0 || height <= 0 || width > kMaximumSide || height > kMaximumSide
            || bytesPerRow < std::size_t(width) * kBytesPerPixel)
            return failed(-EINVAL, QStringLiteral("invalid frame"));
        if (const int error = streamError_.load(); error != 0)
            return failed(error, QStringLiteral("stream failed"));
        // The daemon went away since this server was made: its node went
        // with it, even once the backend has connected again.
        if (!core_->isCurrent(connection_))
            return failed(core_->failure ? core_->failure.load() : -EPIPE, QStringLiteral("frame-sharing service lost"));
        const std::size_t stride = std::size_t(width) * kBytesPerPixel;
        LoopLock guard(core_->loop);
        lastError_ = {};
        if (width != offeredWidth_ || height != offeredHeight_) {
            // A new size: offer it; readers renegotiate, and frames go out
            // again once they have.
            std::uint8_t buffer[kParamBytes];
            spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
            const spa_pod* params[] = {serverFormat(&builder, width, height)};
            pw_stream_update_params(stream_, params, 1);
            offeredWidth_ = width;
            offeredHeight_ = height;
        }
        if (!streaming_.load(std::memory_order_acquire) || formatWidth_ != width || formatHeight_ != height)
            return {};  // no reader, or one still agreeing on the size
        // The frame goes straight into a shared buffer. None free: every
        // buffer is still with a slow reader, and this frame is dropped.
        pw_buffer* shared = pw_stream_dequeue_buffer(stream_);
        if (!shared)
            return {};
        spa_data& plane = shared->buffer->datas[0];
        const std::size_t size = stride * std::size_t(height);
        std::uint32_t written = 0;
        if (plane.data && plane.maxsize >= size) {
            auto* target = static_cast<std::uint8_t*>(plane.data);
            if (bytesPerRow == stride) {
                std::memcpy(target, pixels, size);
            } else {
                for (int y = 0; y < height; ++y)
                    std::memcpy(target + stride * std::size_t(y), pixels + bytesPerRow * std::size_t(y), stride);
            }
            written = std::uint32_t(size);
        }
        plane.chunk->offset = 0;
        plane.chunk->stride = std::int32_t(stride);
        plane.chunk->size = written;
        pw_stream_queue_buffer(stream_, shared);
        pw_stream_trigger_process(stream_);
        return {};
    }

    FrameShareError lastError() const override { return lastError_; }

private:
    model::Result<void> failed(int code, QString message)
    {
        lastError_ = {code, message, false};
        return model::fail(std::move(message));
    }

    static const pw_stream_events& events()
    {
        static const pw_stream_events table = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.state_changed = &PipeWireServer::onStateChanged;
            e.param_changed = &PipeWireServer::onParamChanged;
            return e;
        }();
        return table;
    }

    // ---- loop thread ----
    static void onStateChanged(void* data, pw_stream_state /*old*/, pw_stream_state state, const char* /*error*/)
    {
        auto* self = static_cast<PipeWireServer*>(data);
        self->streaming_.store(state == PW_STREAM_STATE_STREAMING, std::memory_order_release);
        if (state == PW_STREAM_STATE_ERROR)
            self->streamError_ = -EIO;
    }

    static void onParamChanged(void* data, std::uint32_t id, const spa_pod* param)
    {
        auto* self = static_cast<PipeWireServer*>(data);
        if (id != SPA_PARAM_Format || !param)
            return;
        spa_video_info_raw info{};
        if (spa_format_video_raw_parse(param, &info) < 0)
            return;
        self->formatWidth_ = int(info.size.width);
        self->formatHeight_ = int(info.size.height);
        std::uint8_t buffer[kParamBytes];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_pod* params[] = {buffersParam(&builder, self->formatWidth_ * kBytesPerPixel, self->formatHeight_,
                                                kServerBuffers, 1 << SPA_DATA_MemFd)};
        pw_stream_update_params(self->stream_, params, 1);
    }

    std::shared_ptr<PipeWireFrameShare::Core> core_;
    std::uint64_t connection_ = 0;  // set once, under the loop lock, before any use
    pw_stream* stream_ = nullptr;
    spa_hook listener_{};
    std::atomic<bool> streaming_{false};
    std::atomic<int> streamError_{0};
    int offeredWidth_ = 0;   // under the loop lock
    int offeredHeight_ = 0;  // under the loop lock
    int formatWidth_ = 0;    // under the loop lock
    int formatHeight_ = 0;   // under the loop lock
    FrameShareError lastError_;  // owner thread
};

// ---- client -----------------------------------------------------------------

class PipeWireClient final : public FrameShare::Client {
public:
    PipeWireClient(std::shared_ptr<PipeWireFrameShare::Core> core, FrameShare::NewFrameHandler handler)
        : core_(std::move(core)), handler_(std::move(handler))
    {
    }

    ~PipeWireClient() override { stop(); }

    PipeWireClient(const PipeWireClient&) = delete;
    PipeWireClient& operator=(const PipeWireClient&) = delete;

    // Under the loop lock. `target` is the node's object serial.
    void connect(const QString& target)
    {
        if (!core_->core)
            return;
        connection_ = core_->connection;
        pw_properties* props =
            pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_TARGET_OBJECT,
                              target.toUtf8().constData(), PW_KEY_NODE_DONT_RECONNECT, "true", nullptr);
        stream_ = pw_stream_new(core_->core, "Tessaro Vanta input", props);
        if (!stream_)
            return;
        pw_stream_add_listener(stream_, &listener_, &events(), this);
        std::uint8_t buffer[kParamBytes];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_pod* params[] = {clientFormat(&builder)};
        const int res = pw_stream_connect(
            stream_, PW_DIRECTION_INPUT, PW_ID_ANY,
            static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
        valid_ = res >= 0;
    }

    bool isValid() const override { return valid_.load(std::memory_order_acquire) && core_->isCurrent(connection_); }

    std::shared_ptr<const FrameShareImage> newestFrame() const override
    {
        std::lock_guard guard(frameLock_);
        return newest_;
    }

    void stop() override
    {
        valid_ = false;
        LoopLock guard(core_->loop);
        if (stream_) {
            spa_hook_remove(&listener_);
            pw_stream_destroy(stream_);
            stream_ = nullptr;
        }
    }

private:
    static const pw_stream_events& events()
    {
        static const pw_stream_events table = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.state_changed = &PipeWireClient::onStateChanged;
            e.param_changed = &PipeWireClient::onParamChanged;
            e.process = &PipeWireClient::onProcess;
            return e;
        }();
        return table;
    }

    // ---- loop thread ----
    static void onStateChanged(void* data, pw_stream_state old, pw_stream_state state, const char* /*error*/)
    {
        auto* self = static_cast<PipeWireClient*>(data);
        // An error, or the link dropped once made (the server went).
        if (state == PW_STREAM_STATE_ERROR || (state == PW_STREAM_STATE_UNCONNECTED && old != PW_STREAM_STATE_UNCONNECTED))
            self->valid_ = false;
    }

    static void onParamChanged(void* data, std::uint32_t id, const spa_pod* param)
    {
        auto* self = static_cast<PipeWireClient*>(data);
        if (id != SPA_PARAM_Format || !param)
            return;
        spa_video_info_raw info{};
        if (spa_format_video_raw_parse(param, &info) < 0)
            return;
        self->format_ = info;
        std::uint8_t buffer[kParamBytes];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_pod* params[] = {buffersParam(&builder, int(info.size.width) * kBytesPerPixel, int(info.size.height),
                                                kServerBuffers, (1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))};
        pw_stream_update_params(self->stream_, params, 1);
    }

    static void onProcess(void* data)
    {
        auto* self = static_cast<PipeWireClient*>(data);
        // Only the newest buffer counts; older ones go straight back.
        pw_buffer* newest = nullptr;
        while (pw_buffer* buffer = pw_stream_dequeue_buffer(self->stream_)) {
            if (newest)
                pw_stream_queue_buffer(self->stream_, newest);
            newest = buffer;
        }
        if (!newest)
            return;
        const bool kept = self->keep(newest->buffer->datas[0]);
        pw_stream_queue_buffer(self->stream_, newest);
        if (kept && self->handler_)
            self->handler_();
    }

    // Copies one shared buffer into the newest image; false when it holds
    // no whole frame.
    bool keep(const spa_data& plane)
    {
        const int width = int(format_.size.width);
        const int height = int(format_.size.height);
        if (!plane.data || !plane.chunk || width <= 0 || height <= 0)
            return false;
        const std::size_t rowBytes = std::size_t(width) * kBytesPerPixel;
        const std::size_t stride = plane.chunk->stride > 0 ? std::size_t(plane.chunk->stride) : rowBytes;
        const std::size_t offset = plane.chunk->offset % std::max<std::uint32_t>(plane.maxsize, 1);
        const std::size_t needed = stride * std::size_t(height - 1) + rowBytes;
        if (stride < rowBytes || plane.chunk->size < needed || offset + needed > plane.maxsize)
            return false;
        const bool swapRedBlue = format_.format == SPA_VIDEO_FORMAT_RGBx || format_.format == SPA_VIDEO_FORMAT_RGBA;
        std::shared_ptr<FrameShareImage> image = spareImage(width, height);
        const auto* source = static_cast<const std::uint8_t*>(plane.data) + offset;
        for (int y = 0; y < height; ++y)
            copyRowOpaque(source + stride * std::size_t(y), image->pixels.data() + rowBytes * std::size_t(y), width,
                          swapRedBlue);
        std::lock_guard guard(frameLock_);
        newest_ = std::move(image);
        return true;
    }

    // An image nobody else holds, of this size, from the spares; a new one
    // when all are held.
    std::shared_ptr<FrameShareImage> spareImage(int width, int height)
    {
        std::shared_ptr<FrameShareImage> image;
        {
            std::lock_guard guard(frameLock_);
            for (auto& spare : spares_)
                if (spare && spare.use_count() == 1 && spare != newest_) {
                    image = spare;
                    break;
                }
            if (!image) {
                image = std::make_shared<FrameShareImage>();
                if (spares_.size() < kClientSpareImages)
                    spares_.push_back(image);
            }
        }
        image->width = width;
        image->height = height;
        image->bytesPerRow = std::size_t(width) * kBytesPerPixel;
        image->pixels.resize(image->bytesPerRow * std::size_t(height));
        return image;
    }

    std::shared_ptr<PipeWireFrameShare::Core> core_;
    const FrameShare::NewFrameHandler handler_;
    std::uint64_t connection_ = 0;  // set once, under the loop lock, before valid_
    pw_stream* stream_ = nullptr;   // under the loop lock
    spa_hook listener_{};
    std::atomic<bool> valid_{false};
    spa_video_info_raw format_{};  // loop thread

    mutable std::mutex frameLock_;
    std::shared_ptr<const FrameShareImage> newest_;          // guarded by frameLock_
    std::vector<std::shared_ptr<FrameShareImage>> spares_;   // guarded by frameLock_
};

}  // namespace

// ---- backend ----------------------------------------------------------------

std::shared_ptr<PipeWireFrameShare> PipeWireFrameShare::create()
{
    return create(Options{});
}

std::shared_ptr<PipeWireFrameShare> PipeWireFrameShare::create(Options options)
{
    // The daemon named now, also for every later reconnection.
    if (options.remote.isEmpty())
        options.remote = qEnvironmentVariable("PIPEWIRE_REMOTE");
    return std::make_shared<PipeWireFrameShare>(Private{}, std::move(options));
}

PipeWireFrameShare::PipeWireFrameShare(Private, Options options) : core_(std::make_shared<Core>(std::move(options)))
{
    core_->start();
}

PipeWireFrameShare::~PipeWireFrameShare() = default;

bool PipeWireFrameShare::isServiceReachable() const
{
    return core_->reachable.load();
}

FrameShare::Directory& PipeWireFrameShare::directory()
{
    return core_->directory;
}

std::unique_ptr<FrameShare::Server> PipeWireFrameShare::createServer(const QString& name, const QString& appName,
                                                                     const QString& uuid, FrameShareError* error)
{
    if (!core_->reachable) {
        if (error)
            *error = {core_->failure.load(), QStringLiteral("the PipeWire daemon cannot be reached"), true};
        return nullptr;
    }
    auto server = std::make_unique<PipeWireServer>(core_);
    int res = 0;
    {
        LoopLock guard(core_->loop);
        res = server->connect(name, appName, uuid);
    }
    if (res < 0) {
        if (error)
            *error = {res, QStringLiteral("the video source stream could not be made"), false};
        return nullptr;
    }
    return server;
}

std::unique_ptr<FrameShare::Client> PipeWireFrameShare::createClient(const FrameShareDescription& description,
                                                                     NewFrameHandler onNewFrame)
{
    auto client = std::make_unique<PipeWireClient>(core_, std::move(onNewFrame));
    const QString serial = description.raw.value(QStringLiteral(PW_KEY_OBJECT_SERIAL)).toString();
    if (core_->reachable && !serial.isEmpty()) {
        LoopLock guard(core_->loop);
        client->connect(serial);
    }
    return client;
}

std::shared_ptr<FrameShare> FrameShare::system()
{
    static const std::shared_ptr<FrameShare> backend = PipeWireFrameShare::create();
    return backend;
}

}  // namespace tv::platform

#if defined(__clang__)
#pragma clang diagnostic pop
#endif
