#pragma once
// InProcessFrameShare: a FrameShare backend that lives in memory, for unit
// tests. Servers made here are announced in its directory and hand their
// frames straight to its clients; tests announce, retire and update other
// programs' servers, push frames for them, and inject failures (service
// unreachable, server creation, publish, invalid clients).
//
// Threads: any; one internal mutex. Observers run on their context's
// thread (directly when the change is made there); new-frame handlers run
// on the publishing thread, outside the lock.

#include "platform/FrameShare.h"

#include <mutex>
#include <optional>

namespace tv::platform {

class InProcessFrameShare final : public FrameShare, public std::enable_shared_from_this<InProcessFrameShare> {
public:
    [[nodiscard]] static std::shared_ptr<InProcessFrameShare> create();

    // ---- FrameShare ----
    [[nodiscard]] bool isServiceReachable() const override;
    [[nodiscard]] Directory& directory() override;
    [[nodiscard]] std::unique_ptr<Server> createServer(const QString& name, const QString& appName,
                                                       const QString& uuid, FrameShareError* error) override;
    [[nodiscard]] std::unique_ptr<Client> createClient(const FrameShareDescription& description,
                                                       NewFrameHandler onNewFrame) override;

    // ---- what tests script ----
    void setServiceReachable(bool reachable);
    // The service goes away and comes back at once: every server made so
    // far is lost (no clients, publishing fails with -32).
    void loseService();
    // The next `count` createServer calls fail with `code`.
    void failServerCreations(int count, int code);
    // Every publish fails with `code` until cleared with std::nullopt.
    void setPublishFailure(std::optional<int> code);
    // Whether servers made here report clients.
    void setClientsConnected(bool connected);
    // The next `count` clients are made invalid.
    void failClientCreations(int count);
    // Another program's server comes, changes or goes.
    void announce(const FrameShareDescription& description);
    void update(const FrameShareDescription& description);
    void retire(const FrameShareDescription& description);
    // A frame from the server whose uuid (else name) is `description`'s.
    void pushFrame(const FrameShareDescription& description, std::shared_ptr<const FrameShareImage> frame);

    // ---- what tests read ----
    [[nodiscard]] int serversCreated() const;
    [[nodiscard]] int serversAlive() const;
    [[nodiscard]] int publishedFrames() const;  // successful publishes
    [[nodiscard]] int clientsCreated() const;

    struct State;

private:
    struct Private {};

public:
    explicit InProcessFrameShare(Private);
    ~InProcessFrameShare() override;

private:
    class DirectoryImpl;
    class ServerImpl;
    class ClientImpl;

    void notify(DirectoryEvent event, const FrameShareDescription& description);
    void deliver(const FrameShareDescription& to, const std::shared_ptr<const FrameShareImage>& frame);

    std::shared_ptr<State> state_;
    std::unique_ptr<DirectoryImpl> directory_;
};

}  // namespace tv::platform
