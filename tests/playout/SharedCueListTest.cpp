// The hub's shared cue list: a share taken for a save or a snapshot keeps
// the cues it was taken with whatever the hub stores later, and without a
// holder a store edits the list in place instead of copying it.

#include "CueListFixture.h"

#include <functional>

namespace tv::playout::test {
namespace {

QStringList namesOf(const std::vector<model::PlaylistItem>& list)
{
    QStringList out;
    for (const auto& c : list)
        out << c.name;
    return out;
}

class SharedCueList : public CueListFixture {};

struct StoreCase {
    const char* label;
    std::function<void(PlaylistManager&)> store;
    QStringList after;
};

TEST_F(SharedCueList, AShareKeepsItsCuesWhateverTheHubStoresLater)
{
    const std::vector<StoreCase> cases = {
        {"setItems", [](PlaylistManager& h) { h.setItems(CueListFixture::waits(1)); }, {"c1"}},
        {"editItems",
         [](PlaylistManager& h) {
             h.editItems([](std::vector<model::PlaylistItem>& list) { list[1].name = QStringLiteral("renamed"); });
         },
         {"c1", "renamed", "c3"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.label);
        load(waits(3));
        const auto shared = hub().sharedItems();
        int stores = 0;
        const auto connection = QObject::connect(&hub(), &PlaylistManager::itemsChanged, [&] { ++stores; });
        const size_t snapshotsBefore = projectFiles.snapshots.size();
        k.store(hub());
        QObject::disconnect(connection);
        EXPECT_EQ(namesOf(*shared), (QStringList{"c1", "c2", "c3"}));
        EXPECT_EQ(names(), k.after);
        EXPECT_EQ(stores, 1) << "one store, one change";
        EXPECT_EQ(projectFiles.snapshots.size(), snapshotsBefore + 1) << "each store asks for a snapshot";
    }
}

TEST_F(SharedCueList, AnEditCopiesTheListOnlyWhileAShareIsHeld)
{
    load(waits(3));
    const auto rename = [](std::vector<model::PlaylistItem>& list) { list[0].name = QStringLiteral("x"); };
    const auto* unshared = hub().sharedItems().get();
    hub().editItems(rename);
    EXPECT_EQ(hub().sharedItems().get(), unshared) << "nobody held the list: edited in place";

    const auto held = hub().sharedItems();
    hub().editItems(rename);
    EXPECT_NE(hub().sharedItems().get(), held.get()) << "a held list is left to its holder";
    EXPECT_EQ(&hub().items(), hub().sharedItems().get()) << "items() reads the current list";
}

}  // namespace
}  // namespace tv::playout::test
