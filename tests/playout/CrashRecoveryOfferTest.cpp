// The crash-recovery offer on the hub: when a snapshot is offered, with
// which message, and what restoring and discarding do.

#include "PlayoutFixture.h"

#include "model/ProjectData.h"
#include "model/SessionRecoveryData.h"
#include "playout/SessionRecovery.h"

#include <QDateTime>
#include <QLocale>

namespace tv::playout::test {
namespace {

using model::MediaType;

// Recovery double: answers from fields the test sets, counts each loadSnapshot and clearSnapshot
// call, and hands out a temporary UserDefaults it owns.
class RecordingSessionRecovery final : public SessionRecovery {
public:
    bool hasRecoverableSession() override { return recoverable; }
    std::optional<model::SessionRecoveryData> loadSnapshot() override
    {
        ++loads;
        return snapshot;
    }
    void clearSnapshot() override { ++clears; }
    platform::UserDefaults& userDefaults() override { return *defaults; }

    bool recoverable = false;
    std::optional<model::SessionRecoveryData> snapshot;
    int loads = 0;
    int clears = 0;
    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
};

// Builds a snapshot holding `count` wait cues of 10 s each. The timestamp is stored in UTC, so the
// hub's message has to show it converted back to local time.
model::SessionRecoveryData snapshotWithCues(int count, QDateTime when)
{
    std::vector<model::PlaylistItem> items;
    for (int i = 0; i < count; ++i)
        items.push_back(cue("cue", MediaType::wait, 10.0));
    model::SessionRecoveryData data;
    data.timestamp = when.toUTC();
    // Only the item list is filled; every optional part of the project data is left empty.
    data.projectData = model::ProjectData(1, std::move(items), std::nullopt, std::nullopt, std::nullopt,
                                          std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    return data;
}

class CrashRecoveryOffer : public PlayoutFixture {
protected:
    CrashRecoveryOffer()
    {
        // This is set before the first hub() call below, so the hub is built with this recovery
        // double in its services.
        adjustServices = [this](PlayoutServices& s) { s.sessionRecovery = &recovery; };
        // A fixed US English locale pins the date format in the expected message. The destructor
        // puts the system locale back.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The hub's own start-up check finds nothing to offer; the entries of
        // its start-up are not the offer's.
        (void)hub();
        // Events are pumped so start-up work logs now. The history is then cleared so only the
        // offer's own entries remain.
        tv::test::pumpEvents();
        errors.manager().clearHistory();
    }
    ~CrashRecoveryOffer() override { QLocale::setDefault(QLocale::system()); }

    // The offer's own entries. Other start-up work (the audio device
    // monitor, for one) may still log on a later turn under load, so
    // entries of other sources are left out.
    [[nodiscard]] QStringList messages()
    {
        tv::test::pumpEvents();
        QStringList texts;
        for (const diagnostics::ErrorLogEntry& entry : errors.history()) {
            // Entries from other sources are skipped by their prefix, not by when they were
            // logged.
            if (!entry.message.startsWith(QStringLiteral("[SessionRecovery]")))
                continue;
            // Every offer entry must be logged as info in the general category.
            EXPECT_EQ(entry.severity, diagnostics::ErrorSeverity::info);
            EXPECT_EQ(entry.category, diagnostics::KnownErrorCategory::general);
            texts << entry.message;
        }
        return texts;
    }
    void offer(int cues)
    {
        recovery.recoverable = true;
        recovery.snapshot = snapshotWithCues(cues, capturedAt);
        // Each offer marks the session recoverable and supplies a fresh snapshot before the hub
        // checks.
        hub().checkForCrashRecovery();
    }

    // Local wall-clock time; snapshotWithCues stores it as UTC.
    const QDateTime capturedAt{QDate(2026, 3, 7), QTime(14, 5)};  // local time
    RecordingSessionRecovery recovery;
};

TEST_F(CrashRecoveryOffer, SnapshotWithCuesIsOfferedWithItsTimeAndCueCount)
{
    offer(12);

    ASSERT_NE(hub().pendingCrashRecovery(), nullptr);
    EXPECT_EQ(hub().pendingCrashRecovery()->projectData.items().size(), 12u);
    // The time is formatted with the same default locale and short format, so the expectation does
    // not depend on the platform's time style.
    const QString time = QLocale().toString(QTime(14, 5), QLocale::ShortFormat);
    EXPECT_EQ(messages(), QStringList{"[SessionRecovery] Unclean shutdown detected. Available recovery snapshot from "
                                      "Mar/7/2026 " +
                                      time + " with 12 cues."});
}

TEST_F(CrashRecoveryOffer, OneCueStillSaysCues)
{
    offer(1);
    ASSERT_EQ(messages().size(), 1);
    // The count is not made singular: one cue still reads "1 cues".
    EXPECT_TRUE(messages().front().endsWith(" with 1 cues.")) << messages().front().toStdString();
}

TEST_F(CrashRecoveryOffer, NoOfferAfterAnOrderlyQuitOrForAnUnreadableOrEmptySnapshot)
{
    const struct {
        const char* what;
        bool recoverable;
        std::optional<model::SessionRecoveryData> snapshot;
    } cases[] = {
        {"orderly quit", false, snapshotWithCues(3, capturedAt)},
        {"unreadable snapshot", true, std::nullopt},
        {"no cues", true, snapshotWithCues(0, capturedAt)},
    };
    // The three cases run on one hub in turn. Each must leave no pending offer and must not clear
    // the snapshot file.
    for (const auto& c : cases) {
        recovery.recoverable = c.recoverable;
        recovery.snapshot = c.snapshot;
        hub().checkForCrashRecovery();
        EXPECT_EQ(hub().pendingCrashRecovery(), nullptr) << c.what;
        EXPECT_EQ(recovery.clears, 0) << c.what << ": the file is left in place";
    }
    // None of the three refusals logs an offer entry.
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(CrashRecoveryOffer, RestoreHandsTheSnapshotOnDeletesItAndWritesANewOneAtOnce)
{
    offer(12);
    int changes = 0;
    // Counts each pendingCrashRecoveryChanged emission during the restore.
    QObject::connect(&hub(), &PlaylistManager::pendingCrashRecoveryChanged, [&changes] { ++changes; });

    hub().restoreCrashRecovery();

    ASSERT_EQ(projectFiles.restored.size(), 1u);
    EXPECT_EQ(projectFiles.restored[0].projectData.items().size(), 12u);
    EXPECT_EQ(hub().pendingCrashRecovery(), nullptr);
    // The offer is dropped with exactly one change signal.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(recovery.clears, 1);
    // After the snapshot file is cleared, one immediate snapshot is asked for, so a fresh one
    // exists at once.
    EXPECT_EQ(projectFiles.snapshotsNow, 1);
}

TEST_F(CrashRecoveryOffer, RestoreWithoutAnOfferDoesNothing)
{
    // With no pending offer, restore hands nothing on, clears nothing and asks for no snapshot.
    hub().restoreCrashRecovery();

    EXPECT_TRUE(projectFiles.restored.empty());
    EXPECT_EQ(recovery.clears, 0);
    EXPECT_EQ(projectFiles.snapshotsNow, 0);
}

TEST_F(CrashRecoveryOffer, DiscardDropsTheOfferDeletesTheSnapshotAndSaysSo)
{
    // The offer's own message is consumed and the history cleared, so only the discard's entry is
    // compared.
    offer(12);
    (void)messages();
    errors.manager().clearHistory();

    hub().discardCrashRecovery();

    EXPECT_EQ(hub().pendingCrashRecovery(), nullptr);
    EXPECT_EQ(recovery.clears, 1);
    EXPECT_TRUE(projectFiles.restored.empty());
    EXPECT_EQ(messages(), QStringList{"[SessionRecovery] User discarded crashed session recovery snapshot."});
}

TEST_F(CrashRecoveryOffer, DiscardWithoutAnOfferStillDeletesTheFileAndSaysSo)
{
    // Discard clears the snapshot file and logs even when nothing was offered.
    hub().discardCrashRecovery();

    EXPECT_EQ(recovery.clears, 1);
    EXPECT_EQ(messages(), QStringList{"[SessionRecovery] User discarded crashed session recovery snapshot."});
}

}  // namespace
}  // namespace tv::playout::test
