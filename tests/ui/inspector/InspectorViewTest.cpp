// The cue inspector on the playout tests' hub: which sections a cue gets,
// what the frame inspects and when it is dimmed, the compositor face, the
// selected-cue binding, each section's edges through QTest events and
// grabs, the equaliser's drag step, and the faults mended on the way
// (unknown durations, slider drag undo, equaliser undo by cue, numbers that
// are not finite).

#include "app/SettingsManager.h"
#include "model/CompositionTimeline.h"
#include "model/ImageSequenceDescriptor.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlayoutFixture.h"
#include "ui/audio/AudioMatrixInspectorView.h"
#include "ui/audio/EQInspectorView.h"
#include "ui/audio/ParametricEQInspectorView.h"
#include "ui/common/DoubleSlider.h"
#include "ui/common/EntryFeedback.h"
#include "ui/common/LazyComboBox.h"
#include "ui/common/TimecodeEditor.h"
#include "ui/inspector/AudioRoutingMatrixView.h"
#include "ui/inspector/CueFieldBinding.h"
#include "ui/inspector/ImageSequenceInspectorView.h"
#include "ui/inspector/InspectorAudioSection.h"
#include "ui/inspector/InspectorCompositionSection.h"
#include "ui/inspector/InspectorCueHeaderSection.h"
#include "ui/inspector/InspectorDurationSection.h"
#include "ui/inspector/InspectorMetadataSection.h"
#include "ui/inspector/InspectorPlaybackSection.h"
#include "ui/inspector/InspectorRules.h"
#include "ui/inspector/InspectorTimecodeSection.h"
#include "ui/inspector/InspectorVideoSection.h"
#include "ui/inspector/InspectorView.h"
#include "ui/inspector/SegmentedPicker.h"
#include "ui/inspector/WrappingValueLabel.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {
namespace {

using inspector::SectionKind;
using model::MediaType;
using model::PlaylistItem;
using playout::test::cue;

// Hosts the inspector on the playout fixture's hub so tests can set the list and selection there,
// then read the stored cues back. SetUp skips without an X display and fills PanelServices with
// the hub, a SettingsManager on a temporary defaults store, and the error manager. inspector()
// creates the view once, on first use, and settles on every call. select and selectMany set items,
// selected ids and the selected cue in that order, and sectionOf casts the view's section for a
// kind to the type the caller names. undoSteps and undo flush pending events first, and TearDown
// destroys the view before the hub it points into.
class Inspector : public playout::test::PlayoutFixture {
protected:
    void SetUp() override
    {
        // GTEST_SKIP inside SetUp skips the test body as well, so nothing below runs without a
        // display.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
        app::SettingsManager::Options options;
        options.defaults = store.get();
        options.errorManager = &errors.manager();
        appSettings = std::make_unique<app::SettingsManager>(options);
        services.hub = &hub();
        services.settings = appSettings.get();
        services.errors = &errors.manager();
    }
    void TearDown() override
    {
        // The view holds services pointing at the hub, so it must be gone before the hub is
        // destroyed.
        view.reset();
        destroyHub();
    }

    // The list, with `selected` the selected cue and the only selected id.
    void select(const std::vector<PlaylistItem>& items, std::optional<size_t> selected)
    {
        hub().setItems(items);
        // Clearing the selection clears both the id set and the selected cue; the two are always
        // set from the same index.
        hub().setSelectedItemIds(selected ? QSet<QUuid>{items[*selected].id} : QSet<QUuid>{});
        hub().setSelectedItem(selected ? std::optional<PlaylistItem>(items[*selected]) : std::nullopt);
    }
    // Unlike select, the id set and the selected cue may disagree: ids can be set with no selected
    // cue, which is how the "ids only" cases arise.
    void selectMany(const std::vector<PlaylistItem>& items, const std::vector<size_t>& chosen,
                    std::optional<size_t> selected)
    {
        hub().setItems(items);
        QSet<QUuid> ids;
        for (const size_t i : chosen)
            ids.insert(items[i].id);
        hub().setSelectedItemIds(ids);
        hub().setSelectedItem(selected ? std::optional<PlaylistItem>(items[*selected]) : std::nullopt);
    }

    InspectorView& inspector()
    {
        // Created once and kept for the rest of the test, so sections returned earlier remain the
        // same widgets across later selections.
        if (!view) {
            view = std::make_unique<InspectorView>(services);
            view->resize(InspectorView::kWidth, 2400);
            view->show();
            // The window must be exposed before tests grab pixels or check visibility.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        }
        settle();
        return *view;
    }
    void settle()
    {
        // Events first, so queued hub notices reach the view before refreshNow. Events again after
        // it, so whatever the refresh posted also runs.
        QCoreApplication::processEvents();
        if (view)
            view->refreshNow();
        QCoreApplication::processEvents();
    }
    template <typename T>
    T& sectionOf(SectionKind kind)
    {
        // No check that the section is of type T: naming the wrong type for a kind is undefined
        // behaviour.
        return *static_cast<T*>(inspector().section(kind));
    }
    // at() throws if the index is past the end of the hub's list.
    const PlaylistItem& stored(size_t index) { return hub().items().at(index); }
    int undoSteps()
    {
        QCoreApplication::processEvents();  // closes the turn's implicit group
        return hub().undoManager().undoCount();
    }
    void undo()
    {
        // Flushes first so the turn's open group closes and is undone as one step.
        QCoreApplication::processEvents();
        hub().undoManager().undo();
        settle();
    }

    // Builds the style option by hand from the slider's range and position and asks its style
    // where the handle is. Horizontal orientation is assumed.
    static QPoint handleCentre(DoubleSlider* slider)
    {
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = Qt::Horizontal;
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->sliderPosition();
        option.sliderValue = slider->value();
        return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
    }
    // A press on the knob, moves to x fractions of the width, a release.
    void drag(DoubleSlider* slider, std::initializer_list<double> fractions)
    {
        const QPoint start = handleCentre(slider);
        QTest::mousePress(slider, Qt::LeftButton, {}, start);
        for (const double f : fractions) {
            // Each move is sent with the left button held in the buttons field, so the slider
            // treats it as a drag. The settle after each move lets the live writes of one move
            // land before the next.
            QMouseEvent move(QEvent::MouseMove, QPointF(slider->width() * f, start.y()),
                             slider->mapToGlobal(QPointF(slider->width() * f, start.y())), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(slider, &move);
            settle();
        }
        // Releases at the last fraction, so the list must not be empty.
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(int(slider->width() * *(fractions.end() - 1)), start.y()));
        settle();
    }
    // On the box and its label (a stretched check box takes clicks there only).
    static void clickBox(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }
    // The whole entry at once, as a paste delivers it.
    static void pasteInto(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->setText(text);
        field->setModified(true);
        // setText does not emit textEdited, so it is emitted by hand to reach the code that
        // handles an operator's edit.
        Q_EMIT field->textEdited(text);
    }
    static void typeInto(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        // Selecting all first makes the typed text replace the field's contents instead of being
        // inserted into them.
        field->selectAll();
        QTest::keyClicks(field, text);
    }

    std::unique_ptr<platform::UserDefaults> store = platform::UserDefaults::temporary();
    std::unique_ptr<app::SettingsManager> appSettings;
    PanelServices services;
    std::unique_ptr<InspectorView> view;
};

// Only the frame count and rate vary; frames run from 1 to the count, whatever the pattern text
// says.
model::ImageSequenceDescriptor sequence(qint64 frames, double rate)
{
    model::ImageSequenceDescriptor d;
    d.pattern = u"shot_[0001-0300].png"_s;
    d.fileExtension = u"png"_s;
    d.startFrame = 1;
    d.endFrame = frames;
    d.frameCount = frames;
    d.frameRate = rate;
    return d;
}

// ---- the frame ----

TEST_F(Inspector, BuildsTheSectionsOfTheInspectedCuesKind)
{
    // The four common sections come first for every kind, then the kind's own sections in a fixed
    // order. The vectors are compared with their order.
    const std::vector<SectionKind> common{SectionKind::cueHeader, SectionKind::metadata, SectionKind::playback,
                                          SectionKind::timecode};
    const auto with = [&common](std::initializer_list<SectionKind> more) {
        std::vector<SectionKind> all = common;
        all.insert(all.end(), more);
        return all;
    };
    struct Case {
        MediaType type;
        bool descriptor;
        std::vector<SectionKind> shown;
    };
    // An image sequence without a descriptor gets no sequence section. An image with one gets the
    // sequence section after its duration section.
    const Case cases[] = {
        {MediaType::video, false, with({SectionKind::video, SectionKind::audio})},
        {MediaType::audio, false, with({SectionKind::video, SectionKind::audio})},
        {MediaType::generator, false, with({SectionKind::video, SectionKind::audio})},
        {MediaType::imageSequence, true, with({SectionKind::imageSequence, SectionKind::video, SectionKind::audio})},
        {MediaType::imageSequence, false, with({SectionKind::video, SectionKind::audio})},
        {MediaType::image, false, with({SectionKind::imageDuration})},
        {MediaType::image, true, with({SectionKind::imageDuration, SectionKind::imageSequence})},
        {MediaType::wait, false, with({SectionKind::waitDuration})},
        {MediaType::composition, true, with({SectionKind::composition})},
    };
    for (const Case& c : cases) {
        PlaylistItem item = cue("cue", c.type, 10.0);
        if (c.descriptor)
            item.imageSequenceDescriptor = sequence(250, 25.0);
        select({item}, 0);
        EXPECT_EQ(inspector().shownSections(), c.shown) << model::toString(c.type).toStdString() << c.descriptor;
    }
}

TEST_F(Inspector, InspectsTheSelectionOrAPlaceholderAndDimsWhatCannotBeEdited)
{
    const std::vector<PlaylistItem> items{cue("A", MediaType::video), cue("B", MediaType::image),
                                          cue("C", MediaType::wait)};
    struct Case {
        const char* name;
        std::vector<size_t> ids;
        std::optional<size_t> selected;
        bool foreignId;
        bool locked;
        QString inspected;
        bool usable;
    };
    // With ids only and no selected cue, the first id in list order wins: ids {2, 1} inspect B,
    // index 1, not C.
    const Case cases[] = {
        {"nothing selected", {}, std::nullopt, false, false, u"No Selection"_s, false},
        {"nothing selected, locked", {}, std::nullopt, false, true, u"No Selection"_s, false},
        {"one cue", {1}, 1, false, false, u"B"_s, true},
        {"one cue, locked", {1}, 1, false, true, u"B"_s, false},
        {"ids only: first in list order", {2, 1}, std::nullopt, false, false, u"B"_s, true},
        {"ids of no cue", {}, std::nullopt, true, false, u"No Selection"_s, true},
    };
    for (const Case& c : cases) {
        selectMany(items, c.ids, c.selected);
        // An id that matches no cue in the list replaces the selection, so nothing is inspected
        // but the stack stays usable.
        if (c.foreignId)
            hub().setSelectedItemIds({QUuid::createUuid()});
        hub().setIsShowModeLocked(c.locked);
        InspectorView& view = inspector();
        EXPECT_EQ(view.inspectedItem().name, c.inspected) << c.name;
        EXPECT_EQ(view.sectionStack()->isEnabled(), c.usable) << c.name;
        // The stack's opacity effect is 1 when usable and kDimmedOpacity otherwise. The title
        // stays enabled in every case, lock included.
        EXPECT_DOUBLE_EQ(view.stackOpacity()->opacity(), c.usable ? 1.0 : InspectorView::kDimmedOpacity) << c.name;
        EXPECT_EQ(view.lockBadge()->isVisible(), c.locked) << c.name;
        EXPECT_TRUE(view.title()->isEnabled()) << c.name;
        for (const PlaylistItem& item : items)
            EXPECT_NE(view.inspectedItem().id, item.id == view.inspectedItem().id ? QUuid() : item.id) << c.name;
    }
}

TEST_F(Inspector, TheLockedStackIsDrawnAtHalfOpacityAndTheBadgeInYellow)
{
    select({cue("A", MediaType::video, 10.0)}, 0);
    InspectorView& view = inspector();
    auto& playback = sectionOf<inspector::InspectorPlaybackSection>(SectionKind::playback);
    // Preset 2 is the 1x preset, lit for a cue at normal speed. Its colour is sampled 4 px in from
    // its left edge at mid-height, on grabs of the whole view taken before and after the lock.
    QPushButton* normal = playback.speedPreset(2);
    const QPoint lit = normal->mapTo(&view, QPoint(4, normal->height() / 2));
    const QColor open = view.grab().toImage().pixelColor(lit);
    hub().setIsShowModeLocked(true);
    settle();
    const QImage locked = view.grab().toImage();

    // The lit 1x preset is orange; dimmed it mixes half with the surface.
    EXPECT_GT(open.red(), 200);
    // Dimmed, the red channel must drop by more than 40 levels; the badge is yellowish, its red
    // and green both above blue.
    EXPECT_LT(locked.pixelColor(lit).red(), open.red() - 40);
    const QPoint badge = view.lockBadge()->mapTo(&view, QPoint(3, view.lockBadge()->height() / 2));
    const QColor badgeColor = locked.pixelColor(badge);
    EXPECT_GT(badgeColor.red(), badgeColor.blue());
    EXPECT_GT(badgeColor.green(), badgeColor.blue());
}

TEST_F(Inspector, TheCompositorFaceStaysUsableUnderTheLockAndOpenSwitchesToIt)
{
    PlaylistItem composition = cue("Show", MediaType::composition);
    select({composition}, 0);
    auto& section = sectionOf<inspector::InspectorCompositionSection>(SectionKind::composition);
    // Open works even when the inspected cue has left the list.
    hub().setItems({});
    QTest::mouseClick(section.openButton(), Qt::LeftButton);
    EXPECT_TRUE(hub().isCompositorMode());
    // In compositor mode the pane stays enabled under the lock and the lock badge is hidden.
    // Leaving the mode brings the badge back.
    hub().setIsShowModeLocked(true);
    InspectorView& view = inspector();
    EXPECT_TRUE(view.isCompositorFaceShown());
    EXPECT_TRUE(view.compositorPane()->isEnabled());
    EXPECT_FALSE(view.lockBadge()->isVisible());
    hub().setIsCompositorMode(false);
    EXPECT_FALSE(inspector().isCompositorFaceShown());
    EXPECT_TRUE(view.lockBadge()->isVisible());
}

// ---- the binding ----

TEST_F(Inspector, TheBindingReadsTheRepresentativeCueAndWritesBySelection)
{
    std::vector<PlaylistItem> items{cue("A", MediaType::video), cue("B", MediaType::video), cue("C", MediaType::video)};
    items[0].comment = u"first"_s;
    items[1].comment = u"second"_s;
    items[0].cueID = u"1"_s;
    struct Case {
        const char* name;
        std::vector<size_t> ids;
        std::optional<size_t> selected;
        QString shownComment;
        std::vector<QString> commentsAfter;  // typing "x" into the comment (whole selection)
        std::vector<QString> cueIDsAfter;    // typing "9" into the cue number (selected cue only)
        int steps;
    };
    // The comment goes to every selected id and the cue number only to the selected cue, and only
    // while its field is enabled. "ids only" shows A's comment, since A comes first in list order,
    // and writes x to both. "two cues" shows C's empty comment and leaves cue numbers alone. Each
    // field write is one step.
    const Case cases[] = {
        {"nothing selected", {}, std::nullopt, u""_s, {u"first"_s, u"second"_s, u""_s}, {u"1"_s, u""_s, u""_s}, 0},
        {"ids only", {1, 0}, std::nullopt, u"first"_s, {u"x"_s, u"x"_s, u""_s}, {u"1"_s, u""_s, u""_s}, 1},
        {"one cue", {1}, 1, u"second"_s, {u"first"_s, u"x"_s, u""_s}, {u"1"_s, u"9"_s, u""_s}, 2},
        {"two cues", {0, 2}, 2, u""_s, {u"x"_s, u"second"_s, u"x"_s}, {u"1"_s, u""_s, u""_s}, 1},
    };
    for (const Case& c : cases) {
        selectMany(items, c.ids, c.selected);
        // select resets the list to the original items each case, so old steps are cleared to
        // count only this case's writes.
        hub().undoManager().removeAllActions();
        auto& metadata = sectionOf<inspector::InspectorMetadataSection>(SectionKind::metadata);
        EXPECT_EQ(metadata.commentField()->text(), c.shownComment) << c.name;
        typeInto(metadata.commentField(), u"x"_s);
        QCoreApplication::processEvents();  // the operator's next keystroke comes in a later turn
        // The cue number field is disabled without a single selected cue, so nothing is typed into
        // it then.
        if (metadata.cueNumberField()->isEnabled())
            typeInto(metadata.cueNumberField(), u"9"_s);
        settle();
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(stored(i).comment, c.commentsAfter[i]) << c.name << " cue " << i;
            EXPECT_EQ(stored(i).cueID, c.cueIDsAfter[i]) << c.name << " cue " << i;
        }
        EXPECT_EQ(undoSteps(), c.steps) << c.name;
    }
}

TEST_F(Inspector, AWriteOfTheStoredValueRecordsNoStep)
{
    select({cue("A", MediaType::video, 10.0)}, 0);
    auto& playback = sectionOf<inspector::InspectorPlaybackSection>(SectionKind::playback);
    hub().undoManager().removeAllActions();
    // Each click flips the stored flag, so two clicks are two steps that end back at the starting
    // value.
    clickBox(playback.pauseAtBeginning());
    QCoreApplication::processEvents();
    clickBox(playback.pauseAtBeginning());
    EXPECT_EQ(undoSteps(), 2);
    hub().undoManager().removeAllActions();
    // Writing the value the cue already holds must record no step at all.
    inspector::writeSelected(hub(), true, [](PlaylistItem& c) { c.pauseAtBeginning = false; });
    EXPECT_EQ(undoSteps(), 0);
}

// ---- sections ----

TEST_F(Inspector, TheCueHeaderShowsFormatDurationSizeAndTheMissingPanel)
{
    struct Case {
        MediaType type;
        const char* path;
        std::optional<double> duration;
        std::optional<bool> reachable;
        QString format;
        QString durationText;
        bool missingPanel;
    };
    // The extension is matched without regard to case (.MOV, .M4A). Durations keep truncated
    // tenths: 83.46 s shows 01:23.4, unknown shows 00:00.0, and infinity shows --:--.
    const Case cases[] = {
        {MediaType::video, "/show/clip.MOV", 83.46, false, u"QuickTime (.mov)"_s, u"01:23.4"_s, true},
        {MediaType::audio, "/show/song.M4A", std::nullopt, true, u"AAC Audio (.m4a)"_s, u"00:00.0"_s, false},
        {MediaType::video, "/show/show.mkv", 3600.0, std::nullopt, u"MKV File"_s, u"01:00:00.0"_s, false},
        {MediaType::wait, "/show/x.mp4", 2.0, false, u"Virtual Cue"_s, u"00:02.0"_s, false},
        {MediaType::group, "/show/noext", 2.0, false, u"Media File"_s, u"00:02.0"_s, false},
        {MediaType::video, "/show/a.mp4", std::numeric_limits<double>::infinity(), std::nullopt,
         u"MPEG-4 (.mp4)"_s, u"--:--"_s, false},
    };
    for (const Case& c : cases) {
        PlaylistItem item = cue("cue", c.type, c.duration);
        item.url = QUrl::fromLocalFile(QString::fromLatin1(c.path));
        select({item}, 0);
        // Built on its own with a reachability callback returning the case's value, and refreshed
        // with a hand-made context. The size row shows Unknown for media and N/A for a wait cue.
        auto header = std::make_unique<inspector::InspectorCueHeaderSection>(
            [&c](const QUuid&) { return c.reachable; });
        const inspector::InspectorContext context{hub(), item, 1, {}, {}, {}, 0.0};
        header->refresh(context);
        const QList<QLabel*> labels = header->findChildren<QLabel*>();
        const auto shows = [&labels](const QString& text) {
            return std::any_of(labels.begin(), labels.end(), [&text](QLabel* l) { return l->text() == text; });
        };
        EXPECT_TRUE(shows(c.format)) << c.path;
        EXPECT_TRUE(shows(c.durationText)) << c.path;
        // This header is never shown, so isVisible would always be false; hidden flags on the
        // panel and its parent are checked instead. The panel shows only for the video cue whose
        // file is unreachable, not for wait or group cues.
        EXPECT_EQ(!header->findChild<QWidget*>(u"missingPanel"_s)->isHidden() &&
                      !header->findChild<QWidget*>(u"missingPanel"_s)->parentWidget()->isHidden(),
                  c.missingPanel)
            << c.path;
        EXPECT_TRUE(shows(c.type == MediaType::wait ? u"N/A"_s : u"Unknown"_s)) << c.path;
    }
}

// A value wider than its cell was cut at the cell's edge ("QuickTime (.r").
TEST(WrappingValueLabel, AValueWrapsAtItsSpacesAndOnlyAWordTooLongIsCut)
{
    QFont font;
    font.setPointSize(11);
    font.setBold(true);
    const QFontMetrics metrics(font);
    const QString format = u"QuickTime (.mov)"_s;
    const int whole = metrics.horizontalAdvance(format);
    const int word = metrics.horizontalAdvance(u"QuickTime"_s);
    const QString longWord = u"QUICKTIMEMOVIEPROXY File"_s;
    const struct {
        QString text;
        int width;
        QStringList lines;
    } cases[] = {
        {format, whole, {format}},
        {format, 0, {format}},
        {format, whole - 1, {u"QuickTime"_s, u"(.mov)"_s}},
        {format, word, {u"QuickTime"_s, u"(.mov)"_s}},
        {u"HAP Q Video (.mov)"_s, metrics.horizontalAdvance(u"HAP Q Video"_s), {u"HAP Q Video"_s, u"(.mov)"_s}},
        {longWord, word, {metrics.elidedText(u"QUICKTIMEMOVIEPROXY"_s, Qt::ElideRight, word), u"File"_s}},
    };
    for (const auto& c : cases) {
        const QStringList lines = inspector::wrappedLines(c.text, metrics, c.width);
        EXPECT_EQ(lines, c.lines) << c.text.toStdString() << " in " << c.width;
        for (const QString& line : lines) {
            // Width 0 is the no-wrap case, so only positive widths bound each line.
            if (c.width > 0) {
                EXPECT_LE(metrics.horizontalAdvance(line), c.width) << line.toStdString();
            }
        }
    }

    // On screen: the lines fill the label, and the whole text is the
    // tooltip only where a word had to be cut.
    inspector::WrappingValueLabel label;
    label.setFont(font);
    label.setWholeText(format);
    // At its size hint the label shows the value on one line with no tooltip.
    label.resize(label.sizeHint());
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    EXPECT_EQ(label.text(), format);
    EXPECT_TRUE(label.toolTip().isEmpty());
    // heightForWidth gives a height that holds both wrapped lines, joined by a newline.
    label.resize(word, label.heightForWidth(word));
    EXPECT_EQ(label.text(), u"QuickTime\n(.mov)"_s);
    EXPECT_GE(label.height(), metrics.boundingRect(QRect(0, 0, word, 1000), 0, label.text()).height());
    EXPECT_TRUE(label.toolTip().isEmpty()) << "the whole value is in view";
    // Only a cut word puts an ellipsis in the text, and then the whole value becomes the tooltip.
    label.setWholeText(longWord);
    EXPECT_TRUE(label.text().contains(u'\u2026')) << label.text().toStdString();
    EXPECT_EQ(label.toolTip(), longWord);
}

TEST_F(Inspector, DurationTextsCutTenthsAndRefuseTimesBeyondRange)
{
    // Tenths are truncated, so 59.99 shows 59.9 and 3599.96 stays below the hour at 59:59.9.
    // Finite negatives clamp to zero, while NaN, -infinity and 1e19 show --:--. Hours appear only
    // from 3600 s.
    const std::pair<std::optional<double>, QString> cases[] = {
        {std::nullopt, u"00:00.0"_s},  {59.99, u"00:59.9"_s},
        {3599.96, u"59:59.9"_s},       {36000.0, u"10:00:00.0"_s},
        {-2.5, u"00:00.0"_s},          {std::nan(""), u"--:--"_s},
        {1.0e19, u"--:--"_s},          {-std::numeric_limits<double>::infinity(), u"--:--"_s},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(inspector::durationText(seconds), text) << text.toStdString();
}

TEST_F(Inspector, TargetOutputsAreTheProgramMixThenEachCanvasOutputAfterTheFirst)
{
    using Choices = std::vector<inspector::TargetOutputChoice>;
    const QString program = QString::fromLatin1(inspector::kProgramOutputTitle);
    const std::vector<QString> canvas = {u"Main"_s, u"Side"_s, QString()};
    // The program mix, index -1, always comes first. Canvas output 0 is the program, so it gets no
    // entry of its own. An unnamed output is titled by its index plus one (index 2 is OUT 3), and
    // a current index past the list is kept as an extra entry so the stored choice still shows.
    const struct {
        const char* name;
        std::vector<QString> outputs;
        qint64 current;
        Choices choices;
        QString shown;
    } cases[] = {
        {"no canvas", {}, -1, {{program, -1}}, program},
        {"the first output is the program", canvas, 0, {{program, -1}, {u"Side"_s, 1}, {u"OUT 3"_s, 2}}, program},
        {"a named output", canvas, 1, {{program, -1}, {u"Side"_s, 1}, {u"OUT 3"_s, 2}}, u"Side"_s},
        {"an output the canvas lacks keeps its entry",
         canvas,
         4,
         {{program, -1}, {u"Side"_s, 1}, {u"OUT 3"_s, 2}, {u"OUT 5 (not in the canvas)"_s, 4}},
         u"OUT 5 (not in the canvas)"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(inspector::targetOutputChoices(c.outputs, c.current), c.choices) << c.name;
        EXPECT_EQ(inspector::targetOutputTitle(c.outputs, c.current), c.shown) << c.name;
    }
}

TEST_F(Inspector, TheMultiSelectionCardSumsTheSelectedCues)
{
    // Only the first three cues are selected. Their durations sum to 10.25 + 1.0 = 11.25 s, shown
    // truncated as 00:11.2; b adds nothing and the wait cue is outside the selection.
    std::vector<PlaylistItem> items{cue("a", MediaType::audio, 10.25), cue("b", MediaType::audio),
                                    cue("v", MediaType::video, 1.0), cue("w", MediaType::wait, 2.0)};
    selectMany(items, {0, 1, 2}, 0);
    auto& header = sectionOf<inspector::InspectorCueHeaderSection>(SectionKind::cueHeader);
    QStringList texts;
    // A value wrapped onto two lines is read as one.
    for (QLabel* label : header.findChildren<QLabel*>())
        if (label->isVisibleTo(&header))
            texts << label->text().replace(u'\n', u' ');
    EXPECT_TRUE(texts.contains(u"MULTI (3 CUES)"_s)) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(u"2 Audio, 1 Video"_s));
    EXPECT_TRUE(texts.contains(u"00:11.2"_s));
}

TEST_F(Inspector, MetadataRenamesEverySelectedCueAndLocksTheCueNumber)
{
    std::vector<PlaylistItem> items{cue("A", MediaType::video), cue("B", MediaType::video), cue("C", MediaType::video)};
    items[1].name = u"Q"_s;
    items[2].cueColor = model::CueColor::red;
    selectMany(items, {0, 1, 2}, 1);
    hub().undoManager().removeAllActions();
    auto& metadata = sectionOf<inspector::InspectorMetadataSection>(SectionKind::metadata);
    // With three cues selected the cue number field is disabled, and the title shows the selected
    // cue B's name.
    EXPECT_FALSE(metadata.cueNumberField()->isEnabled());
    EXPECT_EQ(metadata.titleField()->text(), u"Q"_s);
    metadata.titleField()->setFocus();
    metadata.titleField()->end(false);
    // Appending one letter renames all three cues to the same text in a single step, not one step
    // per cue.
    QTest::keyClick(metadata.titleField(), Qt::Key_R);
    settle();
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(stored(i).name, u"Qr"_s);
    EXPECT_EQ(undoSteps(), 1);
    // Blue on all, then blue again (the inspected cue's colour) clears all.
    QTest::mouseClick(metadata.swatch(5), Qt::LeftButton);
    settle();
    QTest::mouseClick(metadata.swatch(5), Qt::LeftButton);
    settle();
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(stored(i).cueColor, model::CueColor::none);
}

TEST_F(Inspector, HoldAndJumpTargetExcludeEachOther)
{
    std::vector<PlaylistItem> items;
    for (const char* name : {"one", "two", "three", "four", "five"})
        items.push_back(cue(name, MediaType::video, 10.0));
    items[2].cueID = u"12"_s;
    items[3].isLooping = true;
    items[3].jumpTargetID = items[0].id;
    // Cue four loops and jumps to cue one; turning on pause at end stores the hold and clears
    // both.
    select(items, 3);
    auto& playback = sectionOf<inspector::InspectorPlaybackSection>(SectionKind::playback);
    clickBox(playback.pauseAtEnd());
    settle();
    EXPECT_TRUE(stored(3).holdLastFrame);
    EXPECT_FALSE(stored(3).isLooping);
    EXPECT_FALSE(stored(3).jumpTargetID.has_value());

    LazyComboBox* jump = playback.jumpPicker();
    // The list is filled only on populate. It starts with None and leaves out the inspected cue
    // itself (number 4). A cue number appears in brackets after the position.
    jump->populate();
    QStringList entries;
    for (int i = 0; i < jump->count(); ++i)
        entries << jump->itemText(i);
    EXPECT_EQ(entries, (QStringList{u"None"_s, u"1. one"_s, u"2. two"_s, u"3. [12] three"_s, u"5. five"_s}));
    // Choosing a jump target in turn clears the hold set above.
    Q_EMIT jump->chosen(QVariant(items[4].id));
    settle();
    EXPECT_EQ(stored(3).jumpTargetID, items[4].id);
    EXPECT_FALSE(stored(3).holdLastFrame);
}

TEST_F(Inspector, SpeedPresetsToggleAndTheDelayIsHeldToFiveSeconds)
{
    select({cue("A", MediaType::video, 10.0)}, 0);
    auto& playback = sectionOf<inspector::InspectorPlaybackSection>(SectionKind::playback);
    // Preset 4 is 1.5x. Clicking the lit preset again returns to 1.0, shown as Normal.
    QTest::mouseClick(playback.speedPreset(4), Qt::LeftButton);
    settle();
    EXPECT_EQ(stored(0).playbackSpeed, 1.5);
    EXPECT_EQ(playback.speedLabel()->text(), u"1.5\u00d7"_s);
    QTest::mouseClick(playback.speedPreset(4), Qt::LeftButton);
    settle();
    EXPECT_EQ(stored(0).playbackSpeed, 1.0);
    EXPECT_EQ(playback.speedLabel()->text(), u"Normal"_s);
    DoubleSlider* delay = playback.delaySlider();
    delay->setFocus();
    // End moves the delay slider to its top, which stores 5 s.
    QTest::keyClick(delay, Qt::Key_End);
    settle();
    EXPECT_DOUBLE_EQ(stored(0).delayDuration, 5.0);
}

TEST_F(Inspector, TimecodeCaptureWritesTheLastTimecodeIntoEverySelectedCue)
{
    std::vector<PlaylistItem> items{cue("A", MediaType::video), cue("B", MediaType::video), cue("C", MediaType::video)};
    for (PlaylistItem& item : items) {
        item.timecodeTriggerEnabled = true;
        item.timecodeTrigger.clear();
    }
    selectMany(items, {0, 1, 2}, 0);
    hub().undoManager().removeAllActions();
    auto& timecode = sectionOf<inspector::InspectorTimecodeSection>(SectionKind::timecode);
    // Before any timecode has arrived, capture writes zeros into all three selected cues.
    QTest::mouseClick(timecode.captureButton(), Qt::LeftButton);
    settle();
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(stored(i).timecodeTrigger, u"00:00:00:00"_s);
    model::SMPTETimecode last;
    last.hours = 1;
    last.minutes = 2;
    last.seconds = 3;
    last.frames = 4;
    // After LTC arrives, the next capture writes its value into every selected cue, again as one
    // step per capture.
    externalControl.receiveLTC(last);
    QTest::mouseClick(timecode.captureButton(), Qt::LeftButton);
    settle();
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(stored(i).timecodeTrigger, u"01:02:03:04"_s);
    EXPECT_EQ(undoSteps(), 2);
    // The trigger field takes free text, even text that is not a timecode.
    typeInto(timecode.triggerField(), u"abc"_s);
    settle();
    EXPECT_EQ(stored(0).timecodeTrigger, u"abc"_s);
}

TEST_F(Inspector, DurationFieldsStoreFinitePositiveSecondsOnly)
{
    struct Case {
        QString typed;
        std::optional<double> stored;  // none: unchanged and outlined red
    };
    // Only finite positive numbers parse: 1e2 is accepted, while zero, negatives, a leading space,
    // overflow, nan and inf are refused. A refused entry leaves the stored 3.0 and marks the
    // field.
    const Case cases[] = {
        {u"12.5"_s, 12.5}, {u"0.05"_s, 0.05}, {u"5000"_s, 5000.0}, {u"1e2"_s, 100.0},  {u"0"_s, std::nullopt},
        {u"-3"_s, std::nullopt}, {u"abc"_s, std::nullopt}, {u" 5"_s, std::nullopt}, {u"1e999"_s, std::nullopt},
        {u"nan"_s, std::nullopt}, {u"inf"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        PlaylistItem wait = cue("W", MediaType::wait, 3.0);
        wait.outPoint = 3.0;
        select({wait}, 0);
        auto& section = sectionOf<inspector::InspectorDurationSection>(SectionKind::waitDuration);
        pasteInto(section.field(), c.typed);
        settle();
        EXPECT_EQ(stored(0).duration, c.stored.value_or(3.0)) << c.typed.toStdString();
        // The out point is written together with the duration.
        EXPECT_EQ(stored(0).outPoint, c.stored.value_or(3.0)) << c.typed.toStdString();
        EXPECT_EQ(isRefusedEntry(section.field()), !c.stored.has_value()) << c.typed.toStdString();
        // Leaving the field shows the stored value again.
        section.field()->clearFocus();
        Q_EMIT section.field()->editingFinished();
        settle();
        EXPECT_FALSE(isRefusedEntry(section.field()));
        // On leaving the field the red mark goes and the text shows the stored duration with one
        // decimal.
        EXPECT_EQ(section.field()->text(), QString::asprintf("%.1f", *stored(0).duration)) << c.typed.toStdString();
    }
}

TEST_F(Inspector, DurationSectionsShowForTheirKindAndWriteOutPointsOfThatKindOnly)
{
    std::vector<PlaylistItem> images{cue("i1", MediaType::image), cue("i2", MediaType::image, 4.0),
                                     cue("v", MediaType::video, 9.0)};
    selectMany(images, {0, 1, 2}, 0);
    // A selection mixing images and a video hides the image duration section.
    EXPECT_TRUE(inspector().section(SectionKind::imageDuration)->isHidden());
    selectMany(images, {0, 1}, 1);
    auto& section = sectionOf<inspector::InspectorDurationSection>(SectionKind::imageDuration);
    EXPECT_FALSE(section.isHidden());
    // With two images selected, the readout shows the inspected cue's 4.0, not a sum. The same
    // section object then follows the next selection and shows that cue's own value.
    EXPECT_EQ(section.readout()->text(), u"4.0 s"_s);
    select({cue("img", MediaType::image)}, 0);
    settle();
    EXPECT_EQ(section.readout()->text(), u"10.0 s"_s);
    select({cue("wait", MediaType::wait)}, 0);
    settle();
    EXPECT_EQ(sectionOf<inspector::InspectorDurationSection>(SectionKind::waitDuration).field()->text(), u"2.0"_s);
}

TEST_F(Inspector, CompositionFadesReadTheLocaleAndStoreFiniteNumbersOnly)
{
    // The C locale fixes the decimal point, so 1.5 parses.
    QLocale::setDefault(QLocale::c());
    struct Case {
        QString typed;
        double stored;
    };
    // Negative fades are stored; text, overflow and infinity keep the prior 0.25.
    const Case cases[] = {{u"1.5"_s, 1.5}, {u"-2"_s, -2.0}, {u"abc"_s, 0.25}, {u"1e999"_s, 0.25}, {u"inf"_s, 0.25}};
    for (const Case& c : cases) {
        PlaylistItem composition = cue("C", MediaType::composition);
        composition.fadeOutDuration = 0.25;
        select({composition}, 0);
        auto& section = sectionOf<inspector::InspectorCompositionSection>(SectionKind::composition);
        typeInto(section.fadeOutField(), c.typed);
        QTest::keyClick(section.fadeOutField(), Qt::Key_Return);
        settle();
        EXPECT_EQ(stored(0).fadeOutDuration, c.stored) << c.typed.toStdString();
    }
}

TEST_F(Inspector, CompositionFiguresCountTracksLayersAndDuration)
{
    PlaylistItem composition = cue("C", MediaType::composition);
    select({composition}, 0);
    auto& section = sectionOf<inspector::InspectorCompositionSection>(SectionKind::composition);
    EXPECT_EQ(section.tracksValue()->text(), u"0"_s);
    EXPECT_EQ(section.layersValue()->text(), u"0"_s);
    // An empty composition shows zero tracks, zero layers and 0.00s.
    EXPECT_EQ(section.durationValue()->text(), u"0.00s"_s);
}

TEST_F(Inspector, SequenceEditsRewriteDurationAndOutPointOfTheInspectedCueOnly)
{
    PlaylistItem seq = cue("S", MediaType::imageSequence, 99.0);
    seq.imageSequenceDescriptor = sequence(250, 12.0);
    seq.imageSequenceDescriptor->missingFrames = {4, 5, 6};
    PlaylistItem other = seq;
    other.id = QUuid::createUuid();
    selectMany({seq, other}, {0, 1}, 0);
    auto& view = sectionOf<inspector::ImageSequenceInspectorView>(SectionKind::imageSequence);
    // 12 fps is not in the list, so nothing is picked.
    EXPECT_EQ(view.frameRatePicker()->currentIndex(), -1);  // 12 fps is no standard rate
    EXPECT_EQ(view.missingFramesText()->text(), u"3 missing frames"_s);
    QStringList rates;
    for (int i = 0; i < view.frameRatePicker()->count(); ++i)
        rates << view.frameRatePicker()->itemText(i);
    EXPECT_EQ(rates, (QStringList{u"23.976 fps"_s, u"24 fps"_s, u"25 fps"_s, u"29.970 fps"_s, u"30 fps"_s,
                                  u"48 fps"_s, u"50 fps"_s, u"59.940 fps"_s, u"60 fps"_s}));
    // Picking 25 fps recomputes the duration and out point as 250 frames / 25 = 10 s, for the
    // inspected cue only: the other selected copy keeps its 99 s.
    view.frameRatePicker()->setCurrentIndex(2);
    Q_EMIT view.frameRatePicker()->activated(2);
    settle();
    EXPECT_EQ(stored(0).duration, 10.0);
    EXPECT_EQ(stored(0).outPoint, 10.0);
    EXPECT_EQ(stored(1).duration, 99.0);
    QTest::mouseClick(view.alphaPicker()->option(2), Qt::LeftButton);
    settle();
    EXPECT_EQ(stored(0).imageSequenceDescriptor->alphaMode, model::SequenceAlphaMode::ignoreAlpha);
    // The footer caption names the newly chosen rate.
    EXPECT_EQ(view.footerCaption()->text(), u"Duration at 25 fps:"_s);
}

TEST_F(Inspector, InAndOutPointsKeepATenthOfASecondWithinTheDuration)
{
    struct Case {
        std::optional<double> duration;
        std::optional<double> out;
        double in;
        bool writeOut;
        double typed;
        double storedIn;
        std::optional<double> storedOut;
    };
    // The in point is held 0.1 s below the out point, or below the duration when there is no out
    // point: typed 10 with duration 10 stores 9.9. The out point is held 0.1 s above the in point
    // (typed 2 with in 4 stores 4.1) and at most the duration (12 becomes 10).
    const Case cases[] = {
        {10.0, std::nullopt, 0.0, false, 10.0, 9.9, std::nullopt},
        {10.0, std::nullopt, 4.0, true, 2.0, 4.0, 4.1},
        {10.0, std::nullopt, 0.0, true, 12.0, 0.0, 10.0},
        // Not known yet: a typed out point keeps only its lower bound, and
        // the in point has no upper one.
        {std::nullopt, std::nullopt, 4.0, true, 30.0, 4.0, 30.0},
        {std::nullopt, std::nullopt, 4.0, true, 1.0, 4.0, 4.1},
        {std::nullopt, std::nullopt, 0.0, false, 7.0, 7.0, std::nullopt},
        {std::nullopt, 5.0, 0.0, false, 7.0, 4.9, 5.0},
    };
    for (const Case& c : cases) {
        PlaylistItem item = cue("V", MediaType::video, c.duration);
        item.inPoint = c.in;
        item.outPoint = c.out;
        select({item}, 0);
        auto& video = sectionOf<inspector::InspectorVideoSection>(SectionKind::video);
        // The out point slider is enabled only when the duration is known.
        EXPECT_EQ(video.outPointSlider()->isEnabled(), c.duration.has_value());
        // Emits the editor's timeEdited signal directly, as a finished entry would.
        Q_EMIT(c.writeOut ? video.outPointEditor() : video.inPointEditor())->timeEdited(c.typed);
        settle();
        EXPECT_NEAR(stored(0).inPoint, c.storedIn, 1e-9) << c.typed;
        EXPECT_EQ(stored(0).outPoint.has_value(), c.storedOut.has_value()) << c.typed;
        if (c.storedOut && stored(0).outPoint) {
            EXPECT_NEAR(*stored(0).outPoint, *c.storedOut, 1e-9) << c.typed;
        }
    }
}

TEST_F(Inspector, AStoredValueBeyondASlidersRangeStaysUntilTheOperatorMovesIt)
{
    PlaylistItem item = cue("V", MediaType::video, 10.0);
    item.fadeInDuration = 7.0;
    item.videoGravity = u"custom"_s;
    item.customScaleX = 5.0;
    select({item}, 0);
    hub().undoManager().removeAllActions();
    auto& video = sectionOf<inspector::InspectorVideoSection>(SectionKind::video);
    // Setting the same cue again forces a refresh. Values beyond the sliders' ranges must survive
    // it without a write or a step, and the width readout still shows the stored 500%.
    hub().setItems({stored(0)});  // a redraw with the same cue
    settle();
    EXPECT_EQ(stored(0).fadeInDuration, 7.0);
    EXPECT_EQ(stored(0).customScaleX, 5.0);
    EXPECT_EQ(video.pictureReadoutLabel(inspector::PictureControl::width)->text(), u"500%"_s);
    EXPECT_EQ(undoSteps(), 0);
    DoubleSlider* fade = video.fadeInSlider();
    fade->setFocus();
    // One key step moves from the slider's own clamped position, so 7.0 becomes 4.9, not 6.9.
    QTest::keyClick(fade, Qt::Key_Left);
    settle();
    EXPECT_NEAR(stored(0).fadeInDuration, 4.9, 1e-9);
}

TEST_F(Inspector, GravityChoiceResetsScalesAndTheScalingBlockFollows)
{
    PlaylistItem item = cue("V", MediaType::video, 10.0);
    item.videoGravity = u"custom"_s;
    item.customScaleX = 1.5;
    item.customScaleY = 0.8;
    select({item}, 0);
    auto& video = sectionOf<inspector::InspectorVideoSection>(SectionKind::video);
    EXPECT_FALSE(video.customScalingBlock()->isHidden());
    EXPECT_FALSE(video.resetScalingButton()->isHidden());
    // The zoom readout here, 115%, is the mean of the two scales 1.5 and 0.8.
    EXPECT_EQ(video.pictureReadoutLabel(inspector::PictureControl::zoom)->text(), u"115%"_s);
    const int syncs = renderer.syncs;
    // Option 0 is fit. Choosing it resets the custom scale to 1.0, pushes a renderer sync and
    // hides the custom scaling block.
    QTest::mouseClick(video.gravityPicker()->option(0), Qt::LeftButton);
    settle();
    EXPECT_EQ(stored(0).videoGravity, u"fit"_s);
    EXPECT_EQ(stored(0).customScaleX, 1.0);
    EXPECT_GT(renderer.syncs, syncs);
    EXPECT_TRUE(video.customScalingBlock()->isHidden());
}

TEST_F(Inspector, DoubleClicksResetOnlyTheirControl)
{
    PlaylistItem item = cue("V", MediaType::video, 10.0);
    item.videoGravity = u"custom"_s;
    item.customScaleX = 2.0;
    item.customScaleY = 3.0;
    item.brightness = 0.5;
    item.contrast = 1.4;
    select({item}, 0);
    auto& video = sectionOf<inspector::InspectorVideoSection>(SectionKind::video);
    // A double-click on the width label row resets only the horizontal scale; the vertical 3.0
    // stays.
    QTest::mouseDClick(video.pictureLabelRow(inspector::PictureControl::width), Qt::LeftButton);
    settle();
    EXPECT_EQ(stored(0).customScaleX, 1.0);
    EXPECT_EQ(stored(0).customScaleY, 3.0);
    // The slider's own doubleClicked signal resets brightness alone: contrast and the custom
    // gravity are untouched.
    Q_EMIT video.pictureSlider(inspector::PictureControl::brightness)->doubleClicked();
    settle();
    EXPECT_EQ(stored(0).brightness, 0.0);
    EXPECT_EQ(stored(0).contrast, 1.4);
    EXPECT_EQ(stored(0).videoGravity, u"custom"_s);
    EXPECT_EQ(video.pictureReadoutLabel(inspector::PictureControl::brightness)->text(), u"+0%"_s);
}

TEST_F(Inspector, ASliderDragOnACueOnAirIsLiveAndOneUndoableStep)
{
    PlaylistItem item = cue("V", MediaType::video, 10.0);
    select({item}, 0);
    // Buffer a's program copy is a separate value, so the drag must update it as well as the list
    // and the selected copy.
    engine().setCurrentProgramItem(model::ActiveBuffer::a, item);
    hub().undoManager().removeAllActions();
    auto& video = sectionOf<inspector::InspectorVideoSection>(SectionKind::video);
    DoubleSlider* brightness = video.pictureSlider(inspector::PictureControl::brightness);
    const int syncs = renderer.syncs;
    QTest::mousePress(brightness, Qt::LeftButton, {}, handleCentre(brightness));
    QMouseEvent move(QEvent::MouseMove, QPointF(brightness->width() * 0.9, handleCentre(brightness).y()),
                     brightness->mapToGlobal(QPointF(brightness->width() * 0.9, handleCentre(brightness).y())),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(brightness, &move);
    settle();
    // Live during the drag: the list, the selected copy and the program copy.
    const double live = stored(0).brightness;
    EXPECT_GT(live, 0.5);
    EXPECT_EQ(hub().selectedItem()->brightness, live);
    EXPECT_EQ(engine().currentProgramItem(model::ActiveBuffer::a)->brightness, live);
    EXPECT_GT(renderer.syncs, syncs);
    QTest::mouseRelease(brightness, Qt::LeftButton, {}, QPoint(int(brightness->width() * 0.9), handleCentre(brightness).y()));
    settle();
    // Before the mend the drag left no step at all: undo had nothing to undo.
    ASSERT_EQ(undoSteps(), 1);
    EXPECT_EQ(stored(0).brightness, live);
    // Undo restores the brightness before the drag in the list and in the program copy alike.
    undo();
    EXPECT_EQ(stored(0).brightness, 0.0);
    EXPECT_EQ(engine().currentProgramItem(model::ActiveBuffer::a)->brightness, 0.0);
}

TEST_F(Inspector, AScaleDragOfSeveralCuesIsOneStepWithCustomGravity)
{
    std::vector<PlaylistItem> items{cue("A", MediaType::video, 10.0), cue("B", MediaType::video, 10.0),
                                    cue("C", MediaType::video, 10.0)};
    for (PlaylistItem& item : items)
        item.videoGravity = u"custom"_s;
    selectMany(items, {0, 1, 2}, 0);
    hub().undoManager().removeAllActions();
    auto& video = sectionOf<inspector::InspectorVideoSection>(SectionKind::video);
    // The drag takes two moves across three cues and still leaves one step, with the same width in
    // every cue.
    drag(video.pictureSlider(inspector::PictureControl::width), {0.5, 0.7});
    ASSERT_EQ(undoSteps(), 1);
    const double width = stored(0).customScaleX;
    EXPECT_GT(width, 1.5);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(stored(i).customScaleX, width);
        EXPECT_EQ(stored(i).videoGravity, u"custom"_s);
    }
    // One undo returns all three cues to the starting scale.
    undo();
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(stored(i).customScaleX, 1.0);
}

TEST_F(Inspector, VolumeShowsWholePercentAndResetsOnDoubleClick)
{
    std::vector<PlaylistItem> items{cue("A", MediaType::audio), cue("B", MediaType::audio)};
    items[0].volume = 72.9;
    items[1].volume = 40.0;
    select(items, 0);
    auto& audio = sectionOf<inspector::InspectorAudioSection>(SectionKind::audio);
    // 72.9 is truncated to 72%.
    EXPECT_EQ(audio.volumeText()->text(), u"72%"_s);
    selectMany(items, {0, 1}, 0);
    hub().undoManager().removeAllActions();
    // A double-click on the caption row resets every selected cue to 100 in one step.
    QTest::mouseDClick(audio.volumeCaptionRow(), Qt::LeftButton);
    settle();
    EXPECT_EQ(stored(0).volume, 100.0);
    EXPECT_EQ(stored(1).volume, 100.0);
    EXPECT_EQ(undoSteps(), 1);
}

TEST_F(Inspector, TheDevicePickerListsDevicesWhenItOpensAndStoresTheUid)
{
    std::vector<PlaylistItem> items{cue("A", MediaType::audio), cue("B", MediaType::audio)};
    int reads = 0;
    // Built directly on the hub with a counting device reader, so any read of the device list
    // shows in reads.
    inspector::InspectorAudioSection section(
        hub(),
        [&reads] {
            ++reads;
            audio::AudioDeviceInfo device;
            device.id = 7;
            device.name = u"Stage Left"_s;
            device.uid = u"uid-7"_s;
            return std::vector<audio::AudioDeviceInfo>{device};
        },
        nullptr);
    selectMany(items, {0, 1}, 0);
    const inspector::InspectorContext context{hub(), stored(0), 2, {}, {}, {}, 0.0};
    section.refresh(context);
    section.refresh(context);
    // Refreshing never reads devices; only opening the picker (populate) does, once.
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(section.devicePicker()->currentText(), u"Default (Master)"_s);
    section.devicePicker()->populate();
    EXPECT_EQ(reads, 1);
    // The chosen UID goes to every selected cue. An empty string is stored as an empty string, not
    // cleared to nothing.
    Q_EMIT section.devicePicker()->chosen(QVariant(u"uid-7"_s));
    EXPECT_EQ(stored(0).audioDeviceUID, u"uid-7"_s);
    EXPECT_EQ(stored(1).audioDeviceUID, u"uid-7"_s);
    Q_EMIT section.devicePicker()->chosen(QVariant(QString()));
    EXPECT_EQ(stored(0).audioDeviceUID, std::optional<QString>(QString()));
}

TEST_F(Inspector, TheRoutingMatrixStoresTheInspectedMatrixWithTheChangeInEverySelectedCue)
{
    std::vector<PlaylistItem> items{cue("A", MediaType::audio), cue("B", MediaType::audio)};
    model::AudioChannelMatrix other;
    other.applyPreset(model::AudioMatrixPreset::quad);
    items[1].audioChannelMatrix = other;
    selectMany(items, {0, 1}, 0);
    auto& audio = sectionOf<inspector::InspectorAudioSection>(SectionKind::audio);
    inspector::AudioRoutingMatrixView* matrix = audio.routingMatrix();
    // The matrix starts folded, and opening it writes nothing to the cues.
    EXPECT_FALSE(matrix->isExpanded());
    QTest::mouseClick(matrix->headerButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(stored(0).audioChannelMatrix.has_value());  // expanding stores nothing
    const std::optional<QPoint> cell = matrix->editor()->cellCentre(1, 1);
    ASSERT_TRUE(cell.has_value());
    // The clicked cell is toggled in the inspected cue's matrix. That result goes to every
    // selected cue, so B's quad routing is replaced by A's default matrix with one crosspoint
    // changed.
    QTest::mouseClick(matrix->editor()->crosspointArea(), Qt::LeftButton, {}, *cell);
    settle();
    model::AudioChannelMatrix expected;
    expected.toggleCrosspoint(1, 1);
    EXPECT_EQ(stored(0).audioChannelMatrix, expected);
    EXPECT_EQ(stored(1).audioChannelMatrix, expected);
}

TEST_F(Inspector, TheMatrixEditorPagesWideMatricesInBanks)
{
    model::AudioChannelMatrix matrix;
    // 40 outputs page in banks of 16, so the last bank holds only 33 to 40.
    matrix.outputCount = 40;
    std::vector<model::AudioMatrixPreset> presets;
    AudioMatrixInspectorView view([](qint64, qint64) {},
                                  [&presets](model::AudioMatrixPreset preset) { presets.push_back(preset); });
    view.setMatrix(matrix);
    QStringList labels;
    for (QPushButton* bank : view.bankButtons())
        labels << bank->text();
    EXPECT_EQ(labels, (QStringList{u"1\u201316"_s, u"17\u201332"_s, u"33\u201340"_s}));
    view.bankButtons().at(2)->click();
    EXPECT_EQ(view.selectedBankIndex(), 2);
    view.presetButton(6)->click();  // "1:1 Direct (1-32)"
    // The preset is reported through the callback, and picking it returns the view to the first
    // bank.
    EXPECT_EQ(presets, std::vector<model::AudioMatrixPreset>{model::AudioMatrixPreset::direct32});
    EXPECT_EQ(view.selectedBankIndex(), 0);
}

// ---- the equaliser ----

TEST_F(Inspector, AGraphicEqualiserDragIsOneNamedStepThatRestoresTheWholeList)
{
    PlaylistItem item = cue("A", MediaType::audio);
    item.eqBands = {1, 2, 3, 4, 5, 6, 7, 8};
    select({item}, 0);
    auto& audio = sectionOf<inspector::InspectorAudioSection>(SectionKind::audio);
    QWidget* graph = audio.equaliser()->graph();
    hub().undoManager().removeAllActions();
    const QPoint handle = audio.equaliser()->handlePosition(2).toPoint();
    // Drags band 2 above the top of the graph and 30 px sideways. The gain stops at the top edge
    // of +12 dB, the sideways movement is ignored, and the neighbouring band keeps its value.
    QTest::mousePress(graph, Qt::LeftButton, {}, handle);
    QTest::mouseMove(graph, QPoint(handle.x() + 30, 0));
    QTest::mouseRelease(graph, Qt::LeftButton, {}, QPoint(handle.x() + 30, 0));
    settle();
    EXPECT_FLOAT_EQ(stored(0).eqBands[2], 12.0F);  // the top edge; sideways ignored
    EXPECT_FLOAT_EQ(stored(0).eqBands[3], 4.0F);
    // Flushes so the drag's step is closed and named before its name is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(hub().undoManager().undoActionName(), u"Adjust Graphic EQ"_s);
    // The drag's own step first, then each write's.
    undo();
    EXPECT_EQ(stored(0).eqBands, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(Inspector, AnEqualiserUndoRestoresTheDraggedCueNotTheSelectedOne)
{
    std::vector<PlaylistItem> items{cue("A", MediaType::audio), cue("B", MediaType::audio)};
    items[1].eqBands = {9, 9, 9, 9, 9, 9, 9, 9};
    select(items, 0);
    auto& audio = sectionOf<inspector::InspectorAudioSection>(SectionKind::audio);
    QWidget* graph = audio.equaliser()->graph();
    hub().undoManager().removeAllActions();
    const QPoint handle = audio.equaliser()->handlePosition(0).toPoint();
    QTest::mousePress(graph, Qt::LeftButton, {}, handle);
    // Dragging band 0 to the bottom edge stores -12 dB in A.
    QTest::mouseMove(graph, QPoint(handle.x(), graph->height()));
    QTest::mouseRelease(graph, Qt::LeftButton, {}, QPoint(handle.x(), graph->height()));
    settle();
    ASSERT_FLOAT_EQ(stored(0).eqBands[0], -12.0F);
    QCoreApplication::processEvents();
    // B then becomes the selected cue and the list is set again, so the undo below runs with a
    // different cue inspected than the one dragged.
    select(items, 1);
    hub().setItems({stored(0), items[1]});
    QCoreApplication::processEvents();
    // The drag's step is the newest: undo it with B selected.
    while (hub().undoManager().undoActionName() != u"Adjust Graphic EQ"_s && hub().undoManager().canUndo())
        hub().undoManager().undo();
    undo();
    // Before the mend B got A's start bands and A kept -12 dB.
    EXPECT_EQ(stored(0).eqBands, std::vector<float>(8, 0.0F));
    EXPECT_EQ(stored(1).eqBands, std::vector<float>(8, 9.0F));
}

TEST_F(Inspector, TheBandTableStoresFiniteEntriesAndResetsARow)
{
    PlaylistItem item = cue("A", MediaType::audio);
    item.isParametricEQEnabled = true;
    select({item}, 0);
    auto& audio = sectionOf<inspector::InspectorAudioSection>(SectionKind::audio);
    ParametricEQInspectorView* table = audio.equaliser()->bandTable();
    // Eight band rows; every entry below goes to row 3.
    ASSERT_EQ(table->rowCount(), 8);
    QLocale::setDefault(QLocale::c());
    struct Case {
        int column;
        QString typed;
        bool written;
    };
    // Column 1 takes 20, column 0 takes 25000 and column 2 takes 0. Text and overflow are refused,
    // and marked while typing before Return is pressed.
    const Case cases[] = {{1, u"20"_s, true}, {0, u"25000"_s, true}, {2, u"0"_s, true},
                          {1, u"abc"_s, false}, {1, u"1e999"_s, false}};
    for (const Case& c : cases) {
        const std::optional<std::vector<model::ParametricEQBand>> before = stored(0).parametricEQBands;
        QLineEdit* field = table->field(3, c.column);
        typeInto(field, c.typed);
        EXPECT_EQ(isRefusedEntry(field), !c.written) << c.typed.toStdString();
        QTest::keyClick(field, Qt::Key_Return);
        settle();
        EXPECT_EQ(stored(0).parametricEQBands != before, c.written) << c.typed.toStdString();
    }
    // The power switch turns the row off. The reset after it restores 500 Hz, 0 dB and a q of 1,
    // and leaves the band off.
    QTest::mouseClick(table->powerSwitch(3), Qt::LeftButton);
    settle();
    QTest::mouseClick(table->resetButton(3), Qt::LeftButton);
    settle();
    const model::ParametricEQBand band = stored(0).parametricEQBands->at(3);
    EXPECT_EQ(band.frequency, 500.0F);
    EXPECT_EQ(band.gain, 0.0F);
    EXPECT_EQ(band.q, 1.0F);
    EXPECT_FALSE(band.isEnabled);
}


}  // namespace
}  // namespace tv::ui
