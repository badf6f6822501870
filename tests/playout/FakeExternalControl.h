#pragma once
// The external-control manager: records the hub's calls in `calls` and
// publishes the timecode the test sets. Main thread.

#include "model/SMPTETimecode.h"
#include "playout/ExternalControl.h"
#include "playout/Subscription.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace tv::playout {
class PlaylistManager;
}

namespace tv::playout::test {

// A published value as the external-control readers keep one: set()
// delivers to every live handler, subscribe() delivers the current value
// first. Handlers may end their own or other subscriptions while called.
template <typename T>
class FakePublisher {
public:
    explicit FakePublisher(T initial) : state_(std::make_shared<State>(State{std::move(initial), {}, 0})) {}

    Subscription subscribe(std::function<void(const T&)> handler)
    {
        const int id = state_->nextId++;
        state_->handlers.emplace(id, handler);
        handler(state_->value);
        return Subscription([weak = std::weak_ptr<State>(state_), id] {
            if (const auto state = weak.lock())
                state->handlers.erase(id);
        });
    }
    void set(T value)
    {
        state_->value = std::move(value);
        const auto handlers = state_->handlers;  // a handler may unsubscribe
        for (const auto& [id, handler] : handlers) {
            if (state_->handlers.contains(id))
                handler(state_->value);
        }
    }
    [[nodiscard]] const T& value() const { return state_->value; }
    [[nodiscard]] int subscribers() const { return int(state_->handlers.size()); }

private:
    struct State {
        T value;
        std::map<int, std::function<void(const T&)>> handlers;
        int nextId = 0;
    };
    std::shared_ptr<State> state_;
};

class FakeExternalControl final : public ExternalControl {
public:
    FakeExternalControl();
    ~FakeExternalControl() override;

    void attachHub(PlaylistManager* manager) override;
    void observePlaylistState() override;
    void stopAllEngines() override;

    std::optional<model::SMPTETimecode> ltcTimecode() override;
    bool isLTCSignalPresent() override;
    std::optional<model::SMPTETimecode> mtcTimecode() override;
    bool isMTCSignalPresent() override;
    Subscription subscribeLTCTimecode(TimecodeHandler handler) override;
    Subscription subscribeLTCSignal(SignalHandler handler) override;
    Subscription subscribeMTCTimecode(TimecodeHandler handler) override;
    Subscription subscribeMTCSignal(SignalHandler handler) override;
    Subscription observeChanges(std::function<void()> handler) override;

    // As a reader publishes: the value, then the flag it sets, then the
    // manager's change signal.
    void receiveLTC(const model::SMPTETimecode& timecode);
    void receiveMTC(const model::SMPTETimecode& timecode);
    void loseLTC();
    void loseMTC();

    FakePublisher<std::optional<model::SMPTETimecode>> ltc{std::nullopt};
    FakePublisher<bool> ltcSignal{false};
    FakePublisher<std::optional<model::SMPTETimecode>> mtc{std::nullopt};
    FakePublisher<bool> mtcSignal{false};
    FakePublisher<int> changes{0};
    QPointer<PlaylistManager> hub;
    QStringList calls;
};

}  // namespace tv::playout::test
