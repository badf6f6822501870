// The list of other programs' frame-sharing servers: what is listed, under
// which id and name, in which order, and that it follows the directory.

#include "devices/frameshare/SyphonServerDiscovery.h"
#include "platform/InProcessFrameShare.h"

#include <gtest/gtest.h>

using namespace tv::devices;
using tv::platform::FrameShareDescription;
using tv::platform::InProcessFrameShare;

namespace {

// Builds a directory entry from a server name, a program name and an optional uuid, leaving the
// fourth field default-constructed; leaving out the uuid lets a test check how the id is formed
// without one.
FrameShareDescription serverSyphonServerDiscovery(const char* name, const char* appName, const char* uuid = "")
{
    return {QString::fromUtf8(name), QString::fromUtf8(appName), QString::fromUtf8(uuid), {}};
}

// Collects each listed server's displayName in list order, so a whole ordering can be checked with
// one QStringList comparison.
QStringList displayNames(const std::vector<SyphonServerInfo>& servers)
{
    QStringList names;
    for (const auto& s : servers)
        names << s.displayName();
    return names;
}

}  // namespace

// Numbers in names compare by value, so 2 comes before 9 and 9 before 10, and letters compare
// without regard to case. That makes "app - clip 2" (u2) and "App - Clip 2" (u3) equal, so the
// sort must be stable to keep them in directory order. "Beta" has no program name and shows no
// "App - " prefix; it sorts last because B follows A.
TEST(SyphonServerDiscovery, SortsNumbersByValueIgnoringCaseAndKeepsDirectoryOrderForTies)
{
    const auto listed = SyphonServerDiscovery::listedServers({
        serverSyphonServerDiscovery("Clip 10", "App", "u1"),
        serverSyphonServerDiscovery("clip 2", "app", "u2"),
        serverSyphonServerDiscovery("Clip 2", "App", "u3"),
        serverSyphonServerDiscovery("Beta", "", "u4"),
        serverSyphonServerDiscovery("Clip 9", "App", "u5"),
    });
    EXPECT_EQ(displayNames(listed), (QStringList{QStringLiteral("app - clip 2"), QStringLiteral("App - Clip 2"),
                                                 QStringLiteral("App - Clip 9"), QStringLiteral("App - Clip 10"),
                                                 QStringLiteral("Beta")}));
    EXPECT_EQ(listed[0].id, QStringLiteral("u2"));  // stable: equal names keep directory order
    EXPECT_EQ(listed[1].id, QStringLiteral("u3"));
}

// Each case gives only the sign that compareNaturally must return, and the loop folds the real
// result to -1, 0 or 1 before comparing. Leading zeros do not change a number's value, so x007
// equals x7. The pair x7 and x07a also has equal numbers, but x7 ends first, so it sorts first,
// just as "Clip" sorts before "Clip 1".
TEST(SyphonServerDiscovery, NaturalComparisonTable)
{
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    const Case cases[] = {
        {"App - Clip 2", "App - Clip 10", -1}, {"a", "B", -1},       {"x007", "x7", 0},
        {"x7", "x07a", -1},                    {"Clip", "Clip 1", -1}, {"10", "9", 1},
        {"abc", "ABC", 0},
    };
    for (const auto& c : cases) {
        const int order = compareNaturally(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
        // The streamed text names the failing pair, since a single loop checks every case.
        EXPECT_EQ(order < 0 ? -1 : (order > 0 ? 1 : 0), c.order) << c.a << " vs " << c.b;
    }
}

// An entry is hidden when either its server name or its program name equals the program's own
// name, so only "c" is left, because it matches neither.
TEST(SyphonServerDiscovery, OwnServerIsHiddenByNameOrProgramName)
{
    const auto listed = SyphonServerDiscovery::listedServers({
        serverSyphonServerDiscovery("Tessaro Vanta", "Tessaro Vanta", "own"),
        serverSyphonServerDiscovery("Tessaro Vanta", "Other", "a"),
        serverSyphonServerDiscovery("Main", "Tessaro Vanta", "b"),
        serverSyphonServerDiscovery("Main", "Other", "c"),
    });
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, QStringLiteral("c"));
}

// Without a uuid, the id is built as program name, hyphen, server name, and uuid stays a null
// QString. An empty server name becomes "Unnamed Server", and displayName joins it with the
// program name. A uuid that is given is still used as the id.
TEST(SyphonServerDiscovery, MissingFieldsTakeTheirDefaults)
{
    const auto listed = SyphonServerDiscovery::listedServers({serverSyphonServerDiscovery("Main", "Resolume"), serverSyphonServerDiscovery("", "Tool", "u9")});
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id, QStringLiteral("Resolume-Main"));  // no uuid: appName-name
    EXPECT_EQ(listed[0].uuid, QString());
    EXPECT_EQ(listed[1].name, QStringLiteral("Unnamed Server"));
    EXPECT_EQ(listed[1].displayName(), QStringLiteral("Tool - Unnamed Server"));
    EXPECT_EQ(listed[1].id, QStringLiteral("u9"));
}

// The server announced before the discovery object is built is already listed. After that, each
// announce, update or retire on the InProcessFrameShare backend re-sorts the list and emits
// availableServersChanged once.
TEST(SyphonServerDiscovery, FollowsAnnounceUpdateAndRetire)
{
    auto backend = InProcessFrameShare::create();
    backend->announce(serverSyphonServerDiscovery("One", "App", "u1"));
    SyphonServerDiscovery discovery(backend);
    int changes = 0;
    QObject::connect(&discovery, &SyphonServerDiscovery::availableServersChanged, [&] { ++changes; });
    ASSERT_EQ(discovery.availableServers().size(), 1u);

    backend->announce(serverSyphonServerDiscovery("Two", "App", "u2"));
    EXPECT_EQ(displayNames(discovery.availableServers()),
              (QStringList{QStringLiteral("App - One"), QStringLiteral("App - Two")}));
    // The update keys on uuid u2, so the entry is renamed, not added. "App - One" still sorts
    // before "App - Zero" because O comes before Z.
    backend->update(serverSyphonServerDiscovery("Zero", "App", "u2"));
    EXPECT_EQ(displayNames(discovery.availableServers()),
              (QStringList{QStringLiteral("App - One"), QStringLiteral("App - Zero")}));
    backend->retire(serverSyphonServerDiscovery("One", "App", "u1"));
    EXPECT_EQ(displayNames(discovery.availableServers()), (QStringList{QStringLiteral("App - Zero")}));
    // Three signals come from the announce, the update and the retire; the connection was made
    // after construction, so the first listing is not counted.
    EXPECT_EQ(changes, 3);
    discovery.refreshServers();  // an unchanged list is announced too
    EXPECT_EQ(changes, 4);
}
