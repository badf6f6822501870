// The external-control, stage-sync and watch-folder settings tabs on their
// real engines: a MIDI engine on a scripted input, the Art-Net node and the
// OSC listener on loopback UDP, an LTC engine without an audio input, the
// stage-sync engine on the in-process relay and a watch-folder manager on a
// temporary folder. Driven with QTest events; colours probed on grabs.

#include "control/stagesync/StageSyncFixture.h"

#include "app/SettingsManager.h"
#include "control/ControlMappingStore.h"
#include "control/ExternalControlManager.h"
#include "control/artnet/ArtNetInput.h"
#include "control/ltc/LTCEngine.h"
#include "control/midi/MIDIEngine.h"
#include "control/osc/OSCFeedbackManager.h"
#include "control/osc/OSCServer.h"
#include "platform/AudioDeviceMonitor.h"
#include "platform/UserDefaults.h"
#include "support/IsolatedErrorManager.h"
#include "support/ManualStepScheduler.h"
#include "ui/common/ThemeColors.h"
#include "ui/preferences/ArtNetSettingsTab.h"
#include "ui/preferences/MIDISettingsTab.h"
#include "ui/preferences/OSCSettingsTab.h"
#include "ui/preferences/StageSyncSettingsTab.h"
#include "ui/preferences/TimecodeSettingsTab.h"
#include "ui/preferences/WatchfolderCard.h"
#include "ui/preferences/WatchfolderSettingsTab.h"
#include "watchfolders/WatchfolderManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <mutex>

namespace tv::ui {
namespace {

using model::MIDIActionType;

// Drives the real OSC, MIDI, timecode, Art-Net, stage-sync and watch-folder settings tabs against
// working engines, and checks both what the operator sees and what gets stored. ControlTabsTest
// builds a MIDI engine on ScriptedMIDIInput, an LTC engine with no audio input and an Art-Net
// input on a free loopback port, and hands them to an ExternalControlManager. It keeps raw
// pointers to the engines so that tests can drive them directly while the tabs watch the manager.
// StageSyncTabTest reuses the stage-sync fixture's machines, and WatchfolderTabTest runs a
// WatchfolderManager on a temporary folder with stubbed chooser and reveal services. Tests post
// widget events with QTest, then call settleTabs so that queued updates land before labels, stored
// defaults and grabbed pixel colours are compared.
class ScriptedMIDIInput final : public control::MIDIInputBackend {
public:
    explicit ScriptedMIDIInput(QStringList sources) : sources_(std::move(sources)) {}
    QString layerName() const override { return QStringLiteral("scripted"); }
    // Opening always succeeds and never delivers packets; tests feed messages straight into the
    // engine with handleMessage.
    model::Result<void> open(PacketHandler) override { return {}; }
    // Reports the names fixed at construction, so a changed list takes effect only through a newly
    // made backend.
    QStringList connectSources() override { return sources_; }
    void close() override {}

private:
    QStringList sources_;
};

// An audio device list the test changes; read on the monitor's queue.
class ChangingDeviceList final : public platform::AudioDeviceListSource {
public:
    model::Result<platform::AudioDeviceList> devices() override
    {
        // The list is returned as a copy under the lock, so add on the test thread and reads on
        // the monitor's queue never touch it at the same time.
        const std::lock_guard lock(mutex_);
        return devices_;
    }
    void add(const QString& name)
    {
        platform::AudioDeviceInfo info;
        info.apiName = QStringLiteral("fake");
        info.name = name;
        // The uid is built from the name, so each added device gets its own identity.
        info.uid = QStringLiteral("fake:") + name;
        info.inputChannels = 2;
        const std::lock_guard lock(mutex_);
        devices_.push_back(info);
    }

private:
    std::mutex mutex_;
    platform::AudioDeviceList devices_;
};

quint16 unusedPort()
{
    // Binding port 0 makes the system pick a free port. The probe is destroyed on return, which
    // frees that port for the engine that later binds it.
    QUdpSocket probe;
    EXPECT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    return probe.localPort();
}

QColor pixelAtCentre(QWidget* widget)
{
    // Renders the widget into an image, whether or not it is on screen, and samples the middle
    // pixel, where the status dot's fill is.
    const QImage image = widget->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

bool nearColour(const QColor& a, const QColor& b)
{
    // Allows 8 levels per channel to absorb smoothing and colour conversion in the rendered grab;
    // alpha is ignored.
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8;
}

void settleTabs()
{
    // Three passes, so that updates posted by handlers run in an earlier pass also get processed.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// ------------------------------------------------------- external control

class ControlTabsTest : public ::testing::Test {
protected:
    // Turns OSC feedback off and points the OSC server at a free port before the manager is built,
    // so the manager starts from these stored values.
    ControlTabsTest()
    {
        (void)defaults->setBool(QString::fromLatin1(control::OSCFeedbackManager::kEnabledKey), false);
        (void)defaults->setInteger(QString::fromLatin1(control::ExternalControlManager::kOSCServerPortKey), unusedPort());
        control::MIDIEngine::Options midiOptions;
        midiOptions.scheduler = &scheduler;
        midiOptions.errors = &errors.manager();
        midiOptions.defaults = defaults.get();
        // Captures this and copies the fixture's sources each time the engine asks for a backend,
        // so a test can change sources between enable cycles.
        midiOptions.makeBackend = [this] { return std::make_unique<ScriptedMIDIInput>(sources); };
        auto midiEngine = std::make_unique<control::MIDIEngine>(std::move(midiOptions));
        midi = midiEngine.get();
        control::LTCEngine::Options ltcOptions;  // no audio input: every start fails
        ltcOptions.scheduler = &scheduler;
        ltcOptions.errors = &errors.manager();
        ltcOptions.defaults = defaults.get();
        // Runs the start work inline, so a failed start is already visible when the call returns.
        ltcOptions.runOffMainThread = [](std::function<void()> work) { work(); };
        auto ltcEngine = std::make_unique<control::LTCEngine>(std::move(ltcOptions));
        ltc = ltcEngine.get();
        control::ArtNetInput::Options artNetOptions;
        // A free loopback port keeps the Art-Net node off the real network and away from other
        // listeners.
        artNetOptions.server.port = unusedPort();
        artNetOptions.server.bindAddress = QHostAddress::LocalHost;
        artNetOptions.server.errors = &errors.manager();
        artNetOptions.server.defaults = defaults.get();
        artNetOptions.defaults = defaults.get();
        auto artNetInput = std::make_unique<control::ArtNetInput>(std::move(artNetOptions));
        artNet = artNetInput.get();
        control::ExternalControlManager::Options options;
        options.defaults = defaults.get();
        options.scheduler = &scheduler;
        options.errors = &errors.manager();
        // The manager takes ownership of the engines; the raw pointers kept above stay valid
        // because the manager lives as long as the fixture.
        options.engines.midi = std::move(midiEngine);
        options.engines.ltc = std::move(ltcEngine);
        options.engines.artNet = std::move(artNetInput);
        manager = std::make_unique<control::ExternalControlManager>(std::move(options));
        services.defaults = defaults.get();
        services.errors = &errors.manager();
    }
    ~ControlTabsTest() override
    {
        // Stops both UDP listeners before the members are destroyed, so no socket outlives the
        // test.
        manager->setOSCEnabled(false);
        manager->setArtNetEnabled(false);
    }

    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    tv::test::ManualStepScheduler scheduler;
    tv::test::IsolatedErrorManager errors;
    QStringList sources;
    control::MIDIEngine* midi = nullptr;
    control::LTCEngine* ltc = nullptr;
    control::ArtNetInput* artNet = nullptr;
    std::unique_ptr<control::ExternalControlManager> manager;
    PanelServices services;
};

// ---- OSC ----

TEST_F(ControlTabsTest, ApplyPortStoresOnlyAReadablePortAndStartsTheListenerOnIt)
{
    OSCSettingsTab tab(services, *manager);
    const QString key = QString::fromLatin1(control::ExternalControlManager::kOSCServerPortKey);
    const auto before = defaults->integerValue(key);
    // These texts mirror the port rows that readPort refuses. Each one must leave the stored port
    // unchanged and the listener off, keep the typed text, and mark the field invalid with a
    // tooltip explaining why.
    for (const char* bad : {"", "-5", "65536", " 53000", "\u0665\u0663", "5e3", "+"}) {
        SCOPED_TRACE(bad);
        tab.portField()->setText(QString::fromUtf8(bad));
        tab.applyPort();
        EXPECT_EQ(defaults->integerValue(key), before);
        EXPECT_FALSE(manager->oscServer().userDesiredRunning());
        EXPECT_EQ(tab.portField()->text(), QString::fromUtf8(bad));
        EXPECT_TRUE(tab.portField()->property("invalidInput").toBool());
        EXPECT_FALSE(tab.portField()->toolTip().isEmpty());
    }
    const quint16 port = unusedPort();
    // A leading '+' is accepted, and validity is shown while typing, before any apply.
    tab.portField()->setText(QStringLiteral("+%1").arg(port));
    EXPECT_FALSE(tab.portField()->property("invalidInput").toBool());
    tab.applyPort();  // the listener is off: applying switches it on
    EXPECT_EQ(defaults->integerValue(key), port);
    EXPECT_EQ(manager->oscServer().port(), port);
    auto* toggle = tab.findChild<QCheckBox*>();
    // The listener starts asynchronously, so the test waits for it before checking the switch and
    // the status text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->oscServer().isRunning(); }));
    // Lets the switch and the status label catch up with the listener's state change.
    settleTabs();
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(tab.findChild<QLabel*>(QStringLiteral("oscStatusText"))->text(),
              QStringLiteral("Listening on UDP port %1").arg(port));
}

TEST_F(ControlTabsTest, TheSwitchAndDotShowTheListenerNotTheClick)
{
    OSCSettingsTab tab(services, *manager);
    tab.resize(900, 1400);
    tab.show();
    auto* toggle = tab.findChild<QCheckBox*>();
    auto* dot = tab.findChild<QLabel*>(QStringLiteral("oscStatusDot"));
    // Before any apply, the listener is off and the dot is drawn in the secondary text colour.
    EXPECT_TRUE(nearColour(pixelAtCentre(dot), tab.color(TabColor::secondary)));
    // Port 0 cannot be listened on: the server says why, the switch stays off.
    tab.portField()->setText(QStringLiteral("0"));
    tab.applyPort();
    settleTabs();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(tab.findChild<QLabel*>(QStringLiteral("oscStatusText"))->text(), QStringLiteral("Invalid Port"));
    EXPECT_TRUE(nearColour(pixelAtCentre(dot), system_color::red()));
    QTest::mouseClick(toggle, Qt::LeftButton);  // on, on port 0 again
    settleTabs();
    // The click asks to start on port 0 again; the start fails, so the switch snaps back to the
    // listener's real state.
    EXPECT_FALSE(toggle->isChecked());
}

TEST_F(ControlTabsTest, ExportWritesTheProfileForTheTypedPortsOrNothing)
{
    QTemporaryDir folder;
    OSCSettingsTab tab(services, *manager);
    QString answer;
    // The stub calls done synchronously with whatever answer holds; an empty string stands for a
    // cancelled dialog.
    tab.setExportFileChooser([&answer](QWidget*, std::function<void(const QString&)> done) { done(answer); });
    auto* exportButton = tab.findChild<QPushButton*>(QStringLiteral("exportProfile"));

    answer.clear();  // cancelled
    QTest::mouseClick(exportButton, Qt::LeftButton);
    // A cancelled export writes nothing and reports no error.
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
    EXPECT_TRUE(errors.history().isEmpty());

    answer = folder.filePath(QStringLiteral("show.companionconfig"));
    tab.portField()->clear();
    tab.feedbackPortField()->clear();
    QTest::mouseClick(exportButton, Qt::LeftButton);
    QFile file(answer);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_FALSE(QJsonDocument::fromJson(text).isNull());
    EXPECT_TRUE(text.contains("53000"));
    EXPECT_TRUE(text.contains("53001"));
    EXPECT_TRUE(text.contains("127.0.0.1"));

    // A file that cannot be written (a folder stands at its path; a
    // read-only folder would not stop root): one warning naming the file,
    // no partial file beside it.
    QTemporaryDir blocked;
    answer = QDir(blocked.path()).filePath(QStringLiteral("show.companionconfig"));
    // A directory created at the target path makes the file impossible to write.
    ASSERT_TRUE(QDir().mkdir(answer));
    QTest::mouseClick(exportButton, Qt::LeftButton);
    // Only the blocking directory remains, so the export left no temporary or partial file beside
    // it.
    EXPECT_EQ(QDir(blocked.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              QStringList{QStringLiteral("show.companionconfig")});
    EXPECT_TRUE(QFileInfo(answer).isDir());
    settleTabs();
    // Exactly one error is reported, and its message names the path that failed.
    ASSERT_EQ(errors.history().size(), 1);
    EXPECT_TRUE(errors.history().at(0).message.contains(answer));
}

TEST_F(ControlTabsTest, TheTabsFollowTheThemeAsItChanges)
{
    app::SettingsManager::Options settingsOptions;
    settingsOptions.defaults = defaults.get();
    settingsOptions.errorManager = &errors.manager();
    // The settings manager shares the fixture's defaults. It is put into services before the tabs
    // are built, so both tabs follow its theme.
    app::SettingsManager settings(settingsOptions);
    services.settings = &settings;
    OSCSettingsTab tab(services, *manager);
    tab.resize(900, 1600);
    tab.show();
    MIDISettingsTab midiTab(services, *manager, *midi);
    // Relies on the manager starting with at least one note mapping; that row's text colour is
    // checked under each theme.
    const QUuid firstNote = manager->mappings().noteMappings().front().id;
    QWidget* panel = tab.findChild<QWidget*>(QStringLiteral("settingsGroup"));
    auto probe = [&] {
        const QImage image = panel->grab().toImage();
        // Samples 4 px in from the panel's left edge at mid-height, so the probe reads the panel
        // background rather than any control on it.
        return image.pixelColor(4, image.height() / 2);
    };
    struct Case {
        model::AppTheme theme;
        double brightness;
    };
    // Covers dark and light themes at brightness 0, plus a tinted theme at 0.6, so the brightness
    // path is exercised too.
    for (const Case& c : {Case{model::AppTheme::darkMode, 0.0}, Case{model::AppTheme::lightMode, 0.0},
                          Case{model::AppTheme::bluish, 0.6}}) {
        settings.setAppTheme(c.theme);
        settings.setThemeBrightness(c.brightness);
        settleTabs();
        // The drawn panel background must match the model's panel colour for the same theme and
        // brightness.
        EXPECT_TRUE(nearColour(probe(), toQColor(model::panelColor(c.theme, c.brightness)))) << int(c.theme);
        EXPECT_EQ(tab.color(TabColor::primary), primaryTextColor(c.theme, c.brightness));
        // The switch restyles through its stylesheet, so the test checks that the stylesheet holds
        // the new primary text colour.
        EXPECT_TRUE(tab.findChild<QCheckBox*>()->styleSheet().contains(
            SettingsTab::css(primaryTextColor(c.theme, c.brightness))));
        ASSERT_NE(midiTab.rowFor(false, firstNote), nullptr);
        EXPECT_EQ(midiTab.rowFor(false, firstNote)->palette().color(QPalette::WindowText),
                  primaryTextColor(c.theme, c.brightness));
    }
}

TEST_F(ControlTabsTest, AFeedbackAddressIsStoredAsTypedAndABadFeedbackPortIsNot)
{
    OSCSettingsTab tab(services, *manager);
    auto* address = tab.findChild<QLineEdit*>(QStringLiteral("feedbackIP"));
    address->clear();
    // The address is stored in both the feedback manager and the defaults as it is typed, with no
    // editingFinished needed.
    QTest::keyClicks(address, QStringLiteral("10.0.0.9"));
    EXPECT_EQ(manager->oscFeedbackManager().targetIP(), QStringLiteral("10.0.0.9"));
    EXPECT_EQ(defaults->stringValue(QString::fromLatin1(control::OSCFeedbackManager::kTargetIPKey)),
              QStringLiteral("10.0.0.9"));
    const quint16 before = manager->oscFeedbackManager().targetPort();
    // 65536 is out of port range, so the previous feedback port stays.
    tab.feedbackPortField()->setText(QStringLiteral("65536"));
    tab.applyFeedbackPort();
    EXPECT_EQ(manager->oscFeedbackManager().targetPort(), before);
    tab.feedbackPortField()->setText(QStringLiteral("9001"));
    tab.applyFeedbackPort();
    EXPECT_EQ(manager->oscFeedbackManager().targetPort(), 9001);
}

TEST_F(ControlTabsTest, AllowedSendersAreStoredOnlyWhenEveryEntryReads)
{
    OSCSettingsTab tab(services, *manager);
    auto* field = tab.findChild<QLineEdit*>(QStringLiteral("allowedSenders"));
    const QString key = QString::fromLatin1(control::OSCServer::kAllowedSendersKey);
    // The second entry is incomplete, so the whole list is refused and nothing is stored.
    QTest::keyClicks(field, QStringLiteral("10.0.5.20, 10.0.6"));
    Q_EMIT field->editingFinished();
    EXPECT_FALSE(defaults->contains(key));
    EXPECT_TRUE(field->property("invalidInput").toBool());
    QTest::keyClicks(field, QStringLiteral(".0/24"));
    Q_EMIT field->editingFinished();
    // The stored list holds the trimmed entries in the order they were typed.
    EXPECT_EQ(defaults->listValue(key), QJsonArray({QStringLiteral("10.0.5.20"), QStringLiteral("10.0.6.0/24")}));
}

// ---- MIDI ----

TEST_F(ControlTabsTest, LearningFillsTheAddRowFromTheRealEngine)
{
    // Starts with no mappings, so the test can prove that learning fills the add row but never
    // adds a mapping.
    manager->setNoteMappings({});
    MIDISettingsTab tab(services, *manager, *midi);
    auto& notes = tab.noteTable();
    auto& ccs = tab.ccTable();
    // Both learn modes are armed at once and run independently.
    QTest::mouseClick(notes.learn, Qt::LeftButton);
    QTest::mouseClick(ccs.learn, Qt::LeftButton);
    EXPECT_TRUE(midi->isLearningNote());
    EXPECT_TRUE(midi->isLearningCC());
    settleTabs();
    EXPECT_TRUE(notes.learn->text().endsWith(QStringLiteral("Waiting for Note...")));

    midi->handleMessage(QByteArray::fromHex("924000"));  // note on, velocity 0: not learnt
    EXPECT_TRUE(midi->isLearningNote());
    // The rejected message leaves the add row's starting number in place.
    EXPECT_EQ(notes.number->text(), QStringLiteral("60"));
    midi->handleMessage(QByteArray::fromHex("924064"));  // note 64, velocity 100, channel 3
    EXPECT_EQ(notes.number->text(), QStringLiteral("64"));
    // The channel combo's data is zero-based, so the channel the comment calls 3 is stored as 2.
    EXPECT_EQ(notes.channel->currentData().toLongLong(), 2);
    EXPECT_TRUE(manager->mappings().noteMappings().empty());
    settleTabs();
    // After a note is learnt, learning ends for notes only, and the button returns to its idle
    // label.
    EXPECT_TRUE(notes.learn->text().endsWith(QStringLiteral("Learn Note")));
    EXPECT_TRUE(midi->isLearningCC());  // the other table still waits

    // The same note again fills the row again; cancelling one leaves the other.
    notes.number->setText(QStringLiteral("1"));
    QTest::mouseClick(notes.learn, Qt::LeftButton);
    midi->handleMessage(QByteArray::fromHex("924064"));
    EXPECT_EQ(notes.number->text(), QStringLiteral("64"));
    // This click arms note learning again, and the next click cancels it.
    QTest::mouseClick(notes.learn, Qt::LeftButton);
    QTest::mouseClick(notes.learn, Qt::LeftButton);  // cancel
    EXPECT_FALSE(midi->isLearningNote());
    EXPECT_TRUE(midi->isLearningCC());
    // Clicking the CC learn button while it waits cancels CC learning.
    QTest::mouseClick(ccs.learn, Qt::LeftButton);
    EXPECT_FALSE(midi->isLearningCC());
}

TEST_F(ControlTabsTest, TheSourcesLineSaysWhatIsReallyConnected)
{
    MIDISettingsTab tab(services, *manager, *midi);
    auto* line = tab.findChild<QLabel*>(QStringLiteral("midiSources"));
    // The engine starts disabled, and the line reports that before any backend exists.
    EXPECT_EQ(line->text(), QStringLiteral("MIDI Input is disabled."));
    midi->setEnabled(true);
    settleTabs();
    // With no scripted sources, the line reports that no physical device is connected.
    EXPECT_TRUE(line->text().startsWith(QStringLiteral("No physical MIDI devices connected")));
    // Turning the engine off and on again gives it a chance to make a new backend, which copies
    // the updated sources list.
    midi->setEnabled(false);
    sources = {QStringLiteral("A"), QStringLiteral("B")};
    midi->setEnabled(true);
    settleTabs();
    EXPECT_EQ(line->text(), QStringLiteral("Connected MIDI Sources: A, B"));
    midi->setEnabled(false);
}

TEST_F(ControlTabsTest, AddingAMappingReadsTheTypedNumberStrictly)
{
    manager->setNoteMappings({});
    MIDISettingsTab tab(services, *manager, *midi);
    auto& notes = tab.noteTable();
    struct Case {
        const char* text;
        std::optional<int> note;
    };
    // These rows repeat the readMIDINumber rows of the rules test, now entered through the add
    // button.
    const Case cases[] = {{"60", 60}, {"+60", 60}, {"-0", 0}, {"200", 200}, {"-5", {}}, {"60a", {}},
                          {" 60", {}}, {"256", {}}, {"", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto before = manager->mappings().noteMappings().size();
        notes.number->setText(QString::fromUtf8(c.text));
        QTest::mouseClick(notes.add, Qt::LeftButton);
        const auto& after = manager->mappings().noteMappings();
        if (c.note) {
            ASSERT_EQ(after.size(), before + 1);
            EXPECT_EQ(after.back().note, *c.note);
        } else {
            EXPECT_EQ(after.size(), before);
            EXPECT_TRUE(notes.number->property("invalidInput").toBool());
        }
        // The add button never rewrites the field, whether the add succeeds or fails.
        EXPECT_EQ(notes.number->text(), QString::fromUtf8(c.text));
    }
    // goCue carries its target; another action drops a target left in the field.
    notes.number->setText(QStringLiteral("10"));
    // The action combo stores each action type as its int value, so findData locates the entry by
    // type.
    notes.action->setCurrentIndex(notes.action->findData(int(MIDIActionType::goCue)));
    notes.target->setText(QStringLiteral("12"));
    QTest::mouseClick(notes.add, Qt::LeftButton);
    EXPECT_EQ(manager->mappings().noteMappings().back().targetIdentifier, QStringLiteral("12"));
    notes.action->setCurrentIndex(notes.action->findData(int(MIDIActionType::take)));
    QTest::mouseClick(notes.add, Qt::LeftButton);
    // An action other than goCue stores no target, even though "12" is still in the field.
    EXPECT_TRUE(manager->mappings().noteMappings().back().targetIdentifier.isEmpty());
    // Two adds with identical contents still get distinct ids.
    EXPECT_NE(manager->mappings().noteMappings().back().id, manager->mappings().noteMappings().rbegin()[1].id);
}

TEST_F(ControlTabsTest, RowEditsWriteByIdAndDeleteRemovesExactlyThatMapping)
{
    // The two mappings differ only in id, so the tab can tell their rows apart only by id.
    const model::MIDINoteMapping same{QUuid::createUuid(), 60, -1, MIDIActionType::take, {}};
    model::MIDINoteMapping twin = same;
    twin.id = QUuid::createUuid();
    manager->setNoteMappings({same, twin});
    MIDISettingsTab tab(services, *manager, *midi);
    tab.resize(900, 700);
    tab.show();
    MIDIMappingRow* row = tab.rowFor(false, twin.id);
    ASSERT_NE(row, nullptr);
    // A double click near the row's top-left corner puts it into edit mode.
    QTest::mouseDClick(row, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(row->isEditing());
    auto* field = row->findChild<NumberTextField*>();
    field->clear();
    // Each keystroke writes straight to the mapping: "6" stores 6, then "64" stores 64.
    QTest::keyClicks(field, QStringLiteral("6"));
    EXPECT_EQ(manager->mappings().noteMappings()[1].note, 6);
    QTest::keyClicks(field, QStringLiteral("4"));
    EXPECT_EQ(manager->mappings().noteMappings()[1].note, 64);
    QTest::keyClicks(field, QStringLiteral("0"));  // 640 does not read
    EXPECT_EQ(manager->mappings().noteMappings()[1].note, 64);
    // The edits never touch the identical first mapping.
    EXPECT_EQ(manager->mappings().noteMappings()[0].note, 60);
    // The list changed underneath (the first mapping removed elsewhere):
    // the row's next edit still lands on its own mapping.
    manager->setNoteMappings({manager->mappings().noteMappings()[1]});
    settleTabs();
    // Backspace turns "640" back into "64". That value reads and lands on twin, which is now at
    // index 0, because the row writes by id, not by position.
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(manager->mappings().noteMappings().size(), 1u);
    EXPECT_EQ(manager->mappings().noteMappings()[0].note, 64);
    EXPECT_EQ(manager->mappings().noteMappings()[0].id, twin.id);

    manager->setNoteMappings({same, twin});
    settleTabs();
    // Deleting one of the two identical mappings removes exactly the clicked one, by id.
    tab.rowFor(false, same.id)->findChild<QPushButton*>(QStringLiteral("deleteMapping"))->click();
    ASSERT_EQ(manager->mappings().noteMappings().size(), 1u);
    EXPECT_EQ(manager->mappings().noteMappings()[0].id, twin.id);
    settleTabs();
    // Once events settle, the deleted mapping's row is gone and the other row stays.
    EXPECT_EQ(tab.rowFor(false, same.id), nullptr);
    EXPECT_NE(tab.rowFor(false, twin.id), nullptr);
}

// ---- timecode ----

TEST_F(ControlTabsTest, TimecodeReadoutsAndAnLTCTapThatCannotStart)
{
    // The tab takes the LTC and MIDI engines as pointers, beside the manager.
    TimecodeSettingsTab tab(services, *manager, ltc, midi);
    tab.resize(800, 900);
    tab.show();
    auto* ltcText = tab.findChild<QLabel*>(QStringLiteral("ltcReadoutText"));
    auto* mtcText = tab.findChild<QLabel*>(QStringLiteral("mtcReadoutText"));
    EXPECT_EQ(ltcText->text(), QStringLiteral("--:--:--:--"));
    EXPECT_EQ(mtcText->text(), QStringLiteral("--:--:--:--"));
    const QList<QLabel*> labels = tab.findChildren<QLabel*>();
    // True only when a visible label shows exactly this text; hidden labels never count.
    auto shown = [&](const QString& text) {
        return std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->isVisible() && l->text() == text; });
    };
    EXPECT_TRUE(shown(QStringLiteral("MIDI Input is disabled.")));
    EXPECT_FALSE(shown(QStringLiteral("Waiting for signal...")));
    // The second checkbox is the LTC tap; the first is the chase switch used below.
    auto* tap = tab.findChildren<QCheckBox*>().at(1);
    QTest::mouseClick(tap, Qt::LeftButton);  // no audio input: the engine does not run
    settleTabs();
    EXPECT_FALSE(ltc->isRunning());
    // The tap switch follows the engine's state, so it reverts when the start fails.
    EXPECT_FALSE(tap->isChecked());
    // No waiting status appears, because the engine never ran.
    EXPECT_FALSE(shown(QStringLiteral("Waiting for signal...")));
    // The readout's redraws never list the devices again.
    const int listings = tab.deviceListings();
    for (int i = 0; i < 30; ++i)
        tab.refreshNow();
    EXPECT_EQ(tab.deviceListings(), listings);
    // Chase is the manager's.
    QTest::mouseClick(tab.findChildren<QCheckBox*>().at(0), Qt::LeftButton);
    EXPECT_TRUE(manager->isTimecodeChaseEnabled());
    auto* rate = tab.findChild<QComboBox*>(QStringLiteral("ltcRate"));
    // Four frame rates are offered, and the third one is the NTSC drop rate.
    ASSERT_EQ(rate->count(), 4);
    EXPECT_EQ(rate->itemText(2), QStringLiteral("29.97 fps (NTSC)"));
}

// ---- Art-Net ----

TEST_F(ControlTabsTest, TheInputListIsReadAgainWhenDevicesChangeNotPerRedraw)
{
    ChangingDeviceList source;
    platform::AudioDeviceMonitor monitor(source, std::chrono::hours(1));  // polled by hand
    // The tab gets the monitor through services and listens to it for device changes.
    services.audioDevices = [&monitor] { return &monitor; };
    auto tab = std::make_unique<TimecodeSettingsTab>(services, *manager, ltc, midi);
    const int listings = tab->deviceListings();
    for (int i = 0; i < 30; ++i)
        tab->refreshNow();
    // Redraws never re-list the devices; only a device change does.
    EXPECT_EQ(tab->deviceListings(), listings);
    source.add(QStringLiteral("Interface 2"));
    monitor.pollNow();
    // The change notice arrives through the event loop, so the test waits for the new listing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab->deviceListings() > listings; }));
    tab.reset();  // its listener goes with it
    // Polling again after the tab is destroyed, then draining events, checks that the monitor no
    // longer reaches the destroyed listener.
    source.add(QStringLiteral("Interface 3"));
    monitor.pollNow();
    settleTabs();
}

TEST_F(ControlTabsTest, ArtNetChannelFieldEnablesAndAddsByTheRules)
{
    manager->setArtNetMappings({});
    ArtNetSettingsTab tab(services, *manager, *artNet);
    struct Case {
        const char* text;
        bool enabled;
        std::optional<int> adds;
    };
    // The add button is enabled for any whole number, including 0, 513 and -5, which are out of
    // channel range. Only "+7", which is in range, actually adds a mapping. Texts that are not
    // whole numbers, including 2^63, disable the button.
    const Case cases[] = {{"", false, {}},  {" 7", false, {}}, {"+", false, {}}, {"abc", false, {}},
                          {"9223372036854775808", false, {}}, {"0", true, {}}, {"513", true, {}},
                          {"-5", true, {}}, {"+7", true, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        tab.channelField()->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(tab.addButton()->isEnabled(), c.enabled);
        const auto before = manager->mappings().artNetMappings().size();
        tab.addMapping();
        if (c.adds) {
            ASSERT_EQ(manager->mappings().artNetMappings().size(), before + 1);
            EXPECT_EQ(manager->mappings().artNetMappings().back().channel, *c.adds);
            // A successful add clears the field for the next channel.
            EXPECT_TRUE(tab.channelField()->text().isEmpty());
        } else {
            EXPECT_EQ(manager->mappings().artNetMappings().size(), before);
            // A refused add keeps the typed text, so the operator can correct it.
            EXPECT_EQ(tab.channelField()->text(), QString::fromUtf8(c.text));
        }
    }
    // Deleting the last row brings the empty text back.
    settleTabs();
    // Deletes the single mapping added by the "+7" row.
    tab.deleteMappings({manager->mappings().artNetMappings().front().id});
    EXPECT_TRUE(manager->mappings().artNetMappings().empty());
}

TEST_F(ControlTabsTest, ArtNetLearnStatusAndUniverse)
{
    ArtNetSettingsTab tab(services, *manager, *artNet);
    tab.findChild<QPushButton*>()->click();  // "Learn DMX Channel"
    ASSERT_TRUE(artNet->engine().isLearning());
    // The first frame, all 512 levels at 0, sets the baseline. The second frame raises index 11 to
    // 200, and learning picks the changed slot and shows it 1-based as channel 12.
    QByteArray levels(512, 0);
    artNet->engine().processDMX(reinterpret_cast<const quint8*>(levels.constData()), 512);
    levels[11] = char(200);
    artNet->engine().processDMX(reinterpret_cast<const quint8*>(levels.constData()), 512);
    EXPECT_EQ(tab.channelField()->text(), QStringLiteral("12"));
    // Learning fills only the channel field; no mapping is added.
    EXPECT_TRUE(manager->mappings().artNetMappings().empty());

    auto* status = tab.findChild<QLabel*>(QStringLiteral("artNetStatus"));
    auto* lastUniverse = tab.findChild<QLabel*>(QStringLiteral("lastUniverse"));
    tab.show();
    settleTabs();
    EXPECT_EQ(status->text(), QStringLiteral("Server Status: Stopped"));
    // The last-universe line stays hidden while the server is stopped.
    EXPECT_FALSE(lastUniverse->isVisible());
    manager->setArtNetEnabled(true);
    // The server starts asynchronously, so the test waits before checking the line.
    ASSERT_TRUE(QTest::qWaitFor([&] { return artNet->server().isRunning(); }));
    settleTabs();
    EXPECT_TRUE(lastUniverse->isVisible());
    EXPECT_EQ(lastUniverse->text(), QStringLiteral("Last Received Universe: None"));

    // 40000 was refused in silence; it is stored as typed, and the field says nothing will arrive on it.
    auto* universe = tab.findChild<NumberTextField*>(QStringLiteral("universe"));
    auto* note = tab.findChild<QLabel*>(QStringLiteral("universeNote"));
    ASSERT_NE(note, nullptr);
    // The note stays hidden while the universe is in range.
    EXPECT_FALSE(note->isVisible());
    universe->setFocus();
    universe->setText(QStringLiteral("40000"));
    Q_EMIT universe->editingFinished();
    settleTabs();
    // 40000 is a whole number, so the engine and the defaults keep it as typed and the field is
    // not marked invalid; only the note warns.
    EXPECT_EQ(artNet->engine().targetUniverse(), 40000);
    EXPECT_EQ(defaults->integerValue(QString::fromLatin1(control::ArtNetEngine::kUniverseKey)), 40000);
    EXPECT_FALSE(universe->property("invalidInput").toBool());
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().contains(QStringLiteral("40000")));
    // A text that is not a number changes nothing and marks the field invalid.
    universe->setText(QStringLiteral("twelve"));
    Q_EMIT universe->editingFinished();
    EXPECT_EQ(artNet->engine().targetUniverse(), 40000);
    EXPECT_TRUE(universe->property("invalidInput").toBool());
    universe->setText(QStringLiteral("12"));
    Q_EMIT universe->editingFinished();
    settleTabs();
    EXPECT_EQ(artNet->engine().targetUniverse(), 12);
    EXPECT_EQ(defaults->integerValue(QString::fromLatin1(control::ArtNetEngine::kUniverseKey)), 12);
    // Returning to an in-range universe hides the note again.
    EXPECT_FALSE(note->isVisible());
}

// ------------------------------------------------------------ stage sync

class StageSyncTabTest : public control::test::StageSyncFixture {};

TEST_F(StageSyncTabTest, RoleDecidesWhatShows)
{
    auto m = machine(QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2"), QStringLiteral("A"), 0.0);
    // Built with default services, so only the stage-sync engine drives the tab.
    StageSyncSettingsTab tab({}, *m->engine);
    tab.show();
    auto visible = [&](const char* name) { return tab.findChild<QWidget*>(QString::fromLatin1(name))->isVisible(); };
    // Looks up a checkbox by its label text; returns false when there is no such box.
    auto toggleShown = [&](const char* text) {
        for (QCheckBox* box : tab.findChildren<QCheckBox*>())
            if (box->text() == QString::fromLatin1(text))
                return box->isVisible();
        return false;
    };
    struct Case {
        model::SyncRedundancyRole role;
        bool notice, epoch, takeover;
        bool fence, autoTakeover;
    };
    // Each role shows its own controls: standalone shows only the notice; master shows the epoch
    // badge and the fence toggle; backup shows the takeover button and the auto-takeover toggle.
    const Case cases[] = {{model::SyncRedundancyRole::standalone, true, false, false, false, false},
                          {model::SyncRedundancyRole::master, false, true, false, true, false},
                          {model::SyncRedundancyRole::backup, false, false, true, false, true}};
    for (const Case& c : cases) {
        m->engine->setRole(c.role);
        settleTabs();
        QCoreApplication::processEvents();
        SCOPED_TRACE(int(c.role));
        EXPECT_EQ(visible("standaloneNotice"), c.notice);
        EXPECT_EQ(visible("epochBadge"), c.epoch);
        EXPECT_EQ(visible("triggerTakeover"), c.takeover);
        EXPECT_EQ(toggleShown("Auto-Fence on Collision"), c.fence);
        EXPECT_EQ(toggleShown("Auto Takeover on Drop"), c.autoTakeover);
    }
    m->engine->setRole(model::SyncRedundancyRole::standalone);
}

TEST_F(StageSyncTabTest, TheStatusNeverSaysSearchingWhileTheLinkDoesNotRun)
{
    // The extra std::nullopt argument leaves this machine without the secret the link needs, as
    // the expected status text confirms.
    auto m = machine(QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2"), QStringLiteral("A"), 0.0, std::nullopt);
    StageSyncSettingsTab tab({}, *m->engine);
    auto* status = tab.findChild<QLabel*>(QStringLiteral("peerStatus"));
    m->engine->setRole(model::SyncRedundancyRole::master);
    settleTabs();
    QCoreApplication::processEvents();
    ASSERT_FALSE(m->engine->isRunning());
    EXPECT_EQ(status->text(), QStringLiteral("Not Running (Shared Secret Required)"));
    tab.findChild<QLineEdit*>(QStringLiteral("sharedSecret"))->setFocus();
    QTest::keyClicks(tab.findChild<QLineEdit*>(QStringLiteral("sharedSecret")), QStringLiteral("s3cret"));
    // Return ends editing, which applies the secret and lets the link start.
    QTest::keyClick(tab.findChild<QLineEdit*>(QStringLiteral("sharedSecret")), Qt::Key_Return);
    settleTabs();
    QCoreApplication::processEvents();
    ASSERT_TRUE(m->engine->isRunning());
    // Only a link that is running may say it is searching.
    EXPECT_EQ(status->text(), QStringLiteral("Searching for Peer..."));
    m->engine->setRole(model::SyncRedundancyRole::standalone);
}

TEST_F(StageSyncTabTest, PortAppliesWhileTypedAndAnEqualPortRestartsNothing)
{
    auto m = machine(QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2"), QStringLiteral("A"), 0.0);
    m->engine->setRole(model::SyncRedundancyRole::master);
    settleTabs();
    StageSyncSettingsTab tab({}, *m->engine);
    auto* field = tab.findChild<NumberTextField*>(QStringLiteral("syncPort"));
    int changes = 0;
    // Counts every port change the engine announces, so the test can tell real applies from
    // ignored ones.
    QObject::connect(m->engine.get(), &control::StageSyncEngine::syncPortChanged, [&] { ++changes; });
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("53001"));  // typed digit by digit: 5, 53, 530, 5300, 53001
    EXPECT_EQ(m->engine->syncPort(), 53001);
    // One change per keystroke, since each prefix from 5 to 53001 reads as a port.
    EXPECT_EQ(changes, 5);
    changes = 0;
    // "53001x" does not read, so the port stays and the field is marked invalid.
    QTest::keyClicks(field, QStringLiteral("x"));
    EXPECT_TRUE(field->property("invalidInput").toBool());
    field->setText(QStringLiteral("+53001"));  // the port in use: no restart
    // setText does not emit textEdited, so the test emits it by hand to act like typing.
    Q_EMIT field->textEdited(field->text());
    EXPECT_EQ(changes, 0);
    field->setText(QStringLiteral("+54000"));
    Q_EMIT field->textEdited(field->text());
    EXPECT_EQ(m->engine->syncPort(), 54000);
    m->engine->setSyncPort(54001);  // elsewhere
    settleTabs();
    QCoreApplication::processEvents();
    // A port changed on the engine side is written back into the field.
    EXPECT_EQ(field->text(), QStringLiteral("54001"));
    m->engine->setRole(model::SyncRedundancyRole::standalone);
}

TEST_F(StageSyncTabTest, HeartbeatShowsOnlyAfterOneAndTheSecretIsNeverLogged)
{
    auto backup = machine(QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2"), QStringLiteral("B"), 0.0);
    // Two machines point at each other. Only the master's role is set later, after the backup tab
    // is already showing.
    auto master = machine(QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.1"), QStringLiteral("M"), 5.0);
    backup->engine->setRole(model::SyncRedundancyRole::backup);
    StageSyncSettingsTab tab({}, *backup->engine);
    tab.show();
    auto* heartbeat = tab.findChild<QLabel*>(QStringLiteral("heartbeat"));
    settleTabs();
    QCoreApplication::processEvents();
    // No heartbeat has arrived yet, so the label is hidden.
    EXPECT_FALSE(heartbeat->isVisible());
    master->engine->setRole(model::SyncRedundancyRole::master);
    // Advances the fixture's time by one second, so the master's heartbeat reaches the backup.
    advance(1.0);
    QCoreApplication::processEvents();
    ASSERT_TRUE(backup->engine->lastHeartbeatTime().has_value());
    EXPECT_TRUE(heartbeat->isVisible());
    EXPECT_TRUE(heartbeat->text().startsWith(QStringLiteral("(Last Heartbeat: ")));
    EXPECT_EQ(tab.findChild<QLabel*>(QStringLiteral("peerStatus"))->text(), QStringLiteral("Peer Connected (Tracking Master)"));

    // The handler must be a plain function pointer, which cannot capture, so the log lines are
    // collected in a static list.
    static QStringList captured;
    captured.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { captured.push_back(text); });
    auto* secret = tab.findChild<QLineEdit*>(QStringLiteral("sharedSecret"));
    // The secret field echoes as a password.
    EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
    secret->selectAll();
    QTest::keyClicks(secret, QStringLiteral("zq-secret-77"));
    QTest::keyClick(secret, Qt::Key_Return);
    advance(1.0);
    // Restores the previous handler before any assertion runs, so later logging behaves normally.
    qInstallMessageHandler(previous);
    EXPECT_EQ(backup->engine->sharedSecret(), QStringLiteral("zq-secret-77"));
    // No log line and no recorded error may contain any part of the typed secret.
    for (const QString& line : std::as_const(captured))
        EXPECT_FALSE(line.contains(QStringLiteral("zq-secret"))) << line.toStdString();
    for (const auto& entry : errors.history())
        EXPECT_FALSE(entry.message.contains(QStringLiteral("zq-secret")));

    // A new peer address forgets the heartbeat.
    auto* peer = tab.findChild<QLineEdit*>(QStringLiteral("peerAddress"));
    peer->selectAll();
    // Each keystroke changes the peer address, which drops the old heartbeat, so the label hides.
    QTest::keyClicks(peer, QStringLiteral("10.0.0.9"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(heartbeat->isVisible());
    backup->engine->setRole(model::SyncRedundancyRole::standalone);
    master->engine->setRole(model::SyncRedundancyRole::standalone);
}

// Each keystroke went to the keyring and restarted the link: a partial
// secret was stored and the link flapped while the operator typed.
TEST_F(StageSyncTabTest, TheSecretIsAppliedWhenItsEditingEndsNotAtEachKeystroke)
{
    auto m = machine(QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2"), QStringLiteral("A"), 0.0);
    m->engine->setRole(model::SyncRedundancyRole::master);
    settleTabs();
    StageSyncSettingsTab tab({}, *m->engine);
    tab.show();
    tab.activateWindow();
    // The window must really be active, so that deactivating it later is a real focus change.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tab));
    auto* secret = tab.findChild<QLineEdit*>(QStringLiteral("sharedSecret"));
    auto* peer = tab.findChild<QLineEdit*>(QStringLiteral("peerAddress"));
    int restarts = 0;
    // Baselines for listen calls and keyring writes, so that later counts show only what this test
    // caused.
    const int listensBefore = m->channel->listenCount;
    const int writesBefore = m->secrets->writeCount();
    // Settles events, updates restarts from the listen count, and returns the secret the engine
    // currently uses.
    auto applied = [&] {
        settleTabs();
        QCoreApplication::processEvents();
        restarts = m->channel->listenCount - listensBefore;
        return m->engine->sharedSecret();
    };

    secret->setFocus();
    secret->selectAll();
    QTest::keyClicks(secret, QStringLiteral("new secret"));
    m->engine->setPeerIPAddress(QStringLiteral("10.0.0.3"));  // a refresh while typing keeps the text
    // While typing, the engine keeps the fixture's secret, nothing restarts and nothing is
    // written.
    EXPECT_EQ(applied(), control::test::kSecret);
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(m->secrets->writeCount(), writesBefore);
    EXPECT_EQ(secret->text(), QStringLiteral("new secret"));

    // Return applies the typed secret once: one restart and one keyring write.
    QTest::keyClick(secret, Qt::Key_Return);
    EXPECT_EQ(applied(), QStringLiteral("new secret"));
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(m->secrets->writeCount(), writesBefore + 1);
    EXPECT_EQ(m->secrets->stored(), QStringLiteral("new secret"));
    QTest::keyClick(secret, Qt::Key_Return);  // nothing typed since: nothing again
    EXPECT_EQ(applied(), QStringLiteral("new secret"));
    EXPECT_EQ(m->secrets->writeCount(), writesBefore + 1);

    // Another program in front pauses the typing; it goes on afterwards.
    QTest::keyClicks(secret, QStringLiteral(" 2"));
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // Deactivating the window does not end editing, so nothing is applied and the typed text
    // stays.
    EXPECT_EQ(applied(), QStringLiteral("new secret"));
    EXPECT_EQ(secret->text(), QStringLiteral("new secret 2"));
    tab.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tab));
    // Focus returns to the field, so typing continues where it stopped.
    ASSERT_TRUE(secret->hasFocus());
    QTest::keyClicks(secret, QStringLiteral("3"));
    peer->setFocus(Qt::TabFocusReason);  // the focus moves on: editing ended
    EXPECT_EQ(applied(), QStringLiteral("new secret 23"));
    // Moving focus to the peer field applies the secret, causing the second restart.
    EXPECT_EQ(restarts, 2);

    secret->setFocus();
    QTest::keyClicks(secret, QStringLiteral("4"));
    tab.close();  // the window closes with the field still focused
    EXPECT_EQ(applied(), QStringLiteral("new secret 234"));
    EXPECT_EQ(m->secrets->stored(), QStringLiteral("new secret 234"));
    EXPECT_EQ(restarts, 3);
    // Three applies in this test, each with exactly one keyring write.
    EXPECT_EQ(m->secrets->writeCount(), writesBefore + 3);
    m->engine->setRole(model::SyncRedundancyRole::standalone);
}

// ----------------------------------------------------------- watch folders

class WatchfolderTabTest : public ::testing::Test {
protected:
    WatchfolderTabTest()
    {
        watchfolders::WatchfolderManager::Options options;
        options.defaults = defaults.get();
        options.errors = &errors.manager();
        options.scheduler = &scheduler;
        manager = std::make_unique<watchfolders::WatchfolderManager>(std::move(options));
        // The chooser stub returns whatever chosen holds; an empty string stands for a cancelled
        // choice.
        services.chooseWatchfolder = [this](QWidget*) { return chosen; };
        // Collects every path the tab asks to reveal, so a test can check them.
        services.revealInFileManager = [this](const QStringList& paths) { revealed += paths; };
    }
    // Stops the manager's monitoring before the temporary folder and the other members are
    // destroyed.
    ~WatchfolderTabTest() override { manager->stopAllMonitoring(); }

    QUuid addFolder()
    {
        manager->addWatchfolder(QUrl::fromLocalFile(folder.path()), QStringLiteral("Drops"),
                                model::WatchfolderTargetAction::appendToPlaylist(), false, true, model::CueColor::blue,
                                1.5);
        // The new folder is appended, so its id is taken from the back of the list.
        return manager->watchfolders().back().id;
    }

    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    tv::test::ManualStepScheduler scheduler;
    tv::test::IsolatedErrorManager errors;
    QTemporaryDir folder;
    std::unique_ptr<watchfolders::WatchfolderManager> manager;
    PanelServices services;
    QString chosen;
    QStringList revealed;
};

TEST_F(WatchfolderTabTest, AnEditNeverUndoesWhatAnIngestJustRecorded)
{
    const QUuid id = addFolder();
    WatchfolderSettingsTab tab(services, *manager);
    tab.resize(900, 600);
    tab.show();
    WatchfolderCard* card = tab.card(id);
    ASSERT_NE(card, nullptr);
    // An ingest lands after the card was drawn, before the operator's click.
    auto folders = manager->watchfolders();
    folders.front().importedFileCount = 5;
    folders.front().lastScanned = model::ReferenceDate{800000000.0};
    manager->setWatchfolders(folders);
    // The card was drawn before the ingest. The click must change only the recursive flag on the
    // current config, not write back the card's older copy.
    QTest::mouseClick(card->recursive, Qt::LeftButton);
    const model::WatchfolderConfig& stored = manager->watchfolders().front();
    EXPECT_TRUE(stored.recursive);
    EXPECT_EQ(stored.importedFileCount, 5);
    EXPECT_TRUE(stored.lastScanned.has_value());
    // A folder removed meanwhile takes no edit.
    manager->removeWatchfolder(id);
    // Editing an id that is no longer present changes nothing and adds nothing back.
    tab.editFolder(id, [](model::WatchfolderConfig& c) { c.recursive = false; });
    EXPECT_TRUE(manager->watchfolders().empty());
}

// Without a chooser of the composition root's, "Add Watchfolder..." asks in
// a modal folder dialog that shows the title and the message line.
TEST_F(WatchfolderTabTest, TheFolderDialogShowsItsMessageAndAddsWithTheStatedValues)
{
    services.chooseWatchfolder = nullptr;
    WatchfolderSettingsTab tab(services, *manager);
    tab.show();
    struct Seen {
        QString title;
        QString message;
        bool messageShown = false;
        bool directoriesOnly = false;
        bool newFolderAllowed = false;
    };
    // Answers the dialog inside its own event loop: cancels it, or chooses `folder`.
    const auto answer = [&](bool choose) {
        Seen seen;
        // chooseFolder blocks inside the dialog's modal loop, so a 10 ms timer polls from within
        // that loop to find and answer the dialog.
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // Waits until the active modal widget is a visible file dialog.
            if (!dialog || !dialog->isVisible())
                return;
            poll.stop();
            seen.title = dialog->windowTitle();
            if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("panelMessage"))) {
                seen.message = label->text();
                seen.messageShown = label->isVisible();
            }
            // Counts as directories-only only when both directory mode and the show-dirs-only
            // option are set.
            seen.directoriesOnly =
                dialog->fileMode() == QFileDialog::Directory && dialog->testOption(QFileDialog::ShowDirsOnly);
            auto* newFolder = dialog->findChild<QWidget*>(QStringLiteral("newFolderButton"));
            // New folders are allowed only when the dialog is not read-only and its new-folder
            // button exists and is enabled.
            seen.newFolderAllowed = !dialog->testOption(QFileDialog::ReadOnly) && newFolder && newFolder->isEnabled();
            auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            ASSERT_NE(buttons, nullptr);
            // When choosing, the dialog is pointed at the temporary folder before Open is clicked.
            if (choose)
                dialog->setDirectory(folder.path());
            QTest::mouseClick(buttons->button(choose ? QDialogButtonBox::Open : QDialogButtonBox::Cancel),
                              Qt::LeftButton);
        });
        poll.start();
        // Returns only after the dialog closes, by which time the timer has filled seen.
        tab.chooseFolder();
        return seen;
    };

    const Seen cancelled = answer(false);
    EXPECT_EQ(cancelled.title, QStringLiteral("Select Watchfolder Directory"));
    EXPECT_EQ(cancelled.message, QStringLiteral("Choose a folder to monitor for show day media arrivals"));
    EXPECT_TRUE(cancelled.messageShown);
    EXPECT_TRUE(cancelled.directoriesOnly);
    EXPECT_TRUE(cancelled.newFolderAllowed);
    EXPECT_TRUE(manager->watchfolders().empty()) << "a cancelled dialog adds nothing";

    answer(true);
    ASSERT_EQ(manager->watchfolders().size(), 1u);
    const model::WatchfolderConfig& added = manager->watchfolders().front();
    EXPECT_EQ(QDir(added.url.toLocalFile()), QDir(folder.path()));
    // A folder added through the dialog takes the directory's own name.
    EXPECT_EQ(added.name, QDir(folder.path()).dirName());
    EXPECT_EQ(added.targetAction, model::WatchfolderTargetAction::appendToPlaylist());
    EXPECT_FALSE(added.recursive);
    EXPECT_TRUE(added.autoRelinkMissingCues);
    EXPECT_EQ(added.colorTag, model::CueColor::blue);
    EXPECT_DOUBLE_EQ(added.stabilizationDelaySeconds, 1.5);
}

TEST_F(WatchfolderTabTest, CardsShowStatusSettingsAndTheMasterSwitch)
{
    WatchfolderSettingsTab tab(services, *manager);
    tab.show();
    EXPECT_TRUE(tab.findChild<QWidget*>(QStringLiteral("emptyState"))->isVisible());
    // With no folders, the empty state shows and scan-all is disabled.
    EXPECT_FALSE(tab.scanAllButton()->isEnabled());

    chosen.clear();  // cancelled
    tab.chooseFolder();
    EXPECT_TRUE(manager->watchfolders().empty());
    chosen = folder.path();
    tab.chooseFolder();
    ASSERT_EQ(manager->watchfolders().size(), 1u);
    const model::WatchfolderConfig added = manager->watchfolders().front();
    EXPECT_EQ(added.colorTag, model::CueColor::blue);
    EXPECT_DOUBLE_EQ(added.stabilizationDelaySeconds, 1.5);
    EXPECT_TRUE(added.autoRelinkMissingCues);
    settleTabs();
    WatchfolderCard* card = tab.card(added.id);
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(tab.findChild<QWidget*>(QStringLiteral("emptyState"))->isVisible());
    // A new card shows the folder's stored delay and the starting activity and count texts.
    EXPECT_EQ(card->stabilization->text(), QStringLiteral("1.5s"));
    EXPECT_EQ(card->activity->text(), QStringLiteral("Ready for incoming files"));
    EXPECT_EQ(card->imported->text(), QStringLiteral("Imported Cues: 0"));

    // The slider moves in half seconds and stores each value it passes.
    card->slider->setValue(4);
    EXPECT_DOUBLE_EQ(manager->watchfolders().front().stabilizationDelaySeconds, 2.0);
    EXPECT_EQ(card->stabilization->text(), QStringLiteral("2.0s"));

    // The group: "Add to Scene Group" stores the default name; typing stores it as typed.
    card->action->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, so the test emits it by hand, as a user pick would.
    Q_EMIT card->action->activated(1);
    settleTabs();
    EXPECT_EQ(manager->watchfolders().front().targetAction,
              model::WatchfolderTargetAction::addToGroup(QStringLiteral("Watchfolder Ingest")));
    EXPECT_FALSE(card->groupColumn->isHidden());
    card->groupName->selectAll();
    QTest::keyClick(card->groupName, Qt::Key_Backspace);
    // Clearing the name stores an empty group name, not the default name.
    EXPECT_EQ(manager->watchfolders().front().targetAction, model::WatchfolderTargetAction::addToGroup(QString()));
    card->action->setCurrentIndex(0);
    Q_EMIT card->action->activated(0);
    settleTabs();
    // Switching back to append hides the group column.
    EXPECT_TRUE(card->groupColumn->isHidden());

    // Statuses: none held reads as the folder's switch; an error reads red.
    EXPECT_TRUE(card->badge->text().contains(QStringLiteral("Active & Monitoring")));
    QTest::mouseClick(card->enabled, Qt::LeftButton);
    settleTabs();
    EXPECT_FALSE(manager->watchfolders().front().isEnabled);
    // The badge shows Idle unless the manager holds a status of its own for the folder, which then
    // wins.
    EXPECT_TRUE(card->badge->text().contains(QStringLiteral("Idle")) ||
                !manager->statusByFolder().isEmpty());
    // A disabled folder cannot be scanned; enabling it makes scanning available again.
    EXPECT_FALSE(card->scanButton->isEnabled());
    QTest::mouseClick(card->enabled, Qt::LeftButton);
    settleTabs();
    EXPECT_TRUE(card->scanButton->isEnabled());

    // Master off: scanning is off everywhere, the cards stay editable.
    QTest::mouseClick(tab.findChild<QCheckBox*>(QStringLiteral("watchfoldersMaster")), Qt::LeftButton);
    settleTabs();
    // The master switch turns scanning off for every folder and for scan-all.
    EXPECT_FALSE(manager->isMasterEnabled());
    EXPECT_FALSE(tab.scanAllButton()->isEnabled());
    EXPECT_FALSE(card->scanButton->isEnabled());
    EXPECT_TRUE(card->recursive->isEnabled());

    card->revealButton->click();
    // Reveal passes exactly the folder's path to the service.
    EXPECT_EQ(revealed, QStringList{folder.path()});
    card->removeButton->click();
    EXPECT_TRUE(manager->watchfolders().empty());
    settleTabs();
    // Removing the folder deletes its card once events settle.
    EXPECT_EQ(tab.card(added.id), nullptr);
}


}  // namespace
}  // namespace tv::ui
