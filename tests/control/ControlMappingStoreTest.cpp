// The stored mapping lists: a missing list loads its default, a stored one
// loads as it is, and one that does not read is kept under
// "<key>.unreadable" and reported before a change can overwrite it.

#include "control/ControlMappingStore.h"
#include "platform/UserDefaults.h"
#include "support/IsolatedErrorManager.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tv::control {
namespace {

QJsonObject note(int number, const char* action)
{
    return {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {"note", number},
            {"channel", -1},
            {"actionType", action},
            {"targetIdentifier", ""}};
}

TEST(ControlMappingStore, MissingListsLoadTheirDefaults)
{
    auto defaults = platform::UserDefaults::temporary();
    tv::test::IsolatedErrorManager errors;
    ControlMappingStore store(*defaults, errors.manager());
    ASSERT_EQ(store.noteMappings().size(), 3u);
    EXPECT_EQ(store.noteMappings()[1].note, 61);
    EXPECT_EQ(store.noteMappings()[1].actionType, model::MIDIActionType::stop);
    ASSERT_EQ(store.ccMappings().size(), 1u);
    EXPECT_EQ(store.ccMappings()[0].controller, 7);
    EXPECT_TRUE(store.artNetMappings().empty());
    EXPECT_FALSE(defaults->contains(QStringLiteral("midiNoteMappings")));
}

TEST(ControlMappingStore, StoredListsLoadAsTheyAre)
{
    auto defaults = platform::UserDefaults::temporary();
    tv::test::IsolatedErrorManager errors;
    (void)defaults->setList(QStringLiteral("midiNoteMappings"), QJsonArray{note(70, "Toggle FTB")});
    (void)defaults->setList(QStringLiteral("midiCCMappings"), QJsonArray{});
    ControlMappingStore store(*defaults, errors.manager());
    ASSERT_EQ(store.noteMappings().size(), 1u);
    EXPECT_EQ(store.noteMappings()[0].actionType, model::MIDIActionType::ftb);
    EXPECT_TRUE(store.ccMappings().empty());
}

// An unreadable element used to make the defaults (or an empty list) the
// list, and the next change overwrote every mapping the user had stored.
TEST(ControlMappingStore, AnUnreadableListIsKeptAndReportedBeforeAnyChange)
{
    auto defaults = platform::UserDefaults::temporary();
    tv::test::IsolatedErrorManager errors;
    const QJsonArray stored{note(70, "Toggle FTB"), note(71, "Not An Action")};
    (void)defaults->setList(QStringLiteral("midiNoteMappings"), stored);
    (void)defaults->setString(QStringLiteral("artNetMappings"), QStringLiteral("garbage"));
    ControlMappingStore store(*defaults, errors.manager());
    EXPECT_EQ(store.noteMappings().size(), 3u);  // the defaults, as before
    EXPECT_TRUE(store.artNetMappings().empty());
    EXPECT_EQ(defaults->recordValue(QStringLiteral("midiNoteMappings.unreadable"))->value("list").toArray(), stored);
    EXPECT_EQ(defaults->recordValue(QStringLiteral("artNetMappings.unreadable"))->value("text").toString(),
              QStringLiteral("garbage"));
    ASSERT_TRUE(tv::test::waitUntil([&] { return errors.history().size() == 2; }));
    EXPECT_TRUE(std::any_of(errors.history().begin(), errors.history().end(), [](const auto& entry) {
        return entry.message.contains(QStringLiteral("midiNoteMappings[1]"));
    }));
    store.setNoteMappings({});
    store.flush();
    EXPECT_EQ(defaults->listValue(QStringLiteral("midiNoteMappings"))->size(), 0);
    EXPECT_EQ(defaults->recordValue(QStringLiteral("midiNoteMappings.unreadable"))->value("list").toArray(), stored);
}

// The lists are written on the store's thread: every change of a quick
// series lands, the last one in the user defaults and their file, in the
// format the store reads back; the destructor writes what is pending.
TEST(ControlMappingStore, ChangesInQuickSuccessionAreWrittenAndReadBack)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("defaults.json"));
    tv::test::IsolatedErrorManager errors;
    std::vector<model::MIDINoteMapping> notes;
    for (int i = 0; i < 200; ++i)
        notes.push_back({QUuid::createUuid(), quint8(i % 128), -1, model::MIDIActionType::goCue, QString::number(i)});
    {
        platform::UserDefaults defaults(file);
        ControlMappingStore store(defaults, errors.manager());
        for (int n = 0; n < 50; ++n) {
            notes[100].note = quint8(n);
            store.setNoteMappings(notes);
            EXPECT_EQ(store.noteMappings()[100].note, n) << "memory changes at once";
        }
        store.setCCMappings({});
        store.flush();
        ASSERT_EQ(defaults.listValue(QStringLiteral("midiNoteMappings"))->size(), 200);
        EXPECT_EQ(defaults.listValue(QStringLiteral("midiNoteMappings"))->at(100).toObject().value("note").toInt(), 49);
        EXPECT_EQ(defaults.listValue(QStringLiteral("midiCCMappings"))->size(), 0);
        notes[7].targetIdentifier = QStringLiteral("last");
        store.setNoteMappings(notes);  // left to the destructor
    }
    platform::UserDefaults reread(file);
    ControlMappingStore store(reread, errors.manager());
    ASSERT_EQ(store.noteMappings().size(), 200u);
    EXPECT_EQ(store.noteMappings()[100].note, 49);
    EXPECT_EQ(store.noteMappings()[7].targetIdentifier, QStringLiteral("last"));
    EXPECT_EQ(store.noteMappings()[199].id, notes[199].id);
    EXPECT_TRUE(store.ccMappings().empty());
}

}  // namespace
}  // namespace tv::control
