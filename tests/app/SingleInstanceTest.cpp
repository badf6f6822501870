// One instance per user: a later start hands its documents to the first
// through the local socket and the first hears of them; a message that is
// not a list of local files is refused with its reason; the command line's
// documents are told from the other arguments.

#include "app/LaunchDocuments.h"
#include "app/SingleInstance.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <future>

using namespace Qt::Literals::StringLiterals;

namespace tv::app {
namespace {

TEST(SingleInstanceMessage, OnlyLocalFilesWithinTheLimitGoThrough)
{
    // The second path holds a space and a percent sign, so the round trip shows encoding keeps
    // such characters intact.
    const QList<QUrl> shows{QUrl::fromLocalFile(u"/shows/gala.tsvq"_s), QUrl::fromLocalFile(u"/shows/a b%.tsvqc"_s)};
    const auto message = SingleInstance::encodeMessage(shows);
    ASSERT_TRUE(message.ok());
    // Messages end in a newline, the same framing the raw client in
    // ABadHandOverIsRefusedWithItsReason uses.
    EXPECT_TRUE(message->endsWith('\n'));
    const auto decoded = SingleInstance::decodeMessage(*message);
    ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
    EXPECT_EQ(*decoded, shows);

    // A URL that is not a local file is refused when encoding, not only when decoding.
    EXPECT_FALSE(SingleInstance::encodeMessage({QUrl(u"https://tessaro.example/a.tsvq"_s)}).ok());
    QList<QUrl> many;
    // 2000 paths of about 50 bytes each come to roughly 100 KB, past the 64 KiB limit, so encoding
    // fails before anything is sent.
    for (int i = 0; i < 2000; ++i)
        many << QUrl::fromLocalFile(u"/shows/a-rather-long-folder-name/show-%1.tsvq"_s.arg(i));
    EXPECT_FALSE(SingleInstance::encodeMessage(many).ok()) << "past 64 KiB";

    // Each refused message shows one way decoding fails: text that is not JSON, no "documents"
    // key, a web or relative location, a non-string entry, or a size past kMaxMessageBytes. Each
    // must also carry a non-empty reason.
    const struct {
        const char* what;
        QByteArray message;
    } refused[] = {
        {"not JSON", "hello\n"},
        {"no list", R"({"files":[]})"},
        {"a web address", R"({"documents":["https://tessaro.example/a.tsvq"]})"},
        {"a relative path", R"({"documents":["shows/a.tsvq"]})"},
        {"a number", R"({"documents":[7]})"},
        {"oversized", "{\"documents\":[\"" + QByteArray(SingleInstance::kMaxMessageBytes, 'a') + "\"]}"},
    };
    for (const auto& c : refused) {
        const auto result = SingleInstance::decodeMessage(c.message);
        EXPECT_FALSE(result.ok()) << c.what;
        EXPECT_FALSE(result.error().isEmpty()) << c.what;
    }
}

TEST(SingleInstance, ALaterStartHandsItsDocumentsToTheFirst)
{
    tv::test::TempFolder folder;
    const QString socket = folder.filePath(u"instance.socket"_s);
    // Started with no documents, the first instance takes the socket and reports Role::first.
    SingleInstance first(socket);
    const auto role = first.start({});
    ASSERT_TRUE(role.ok()) << role.error().toStdString();
    EXPECT_EQ(*role, SingleInstance::Role::first);

    QSignalSpy received(&first, &SingleInstance::documentsReceived);
    const QList<QUrl> documents{QUrl::fromLocalFile(u"/shows/gala.tsvq"_s)};
    // The later start blocks on its socket; the first answers on this thread's loop.
    auto later = std::async(std::launch::async, [&] {
        SingleInstance second(socket);
        const auto result = second.start(documents);
        // The outcome crosses threads as text, either the role number or the error, so a failure
        // shows its reason in the assertion.
        return result.ok() ? QString::number(static_cast<int>(*result)) : result.error();
    });
    // The spy waits on this thread's event loop, which is what lets the first instance accept and
    // answer the later one.
    ASSERT_TRUE(received.wait(10000));
    EXPECT_EQ(received.at(0).at(0).value<QList<QUrl>>(), documents);
    // Polled rather than blocking on get(), so the event loop keeps running while the later start
    // waits for its answer.
    ASSERT_TRUE(tv::test::waitUntil([&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(later.get(), QString::number(static_cast<int>(SingleInstance::Role::handedOver)));
}

TEST(SingleInstance, ABadHandOverIsRefusedWithItsReason)
{
    tv::test::TempFolder folder;
    const QString socket = folder.filePath(u"instance.socket"_s);
    SingleInstance first(socket);
    ASSERT_TRUE(first.start({}).ok());
    QSignalSpy refused(&first, &SingleInstance::handOverRefused);
    QSignalSpy received(&first, &SingleInstance::documentsReceived);
    // A bare socket sends a message the encoder would refuse, so it reaches the first instance's
    // decoding directly.
    auto answer = std::async(std::launch::async, [&] {
        QLocalSocket client;
        client.connectToServer(socket);
        if (!client.waitForConnected(10000))
            return QByteArray("no connection");
        client.write(R"({"documents":["https://tessaro.example/a.tsvq"]})" "\n");
        QByteArray reply;
        // Reads until a newline-terminated reply arrives or a read times out.
        while (!reply.contains('\n') && client.waitForReadyRead(10000))
            reply += client.readAll();
        return reply;
    });
    ASSERT_TRUE(refused.wait(10000));
    EXPECT_TRUE(refused.at(0).at(0).toString().contains(u"not a local file"_s));
    ASSERT_TRUE(tv::test::waitUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(answer.get().startsWith("refused: ")) << "the later start hears why";
    // The refusal reaches both sides, and no documents are announced.
    EXPECT_EQ(received.count(), 0);
}

TEST(LaunchDocuments, ProjectsAndCompositionsOpenAndEverythingElseIsNamed)
{
    tv::test::TempFolder folder;
    // Only these three files exist; "missing.tsvq" is never created.
    for (const char* name : {"gala.tsvq", "look.TSVQC", "notes.txt"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString gala = folder.filePath(u"gala.tsvq"_s);
    // Arguments resolve against the folder. The bare name and the file URL of gala.tsvq are one
    // document, kept once; the extension match ignores case, so look.TSVQC counts. The text file,
    // the missing file, the option and the web address come back in `ignored`, in their original
    // order.
    const auto launch = LaunchDocuments::fromArguments(
        {u"gala.tsvq"_s, QUrl::fromLocalFile(gala).toString(), u"look.TSVQC"_s, u"notes.txt"_s, u"missing.tsvq"_s,
         u"--fullscreen"_s, u"https://tessaro.example/x.tsvq"_s},
        folder.path());
    EXPECT_EQ(launch.documents, (QList<QUrl>{QUrl::fromLocalFile(gala), QUrl::fromLocalFile(folder.filePath(u"look.TSVQC"_s))}))
        << "each document once, in order";
    EXPECT_EQ(launch.ignored, (QStringList{u"notes.txt"_s, u"missing.tsvq"_s, u"--fullscreen"_s,
                                           u"https://tessaro.example/x.tsvq"_s}));
    EXPECT_TRUE(LaunchDocuments::isProject(QUrl::fromLocalFile(gala)));
    EXPECT_FALSE(LaunchDocuments::isComposition(QUrl::fromLocalFile(gala)));
}

}  // namespace
}  // namespace tv::app
