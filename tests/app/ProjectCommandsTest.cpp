// The menu's New Project, Open Project... and Open Recent ask the hub
// before they replace the show: one Ctrl+N in the middle of a show used to
// run END ALL and empty the list, the undo history and the recovery
// snapshot without a question.

#include "app/ProjectCommands.h"
#include "playout/AlertPresenter.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlayoutFixture.h"
#include "project/ProjectFakes.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tv::app {
namespace {

// Records the title of each confirmation it is asked and returns the scripted answer, so a case
// can count the questions and choose between replacing and cancelling.
class AnsweringAlerts final : public playout::AlertPresenter {
public:
    bool confirm(const QString& title, const QString&, const QString&) override
    {
        titles << title;
        return answer;
    }
    QStringList titles;
    bool answer = false;
};

class MenuProjectCommands : public playout::test::PlayoutFixture {
protected:
    MenuProjectCommands()
    {
        // Puts the recording alerts into the hub's services and turns off isTestHarness, so the
        // hub is built as it would be outside the harness.
        adjustServices = [this](playout::PlayoutServices& s) {
            s.alerts = &alerts;
            s.isTestHarness = false;
        };
    }
    // The destructor body runs before the members are destroyed, so the hub goes while the alerts
    // it points at still exist.
    ~MenuProjectCommands() override { destroyHub(); }

    // The newProject and openProject callbacks only record into calls, so a case sees which
    // commands went through without replacing anything; openRecent with bytes "b" records "open
    // recent.tsvq +bookmark".
    ProjectCommands commands()
    {
        ProjectCommands::Services s;
        s.hub = &hub();
        s.panels = &panels;
        s.newProject = [this] { calls << u"new"_s; };
        s.openProject = [this](const QUrl& url, const std::optional<QByteArray>& bookmark) {
            calls << u"open "_s + url.fileName() + (bookmark ? u" +bookmark"_s : QString());
        };
        return ProjectCommands(s);
    }

    AnsweringAlerts alerts;
    tv::test::ScriptedPanels panels;
    QStringList calls;
};

TEST_F(MenuProjectCommands, EachAsksBeforeReplacingTheShow)
{
    enum class Show { empty, withCues, onAir };
    const QUrl chosen = QUrl::fromLocalFile(u"/shows/next.tsvq"_s);
    const struct {
        const char* what;
        Show show;
        bool answer;
        QStringList calls;
        qsizetype questions;
    } cases[] = {
        {"an empty show is replaced unasked", Show::empty, false,
         {u"new"_s, u"open next.tsvq"_s, u"open recent.tsvq +bookmark"_s}, 0},
        {"a show with cues: yes", Show::withCues, true,
         {u"new"_s, u"open next.tsvq"_s, u"open recent.tsvq +bookmark"_s}, 3},
        {"a show with cues: cancel", Show::withCues, false, {}, 3},
        {"a cue on air: refused unasked", Show::onAir, true, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh hub, so a show or a take from the previous case does not
        // carry over.
        destroyHub();
        calls.clear();
        alerts.titles.clear();
        alerts.answer = c.answer;
        if (c.show != Show::empty)
            show({playout::test::cue("x", model::MediaType::wait, 30.0)});
        if (c.show == Show::onAir)
            engine().take();
        auto menu = commands();
        menu.newProject();
        // The panel answer must be queued before openProject, which takes the file from it.
        panels.answers.push_back(chosen);
        menu.openProject();
        menu.openRecent(QUrl::fromLocalFile(u"/shows/recent.tsvq"_s), QByteArray("b"));
        // A cancel still asks three times, once per command; a cue on air is refused even with a
        // yes answer.
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(alerts.titles.size(), c.questions);
        for (const QString& title : alerts.titles)
            EXPECT_EQ(title, u"Replace Current Project?"_s);
    }
}

TEST_F(MenuProjectCommands, OpenProjectAsksOnlyAfterItsPanelAndNotWhenItIsCancelled)
{
    show({playout::test::cue("x", model::MediaType::wait, 30.0)});
    alerts.answer = true;
    auto menu = commands();
    // No file chosen; with the yes answer, any question asked would show in titles.
    panels.answers.push_back(std::nullopt);
    menu.openProject();
    EXPECT_TRUE(alerts.titles.isEmpty()) << "a cancelled panel asks nothing";
    EXPECT_TRUE(calls.isEmpty());
}

}  // namespace
}  // namespace tv::app
