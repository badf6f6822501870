// Update checks: the feed's format and version order, the major-version
// rule, and the checker against a loopback HTTP server: it asks the
// server nothing while a show is active, offers what the feed holds, and
// a malformed, oversized or failing feed gives one warning entry.

#include "app/AppUpdater.h"
#include "app/Appcast.h"
#include "app/UpdateFeed.h"
#include "support/RecordingWorkspace.h"
#include "diagnostics/AppLogger.h"
#include "platform/UserDefaults.h"
#include "support/IsolatedErrorManager.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tv::app {
namespace {

// Builds an RSS 2.0 feed that declares the namespace the version elements use, and wraps each
// given fragment in an item element.
QByteArray feedOf(const QList<QByteArray>& items)
{
    QByteArray document = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" xmlns:tv=\"urn:com.tessaro.vanta:appcast\">"
                          "<channel><title>Tessaro Vanta</title>";
    for (const QByteArray& item : items)
        document += "<item>" + item + "</item>";
    return document + "</channel></rss>";
}

// One item's title and version elements, plus a link element only when `link` is not null.
QByteArray item(const char* shortVersion, const char* version, const char* link = nullptr)
{
    QByteArray text = QByteArray("<title>Tessaro Vanta ") + shortVersion + "</title><tv:shortVersion>" + shortVersion
                      + "</tv:shortVersion><tv:version>" + version + "</tv:version>";
    if (link)
        text += QByteArray("<link>") + link + "</link>";
    return text;
}

// Each pair is checked both ways with the sign flipped, so the table also proves the order is
// symmetric. The cases expect numeric parts to compare as numbers ("2.10" is above "2.9"), "2.5"
// to equal "2.5.0", a suffix to rank below the bare version, and a 23-digit part to still outrank
// 1.
TEST(Appcast, VersionsCompareByNumericPartsAndASuffixIsOlder)
{
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"2.10", "2.9", 1},   {"2.5", "2.5.0", 0}, {"2.5.1", "2.5", 1},     {"2.5b1", "2.5", -1},
        {"2.5-rc2", "2.5-rc1", 1}, {"10", "9", 1}, {"250", "260", -1}, {"1.0", "1.0", 0},
        {"3.0-beta", "2.9", 1}, {"99999999999999999999999", "1", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(appcast::compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.order)
            << c.a << " vs " << c.b;
        EXPECT_EQ(appcast::compareVersions(QString::fromLatin1(c.b), QString::fromLatin1(c.a)), -c.order)
            << c.b << " vs " << c.a;
    }
}

// The cases expect spaces and a leading sign around the first part to be accepted, and leading
// empty parts to be skipped ("..7.1" gives 7). Any letter in the first number, or no number at
// all, gives no major.
TEST(Appcast, TheMajorNumberIsTheFirstPartAsAnInteger)
{
    const struct {
        const char* text;
        std::optional<int> major;
    } cases[] = {{"2.4.1", 2}, {" 3 .0", 3}, {"+4.1", 4}, {"-1.2", -1}, {"beta", std::nullopt},
                 {"", std::nullopt}, {"..7.1", 7}, {"v2.0", std::nullopt}, {"2a.0", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(appcast::majorVersion(QString::fromLatin1(c.text)), c.major) << '"' << c.text << '"';
}

// The cases keep only absolute http or https links that have a host. Relative, schemeless, file,
// script and empty links give none.
TEST(Appcast, OnlyAbsoluteWebLinksAreInformationLinks)
{
    const struct {
        const char* link;
        bool kept;
    } cases[] = {{"https://tessaro.example/2.6", true}, {"http://tessaro.example/2.6", true},
                 {"/releases/2.6", false},               {"file:///etc/passwd", false},
                 {"javascript:alert(1)", false},         {"https://", false},
                 {"tessaro.example/2.6", false},         {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(appcast::informationLink(QString::fromLatin1(c.link)).has_value(), c.kept) << c.link;
}

// An item lacking version elements is dropped from the parsed list, and a relative link becomes no
// information URL. Each malformed or non-RSS input must fail to parse.
TEST(Appcast, TheFeedReadsItemsInOrderAndRefusesWhatIsNotRss)
{
    const auto items = appcast::parse(
        feedOf({item("2.5", "250", "https://tessaro.example/2.5"), item("2.6", "260", "releases/2.6"),
                "<title>no versions</title>"}));
    ASSERT_TRUE(items.ok()) << items.error().toStdString();
    ASSERT_EQ(items->size(), 2u) << "an item without versions is left out";
    EXPECT_EQ(items->at(0).shortVersion, u"2.5"_s);
    EXPECT_EQ(items->at(0).infoURL, QUrl(u"https://tessaro.example/2.5"_s));
    EXPECT_EQ(items->at(1).version, u"260"_s);
    EXPECT_EQ(items->at(1).infoURL, std::nullopt) << "a relative link counts as none";

    for (const QByteArray& bad : {QByteArray("<html><body>Not found</body></html>"), QByteArray("<rss version=\"2.0\">"),
                                 QByteArray("<rss version=\"0.91\"><channel/></rss>"), QByteArray(""),
                                 QByteArray("\xff\xfe garbage")})
        EXPECT_FALSE(appcast::parse(bad).ok()) << bad.constData();
}

// Running 2.4.1: the best update is the newest item with major 2, and the newest item with a
// higher major is announced with its link. Without a link, the web site is announced instead.
TEST(Appcast, UpdatesStayWithinTheMajorVersionAndAHigherOneIsAnnounced)
{
    const std::optional<QUrl> website = QUrl(u"https://tessaro.example/"_s);
    auto parsed = [](const QList<QByteArray>& items) { return *appcast::parse(feedOf(items)); };
    const auto mixed = parsed({item("2.5", "250"), item("2.6", "260"), item("3.0", "300", "https://x.example/3")});
    appcast::Choice choice = appcast::choose(mixed, u"2.4.1"_s, website);
    ASSERT_TRUE(choice.best.has_value());
    EXPECT_EQ(choice.best->shortVersion, u"2.6"_s);
    EXPECT_EQ(choice.announcement, (appcast::MajorUpgrade{u"3.0"_s, QUrl(u"https://x.example/3"_s)}));

    choice = appcast::choose(parsed({item("3.0", "300"), item("3.1", "310")}), u"2.4.1"_s, website);
    EXPECT_FALSE(choice.best.has_value());
    EXPECT_EQ(choice.announcement, (appcast::MajorUpgrade{u"3.1"_s, *website})) << "no link: the web site";

    choice = appcast::choose(parsed({item("1.9", "190")}), u"2.4.1"_s, website);
    EXPECT_FALSE(choice.best.has_value());
    EXPECT_FALSE(choice.announcement.has_value());

    // "seven" has no major number and is skipped. The major of " 3 .0" is read past the spaces,
    // and the announced version is expected to be "3 .0".
    choice = appcast::choose(parsed({item("seven", "700"), item(" 3 .0", "300")}), u"2.4.1"_s, website);
    EXPECT_EQ(choice.announcement->version, u"3 .0"_s) << "spaces around the major number";

    // When the running version has no major number, neither an update nor an announcement is
    // chosen.
    choice = appcast::choose(mixed, u"beta 2"_s, website);
    EXPECT_FALSE(choice.best.has_value()) << "a running version without a major number disables the rule";
    EXPECT_FALSE(choice.announcement.has_value());
}

// ---- the checker against a loopback server ----

// Answers every GET with `status` and `body`, counting the requests.
class LoopbackFeedServer {
public:
    // Listens on a loopback port chosen by the system, which url() then reports.
    LoopbackFeedServer()
    {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                // Request bytes are gathered until the blank line ending the headers. Only then is
                // the request counted and answered.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request_ += socket->readAll();
                    if (!request_.contains("\r\n\r\n"))
                        return;
                    request_.clear();
                    ++requests;
                    if (silent)
                        return;  // holds the connection open without a byte
                    // The status line, an optional Location header, the body's length and
                    // "Connection: close". The server then disconnects after the body.
                    socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/rss+xml\r\n"
                                  + (location.isEmpty() ? QByteArray() : "Location: " + location + "\r\n")
                                  + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n");
                    socket->write(body);
                    socket->disconnectFromHost();
                });
                // Each socket is deleted once the client disconnects.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    [[nodiscard]] QUrl url() const { return QUrl(u"http://127.0.0.1:%1/appcast.xml"_s.arg(server_.serverPort())); }

    int requests = 0;
    int status = 200;
    QByteArray body;
    QByteArray location;  // sent when not empty (a redirect)
    bool silent = false;  // accepts the request and never answers

private:
    QTcpServer server_;
    QByteArray request_;
};

class UpdateChecks : public ::testing::Test {
protected:
    // Default feed for a running 2.4.1: 2.5, 2.6 with a link, and 3.0 without one. That yields an
    // offer of 2.6 and an announcement of 3.0 pointing at the web site.
    UpdateChecks()
    {
        server.body = feedOf({item("2.5", "250"), item("2.6", "260", "https://tessaro.example/2.6"), item("3.0", "300")});
        // Only the updater's own log lines are kept, for the tests that compare them.
        diagnostics::AppLogger::setSink([this](const diagnostics::AppLogger::Record& record) {
            if (record.message.startsWith(u"[AppUpdater]"_s))
                lines << record.message;
        });
    }
    // The sink is removed so later logging never calls into this destroyed fixture.
    ~UpdateChecks() override { diagnostics::AppLogger::setSink(nullptr); }

    std::unique_ptr<AppUpdater> makeUpdater()
    {
        AppUpdater::Options options;
        options.feedURL = server.url();
        options.runningVersion = u"2.4.1"_s;
        options.runningBuild = u"241"_s;
        options.website = QUrl(u"https://tessaro.example/"_s);
        options.feed = &feed;
        options.defaults = defaults.get();
        options.errors = &errors.manager();
        options.present = [this](const AppUpdater::Outcome& outcome) { offers.push_back(outcome); };
        return std::make_unique<AppUpdater>(std::move(options));
    }
    // Runs one check to its end.
    void check(AppUpdater& updater)
    {
        // The spy is created before the check starts, so a finish signalled quickly is not missed.
        QSignalSpy finished(&updater, &AppUpdater::checkFinished);
        updater.checkForUpdates();
        ASSERT_TRUE(finished.wait(10000));
    }
    qsizetype warnings() const
    {
        return std::count_if(errors.history().cbegin(), errors.history().cend(),
                             [](const auto& e) { return e.severity == diagnostics::ErrorSeverity::warning; });
    }

    LoopbackFeedServer server;
    UpdateFeed feed;
    // Temporary defaults, so a lock stored by one test does not carry into another.
    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    tv::test::IsolatedErrorManager errors;
    std::vector<AppUpdater::Outcome> offers;
    QStringList lines;
};

TEST_F(UpdateChecks, AnAskedCheckOffersTheNewestOfTheMajorVersionAndAnnouncesTheNext)
{
    auto updater = makeUpdater();
    // Lets any startup work run, proving that constructing the updater sends no request.
    tv::test::pumpEvents();
    EXPECT_EQ(server.requests, 0) << "no check runs unasked";
    QSignalSpy announced(updater.get(), &AppUpdater::availableMajorUpgradeChanged);
    check(*updater);
    EXPECT_EQ(server.requests, 1);
    ASSERT_EQ(offers.size(), 1u);
    ASSERT_TRUE(offers[0].update.has_value());
    EXPECT_EQ(offers[0].update->shortVersion, u"2.6"_s);
    EXPECT_EQ(updater->availableMajorUpgrade(),
              (appcast::MajorUpgrade{u"3.0"_s, QUrl(u"https://tessaro.example/"_s)}));
    EXPECT_EQ(announced.count(), 1);
    // Counts the logged announcements of a separate upgrade. A second check that finds the same
    // announcement must log nothing and signal nothing.
    const auto announcements = [this] {
        return std::count_if(lines.cbegin(), lines.cend(), [](const QString& l) { return l.contains(u"separate upgrade"_s); });
    };
    EXPECT_EQ(announcements(), 1);
    check(*updater);
    EXPECT_EQ(announcements(), 1) << "the same announcement again logs nothing";
    EXPECT_EQ(announced.count(), 1);
    EXPECT_EQ(warnings(), 0);
}

TEST_F(UpdateChecks, DuringAShowTheServerGetsNoRequest)
{
    // Both ways of being in a show block the check: the provider answering true, or the stored
    // show-mode lock. Each logs the same single line and sends no request.
    for (const bool withProvider : {false, true}) {
        auto updater = makeUpdater();
        if (withProvider)
            updater->setShowActiveProvider([] { return true; });
        else
            ASSERT_TRUE(defaults->setBool(u"isShowModeLocked"_s, true).ok());
        lines.clear();
        updater->checkForUpdates();
        tv::test::pumpEvents();
        EXPECT_EQ(server.requests, 0) << "provider " << withProvider;
        EXPECT_TRUE(offers.empty());
        EXPECT_EQ(lines, QStringList{u"[AppUpdater] Manual update check blocked: Show mode is locked or program is playing."_s});
    }
    // The provider wins over the stored lock once it is installed.
    auto updater = makeUpdater();
    // The lock stored in the first pass is still set. A provider answering false overrides it, and
    // the check reaches the server.
    updater->setShowActiveProvider([] { return false; });
    check(*updater);
    EXPECT_EQ(server.requests, 1);
}

TEST_F(UpdateChecks, AShowThatStartsWhileTheFeedIsOnItsWayGetsNoOffer)
{
    auto updater = makeUpdater();
    bool showActive = false;
    updater->setShowActiveProvider([&] { return showActive; });
    QSignalSpy finished(updater.get(), &AppUpdater::checkFinished);
    updater->checkForUpdates();
    // The show starts after the request has gone out but before the answer is handled. The feed is
    // fetched, but no offer is presented.
    showActive = true;
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(server.requests, 1);
    EXPECT_TRUE(offers.empty());
    EXPECT_TRUE(lines.contains(u"[AppUpdater] Appcast update presentation blocked for version 2.6: Show safety active."_s))
        << lines.join(u'\n').toStdString();
}

TEST_F(UpdateChecks, ABadFeedGivesOneWarningAndNoOffer)
{
    const struct {
        const char* what;
        int status;
        QByteArray body;
    } cases[] = {
        {"malformed", 200, QByteArray("<rss version=\"2.0\"><channel><item>")},
        {"not a feed", 200, QByteArray("<html>hello</html>")},
        {"oversized", 200, QByteArray(UpdateFeed::kMaxBytes + 1, ' ')},
        {"failing", 500, QByteArray("boom")},
    };
    for (const auto& c : cases) {
        // The history is cleared per case, so each case must add exactly one warning on its own.
        errors.manager().clearHistory();
        server.status = c.status;
        server.body = c.body;
        auto updater = makeUpdater();
        check(*updater);
        EXPECT_EQ(warnings(), 1) << c.what;
        EXPECT_TRUE(offers.empty()) << c.what;
        EXPECT_TRUE(updater->canCheckForUpdates()) << c.what << ": a failed check leaves checks possible";
    }
}

TEST_F(UpdateChecks, ARedirectAwayFromHttpsOrASilentServerFailsTheCheck)
{
    // A redirect from loopback to plain http has to be refused with an error naming "not https".
    server.status = 302;
    server.location = "http://tessaro.example/appcast.xml";
    server.body.clear();
    std::optional<model::Result<QByteArray>> answer;
    ASSERT_TRUE(feed.fetch(server.url(), [&](model::Result<QByteArray> r) { answer = std::move(r); }));
    ASSERT_TRUE(tv::test::waitUntil([&] { return answer.has_value(); }));
    ASSERT_FALSE(answer->ok());
    EXPECT_TRUE(answer->error().contains(u"not https"_s)) << answer->error().toStdString();

    server.silent = true;
    // A second feed instance, constructed with 300 as its second argument, against a server that
    // accepts the request and never answers. The fetch has to end with a "did not answer" error.
    UpdateFeed impatient(nullptr, 300);
    answer.reset();
    ASSERT_TRUE(impatient.fetch(server.url(), [&](model::Result<QByteArray> r) { answer = std::move(r); }));
    ASSERT_TRUE(tv::test::waitUntil([&] { return answer.has_value(); }));
    ASSERT_FALSE(answer->ok());
    EXPECT_TRUE(answer->error().contains(u"did not answer"_s)) << answer->error().toStdString();
}

// Plain http is allowed only to loopback hosts, IPv4 or IPv6. https is allowed to any host, and
// other schemes are refused.
TEST_F(UpdateChecks, OnlyHttpsOrLoopbackFeedsAreFetched)
{
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {{"https://tessaro.example/appcast.xml", true}, {"http://tessaro.example/appcast.xml", false},
                 {"http://127.0.0.1:8080/a.xml", true},          {"http://[::1]/a.xml", true},
                 {"ftp://tessaro.example/a.xml", false},         {"file:///tmp/a.xml", false}};
    for (const auto& c : cases)
        EXPECT_EQ(UpdateFeed::isAllowed(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;
}

// Without a feed URL, canCheckForUpdates is false and asking for a check sends nothing.
TEST_F(UpdateChecks, WithoutAFeedAddressNothingCanBeChecked)
{
    AppUpdater::Options options;
    options.feed = &feed;
    options.defaults = defaults.get();
    AppUpdater updater(std::move(options));
    EXPECT_FALSE(updater.canCheckForUpdates());
    updater.checkForUpdates();
    tv::test::pumpEvents();
    EXPECT_EQ(server.requests, 0);
}

}  // namespace
}  // namespace tv::app
