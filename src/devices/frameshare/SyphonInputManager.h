#pragma once
// Frame sharing over PipeWire: a consumer stream on another program's video node.
// SyphonInputManager: a client of one frame-sharing server of another
// program, as a composition's layer shows it. Connects by a key: the
// server's uuid or name exactly, else a part of its name or program name
// (case ignored). Copies every new frame into a BGRA buffer of its own pool
// (rebuilt only when the size changes) and keeps only the newest. When its
// server retires it reports the loss once and disconnects; it never
// reconnects by itself.
//
// An empty or blank key connects nothing: every name contains the empty
// text, so it would put some other program's output on air.
//
// Threads: connect and disconnect on the main thread (where the retire
// observer runs too); the new-frame handler on the backend's thread;
// copyLatestFrame on the owner's render queue. `lock_` guards the fields
// marked below; frames are copied outside it.

#include "compositor/SyphonInput.h"
#include "platform/FrameShare.h"

#include <QString>

#include <memory>
#include <mutex>
#include <optional>

class QObject;

namespace tv::diagnostics {
class ErrorManager;
}

namespace tv::media {
class PixelBufferPool;
}

namespace tv::devices {

class SyphonInputManager final : public compositor::SyphonInput,
                                 public std::enable_shared_from_this<SyphonInputManager> {
public:
    // The name kept for a server whose description has none.
    static constexpr char kDefaultServerName[] = "Frame-Sharing Server";

    struct Options {
        // The system backend when null.
        std::shared_ptr<platform::FrameShare> backend;
        // The shared manager when null. Non-owning.
        diagnostics::ErrorManager* errorManager = nullptr;
    };

    [[nodiscard]] static std::shared_ptr<SyphonInputManager> create(Options options);
    // On the system backend and the shared error manager.
    [[nodiscard]] static std::shared_ptr<SyphonInputManager> create();
    ~SyphonInputManager() override;

    // ---- main thread ----
    // Connects by `serverName` as the key; with `applicationName`, only
    // that program's servers are looked at.
    bool connect(const QString& serverName, const std::optional<QString>& applicationName) override;
    bool connect(const QString& serverKey) { return connect(serverKey, std::nullopt); }
    void disconnect() override;
    [[nodiscard]] bool isConnected() const;
    [[nodiscard]] std::optional<QString> currentServerName() const;

    // ---- any thread ----
    [[nodiscard]] std::shared_ptr<media::PixelBuffer> copyLatestFrame() override;

private:
    struct Private {};

public:
    SyphonInputManager(Private, Options options);

private:
    bool connectClient(const platform::FrameShareDescription& description);
    void observeRetire();
    void handleRetire(const platform::FrameShareDescription& retired);
    // Backend thread (and connect): keeps the client's newest frame.
    void handleNewFrame();
    // The client's newest frame in a pooled buffer; nullptr when there is
    // none or no buffer can be had.
    std::shared_ptr<media::PixelBuffer> bufferFromClient(const platform::FrameShare::Client& client);

    const std::shared_ptr<platform::FrameShare> backend_;
    diagnostics::ErrorManager* const errorManager_;
    // Where the retire observer runs: made on the main thread, deleted there
    // (deleteLater) whichever thread releases the input last.
    struct LaterDeleter {
        void operator()(QObject* object) const;
    };
    std::unique_ptr<QObject, LaterDeleter> context_;
    std::shared_ptr<void> retireObserver_;  // main thread

    mutable std::mutex lock_;
    std::shared_ptr<platform::FrameShare::Client> client_;  // guarded by lock_
    std::shared_ptr<media::PixelBuffer> latestFrame_;       // guarded by lock_
    std::shared_ptr<media::PixelBufferPool> pool_;          // guarded by lock_; kept across connections
    std::optional<QString> currentServerName_;              // guarded by lock_
    QString currentServerUuid_;                             // guarded by lock_
    bool isConnected_ = false;                              // guarded by lock_
};

}  // namespace tv::devices
