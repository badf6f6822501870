/*
 * Keeps a process-wide map from tokens to shared disconnect entries, guarded by one mutex. add
 * hands out increasing tokens. disconnectAll marks every listed entry as running while it holds
 * the lock, then calls each callback without the lock and signals idle after each one. remove
 * erases an entry and blocks until its running count is back to zero, so a callback that was taken
 * for disconnectAll finishes before that input's remove returns.
 */
#include "devices/ndi/NDIInputRegistry.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace tv::devices::NDIInputRegistry {

namespace {

struct Entry {
    std::function<void()> disconnect;
    int running = 0;  // disconnects in progress
};

struct Registry {
    std::mutex mutex;
    std::condition_variable idle;
    // Held by shared_ptr so that disconnectAll's copy stays valid after remove erases the map
    // entry.
    std::map<Token, std::shared_ptr<Entry>> entries;
    // Starts at 1, so token 0 is never handed out.
    Token next = 1;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

}  // namespace

Token add(std::function<void()> disconnect)
{
    Registry& r = registry();
    const std::lock_guard guard(r.mutex);
    const Token token = r.next++;
    r.entries.emplace(token, std::make_shared<Entry>(Entry{std::move(disconnect), 0}));
    return token;
}

void remove(Token token)
{
    Registry& r = registry();
    std::unique_lock guard(r.mutex);
    const auto found = r.entries.find(token);
    if (found == r.entries.end())
        return;
    const std::shared_ptr<Entry> entry = found->second;
    r.entries.erase(found);
    // wait releases the mutex while blocked, which lets disconnectAll take it to decrement running
    // and notify.
    r.idle.wait(guard, [&entry] { return entry->running == 0; });
}

void disconnectAll()
{
    Registry& r = registry();
    std::vector<std::shared_ptr<Entry>> entries;
    {
        const std::lock_guard guard(r.mutex);
        for (const auto& [token, entry] : r.entries) {
            ++entry->running;
            entries.push_back(entry);
        }
    }
    for (const std::shared_ptr<Entry>& entry : entries) {
        entry->disconnect();
        const std::lock_guard guard(r.mutex);
        --entry->running;
        r.idle.notify_all();
    }
}

}  // namespace tv::devices::NDIInputRegistry
