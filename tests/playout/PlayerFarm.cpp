#include "PlayerFarm.h"

#include "audio/MasterAudioEngine.h"
#include "media/MediaEnginePlayer.h"
#include "platform/ManualTickSource.h"
#include "platform/NullAudioBackend.h"
#include "support/IsolatedErrorManager.h"
#include "support/TestSupport.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <vector>

namespace tv::playout::test {

class PlayerFarm::Players {
public:
    explicit Players(std::function<double()> hostClock)
        : hostClock_(std::move(hostClock)), backend_(backendOptions()), engine_(backend_, engineOptions())
    {
    }
    ~Players()
    {
        (void)tv::test::waitUntil([this] {
            return std::all_of(entries_.begin(), entries_.end(), [](const Entry& e) { return e.player.isNull(); });
        });
    }
    Players(const Players&) = delete;
    Players& operator=(const Players&) = delete;

    std::shared_ptr<media::MediaEnginePlayer> make()
    {
        auto ticks = std::make_shared<platform::ManualTickSource>();
        media::MediaEnginePlayer::Options options;
        options.audioEngine = &engine_;
        options.tickSource = ticks;
        options.errorManager = &errors_.manager();
        options.hostClock = hostClock_;
        auto player = media::MediaEnginePlayer::create(std::move(options));
        entries_.push_back(Entry{QPointer<media::MediaEnginePlayer>(player.get()), ticks});
        return player;
    }

    void tickAll()
    {
        for (const Entry& e : entries_) {
            if (!e.player.isNull())
                (void)e.ticks->tick();
        }
    }
    [[nodiscard]] int made() const { return int(entries_.size()); }
    [[nodiscard]] int live() const
    {
        return int(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.player.isNull(); }));
    }

private:
    struct Entry {
        QPointer<media::MediaEnginePlayer> player;
        std::shared_ptr<platform::ManualTickSource> ticks;
    };
    static platform::NullAudioBackend::Options backendOptions()
    {
        platform::NullAudioBackend::Options o;
        o.clocking = platform::NullAudioBackend::Clocking::manual;
        o.sampleRate = 48000;
        return o;
    }
    audio::MasterAudioEngine::Options engineOptions()
    {
        audio::MasterAudioEngine::Options o;
        o.errorManager = &errors_.manager();
        o.deviceListPollInterval = std::chrono::milliseconds(0);
        return o;
    }

    std::function<double()> hostClock_;
    tv::test::IsolatedErrorManager errors_;
    platform::NullAudioBackend backend_;
    audio::MasterAudioEngine engine_;
    std::vector<Entry> entries_;
};

PlayerFarm::PlayerFarm(std::function<double()> hostClock)
    : players_(std::make_unique<Players>(std::move(hostClock)))
{
}

PlayerFarm::~PlayerFarm() = default;

std::shared_ptr<media::MediaEnginePlayer> PlayerFarm::make()
{
    return players_->make();
}

void PlayerFarm::tickAll()
{
    players_->tickAll();
}

int PlayerFarm::made() const
{
    return players_->made();
}

int PlayerFarm::live() const
{
    return players_->live();
}

}  // namespace tv::playout::test
