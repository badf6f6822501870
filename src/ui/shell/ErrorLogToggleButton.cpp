/*
 * Draws the header's error-log button by hand and keeps its state current. The constructor
 * measures the fonts once, wires the manager's history, unread and drawer signals to refresh, and
 * wires theme changes to a plain repaint, because colours are read only while painting. refresh
 * brings the running error and warning counts up to date through countNewEntries. It then asks
 * shell_rules for the look, shows or hides the button and recomputes the size hint. paintEvent
 * draws the frame, severity mark, caption and badge from that stored look, and a click toggles the
 * manager's log drawer.
 */
#include "ui/shell/ErrorLogToggleButton.h"

#include "app/SettingsManager.h"
#include "diagnostics/ErrorManager.h"
#include "ui/common/ThemeColors.h"
#include "ui/shell/ShellRules.h"

#include <QPainter>
#include <QPainterPath>

namespace tv::ui {

namespace {

constexpr const char* kCaption = "Errors";

QFont captionFont()
{
    QFont font;
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    return font;
}

// The two badge weights are measured separately: a bold unread count is wider than the same digits
// at medium weight.
QFont badgeFont(bool unread)
{
    QFont font;
    font.setPixelSize(9);
    font.setWeight(unread ? QFont::Bold : QFont::Medium);
    return font;
}

}  // namespace

ErrorLogToggleButton::ErrorLogToggleButton(diagnostics::ErrorManager& errors, app::SettingsManager& settings,
                                           QWidget* parent)
    : QAbstractButton(parent),
      errors_(errors),
      settings_(settings),
      captionMetrics_(captionFont()),
      badgeMetrics_(badgeFont(false)),
      unreadBadgeMetrics_(badgeFont(true)),
      captionWidth_(captionMetrics_.horizontalAdvance(QString::fromLatin1(kCaption))),
      caption_(QString::fromLatin1(kCaption))
{
    // Plain text, so the static texts are laid out as literal characters and never read as rich
    // text.
    caption_.setTextFormat(Qt::PlainText);
    badge_.setTextFormat(Qt::PlainText);
    setFocusPolicy(Qt::NoFocus);  // Return and Space are show keys
    setToolTip(QStringLiteral("Toggle Error & Diagnostic Log Panel"));
    setAccessibleName(QString::fromLatin1(kCaption));
    // The button holds no open state of its own; the drawer's state lives in the manager, and
    // isLogDrawerOpenChanged brings it back through refresh.
    connect(this, &QAbstractButton::clicked, &errors_, &diagnostics::ErrorManager::toggleLogDrawer);
    for (auto signal : {&diagnostics::ErrorManager::errorHistoryChanged, &diagnostics::ErrorManager::unreadCountChanged,
                        &diagnostics::ErrorManager::isLogDrawerOpenChanged})
        connect(&errors_, signal, this, &ErrorLogToggleButton::refresh);
    // Theme and brightness change only colours, which paintEvent reads from the settings, so a
    // repaint is enough and the counts are not rebuilt.
    connect(&settings_, &app::SettingsManager::appThemeChanged, this, qOverload<>(&QWidget::update));
    connect(&settings_, &app::SettingsManager::themeBrightnessChanged, this, qOverload<>(&QWidget::update));
    // Without this first refresh the counts, look and size hint would stay at their defaults until
    // the manager's next signal.
    refresh();
}

// Brings the error and warning counts up to date. It counts only the entries added since the last
// call when the history grew only at the front; otherwise it resets and counts the whole history.
void ErrorLogToggleButton::countNewEntries()
{
    const auto& history = errors_.errorHistory();
    const qsizetype added = history.size() - seenCount_;
    // If only new entries came in front, the entry that was newest last time now sits at index
    // added. For example, with 3 seen entries and the newest id X, a history of 5 whose entry at
    // index 2 has id X counts just indices 0 and 1. A shrunk history gives a negative added, and a
    // different id there means a replacement; both fall to a full recount. seenCount_ == 0 skips
    // the lookup, so at(added) is read only while it is in range.
    const bool onlyAdded = added >= 0 && (seenCount_ == 0 || history.at(added).id == seenNewestID_);
    if (!onlyAdded) {
        errorCount_ = 0;
        warningCount_ = 0;
    }
    // end is the number of new entries on the incremental path, or the whole size after a reset; a
    // bool adds 1 or 0 to the count.
    for (qsizetype i = 0, end = onlyAdded ? added : history.size(); i < end; ++i) {
        errorCount_ += history.at(i).severity == diagnostics::ErrorSeverity::error;
        warningCount_ += history.at(i).severity == diagnostics::ErrorSeverity::warning;
    }
    seenCount_ = history.size();
    // A null QUuid stands for an empty history; the next call then has seenCount_ 0 and recounts
    // from scratch.
    seenNewestID_ = history.isEmpty() ? QUuid() : history.front().id;
}

void ErrorLogToggleButton::refresh()
{
    countNewEntries();
    look_ = shell_rules::toggleButtonLook(errorCount_, warningCount_, seenCount_, errors_.unreadCount());
    setVisible(look_.visible);
    // The width follows the badge's text: only a badge that grows or
    // shrinks asks the header bar to lay out again.
    const QSize hint(8 + 12 + 5 + captionWidth_ + 5 + badgeTextWidth() + 10 + 8, 20);
    // The hint sums left padding 8, mark 12, gap 5, caption, gap 5, badge text, badge padding 10
    // and right padding 8. A 40 px caption and a 12 px badge give 100 by 20. updateGeometry is
    // called only when this changes, while update repaints every time.
    if (hint != sizeHint_) {
        sizeHint_ = hint;
        updateGeometry();
    }
    update();
}

int ErrorLogToggleButton::badgeTextWidth() const
{
    // The badge's metrics must match the font paintEvent draws it with, bold when unread, or the
    // width and centring would be off.
    return (look_.badgeIsUnread ? unreadBadgeMetrics_ : badgeMetrics_).horizontalAdvance(look_.badgeText);
}

QSize ErrorLogToggleButton::sizeHint() const { return sizeHint_; }

void ErrorLogToggleButton::paintEvent(QPaintEvent*)
{
    const auto& look = look_;
    const model::AppTheme theme = settings_.appTheme();
    const double brightness = settings_.themeBrightness();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A half-pixel inset puts the 1 px border on pixel centres, so antialiasing draws it sharp
    // rather than smeared over two pixels.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath rounded;
    rounded.addRoundedRect(frame, 5, 5);
    // A filled background marks the drawer as open; a closed drawer leaves only the outline.
    if (errors_.isLogDrawerOpen())
        painter.fillPath(rounded, toQColor(model::panelColor(theme, brightness)));
    painter.setPen(QPen(look.badgeIsUnread ? withAlpha(system_color::red(), 0.8) : dividerColor(theme, brightness), 1));
    painter.drawPath(rounded);

    // The severity mark: an octagon for errors, a triangle for warnings.
    const QColor markColor = look.showsError ? system_color::red() : system_color::yellow();
    // The 12 px mark square starts 8 px in and is centred vertically; in a 20 px button its top is
    // at 4.
    const QRectF mark(8, (height() - 12) / 2.0, 12, 12);
    QPainterPath shape;
    if (look.showsError) {
        // Cutting 3.5 px off each corner of the 12 px square gives the octagon's eight points,
        // traced clockwise from the top-left cut.
        const double c = 3.5;
        shape.moveTo(mark.left() + c, mark.top());
        shape.lineTo(mark.right() - c, mark.top());
        shape.lineTo(mark.right(), mark.top() + c);
        shape.lineTo(mark.right(), mark.bottom() - c);
        shape.lineTo(mark.right() - c, mark.bottom());
        shape.lineTo(mark.left() + c, mark.bottom());
        shape.lineTo(mark.left(), mark.bottom() - c);
        shape.lineTo(mark.left(), mark.top() + c);
    } else {
        shape.moveTo(mark.center().x(), mark.top());
        shape.lineTo(mark.right(), mark.bottom());
        shape.lineTo(mark.left(), mark.bottom());
    }
    shape.closeSubpath();
    painter.fillPath(shape, markColor);

    painter.setFont(captionFont());
    painter.setPen(primaryTextColor(theme, brightness));
    // Laid out with the painter's own (resolved) font, which it is drawn with.
    if (captionLaidOutWith_ != painter.font()) {
        caption_.prepare(painter.transform(), painter.font());
        captionLaidOutWith_ = painter.font();
    }
    // The caption starts after padding 8, mark 12 and gap 5, at x 25, and is as wide as measured
    // once in the constructor.
    const QRect captionRect(8 + 12 + 5, 0, captionWidth_, height());
    painter.drawStaticText(QPointF(captionRect.left(), (height() - captionMetrics_.height()) / 2),
                           caption_);

    const QFont font = badgeFont(look.badgeIsUnread);
    const int textWidth = badgeTextWidth();
    // The unread badge gets 10 px of padding against 8 for the read one.
    const int badgeWidth = textWidth + (look.badgeIsUnread ? 10 : 8);
    // QRect::right() is left + width − 1, so the badge starts 5 px past the caption's last pixel
    // column; it is 13 high and centred vertically.
    const QRectF badge(captionRect.right() + 6, (height() - 13) / 2.0, badgeWidth, 13);
    QPainterPath capsule;
    // A corner radius of half the height (6.5 of 13) makes both ends of the badge full
    // semicircles.
    capsule.addRoundedRect(badge, 6.5, 6.5);
    painter.fillPath(capsule, look.badgeIsUnread ? system_color::red() : dividerColor(theme, brightness));
    const QFontMetrics& badgeMetrics = look.badgeIsUnread ? unreadBadgeMetrics_ : badgeMetrics_;
    painter.setFont(font);
    // The badge is laid out again only when its text or font changed, such as a switch between
    // read and unread weight; otherwise the prepared layout is reused.
    if (badgeShown_ != look.badgeText || badgeLaidOutWith_ != painter.font()) {
        badge_.setText(look.badgeText);
        badge_.prepare(painter.transform(), painter.font());
        badgeShown_ = look.badgeText;
        badgeLaidOutWith_ = painter.font();
    }
    painter.setPen(look.badgeIsUnread ? QColor(Qt::white) : toQColor(model::secondaryTextColor(theme, brightness)));
    // The text is centred in the capsule using the same measured width that sized it.
    painter.drawStaticText(QPointF(badge.left() + (badge.width() - textWidth) / 2,
                                   badge.top() + (badge.height() - badgeMetrics.height()) / 2),
                           badge_);
}

}  // namespace tv::ui
