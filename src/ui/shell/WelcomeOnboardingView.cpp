/*
 * Builds the first-run welcome dialog from the options it is given: a header with an icon, the
 * title and a version badge, a fixed list of feature cards, an optional crash-report opt-in, and a
 * footer with help links and "Get Started". The constructor stacks these in one column, and
 * fitHeight fixes the dialog's size at a fixed width, switching to tighter gaps when the standard
 * ones do not fit the room. All colours come from the options' theme and brightness. "Get Started"
 * writes the completed-first-run flag to the user defaults and accepts, and hasCompletedFirstRun
 * reads that flag back.
 */
#include "ui/shell/WelcomeOnboardingView.h"

#include "app/HelpManager.h"
#include "app/PreferenceWriteReporter.h"
#include "platform/CrashReportingPreference.h"
#include "platform/UserDefaults.h"
#include "ui/common/PrivacyNote.h"
#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"

#include <QCheckBox>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tv::ui {

namespace {

// The same width is used when measuring in fitHeight and in setFixedSize, so wrapped texts are
// measured at the width they are shown at.
constexpr int kWidth = 620;  // pixels

// The gaps of the sheet, pixels: the standard ones, and the tighter ones
// for a screen too low for those (1280 x 720 with a panel and a title bar).
struct Gaps {
    int margin;
    int spacing;
    int cardSpacing;
};
constexpr Gaps kStandardGaps{28, 24, 12};
constexpr Gaps kTightGaps{18, 12, 8};

struct Card {
    Symbol icon;
    // A function pointer, so the colour is fetched when a card is built rather than stored as a
    // constant QColor.
    QColor (*iconColor)();
    const char* title;
    const char* description;
    const char* badge;
};

QColor indigo() { return QColor(88, 86, 214); }

// makeCard reads each title and description as UTF-8 and each badge as Latin-1; the badges are
// plain text on the card.
const Card kCards[] = {
    {Symbol::play, &system_color::green, "Deterministic Playout",
     "Press Return to fire GO, Space to play or pause the preview, \u2191 / \u2193 to step through cues, and Esc for "
     "End All. Remap any of them in Settings \u2192 Shortcuts.",
     "RETURN / ESC"},
    {Symbol::display, &system_color::cyan, "Output Patch Bay & Canvas Warping",
     "Route to multiple physical displays, DeckLink SDI (Key+Fill), NDI, or PipeWire frame sharing. Calibrate with "
     "16\u00d716 mesh keystone warping.",
     "CTRL SHIFT M"},
    {Symbol::sliders, &indigo, "Stage Compositor Timeline",
     "Multi-track non-linear editor for video, live webcams, capture cards, generators, and unfolded bezier "
     "automation curves.",
     "CTRL SHIFT E"},
    {Symbol::lockShield, &system_color::yellow, "Show-Safe Lockout Mode",
     "Protect your live performance against accidental cue edits, file deletion, and background update dialogs.",
     "CTRL L"},
};

constexpr const char* kOptInWhere = " You can change this any time in Preferences \u203a General.";

// Makes a label with the given pixel size and weight, coloured through a style sheet with a
// transparent background. HexArgb keeps the colour's alpha in the style sheet.
QLabel* label(const QString& text, int pixelSize, QFont::Weight weight, const QColor& colour, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QFont font = l->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    l->setFont(font);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name(QColor::HexArgb)));
    return l;
}

// A bold 10-pixel monospaced chip with its own tinted, rounded background, padded inside the
// label.
QLabel* badge(const QString& text, const QColor& colour, const QColor& background, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(10);
    font.setBold(true);
    l->setFont(font);
    l->setStyleSheet(QStringLiteral("color: %1; background: %2; padding: 2px 6px; border-radius: 4px;")
                         .arg(colour.name(QColor::HexArgb), background.name(QColor::HexArgb)));
    return l;
}

// A card's rounded surface, outlined in the divider colour.
class CardFrame final : public QWidget {
public:
    CardFrame(QColor fill, QColor outline, QWidget* parent) : QWidget(parent), fill_(fill), outline_(outline) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The corners have an 8-pixel radius, and the half-pixel inset keeps the 1-pixel outline
        // on whole pixels inside the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(shape, fill_);
        painter.setPen(QPen(outline_, 1));
        painter.drawPath(shape);
    }

private:
    QColor fill_;
    QColor outline_;
};

}  // namespace

bool WelcomeOnboardingView::hasCompletedFirstRun(const platform::UserDefaults& defaults)
{
    // A missing key reads as false, so defaults with no record of the flag count as not completed.
    return defaults.boolValue(QString::fromLatin1(kCompletedFirstRunKey)).value_or(false);
}

WelcomeOnboardingView::WelcomeOnboardingView(const Options& options, QWidget* parent)
    : QDialog(parent), options_(options)
{
    setWindowTitle(QStringLiteral("Welcome to Tessaro Vanta"));
    // Window modal: it blocks input only to its parent window's hierarchy, not to the whole
    // application.
    setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(this);
    // The column and the cards' layout are kept as members so fitHeight can change their gaps
    // after construction.
    column_ = column;
    column->addWidget(makeHeader());
    column->addWidget(makeDivider());
    cards_ = new QVBoxLayout;
    for (int i = 0; i < static_cast<int>(std::size(kCards)); ++i)
        cards_->addWidget(makeCard(i));
    column->addLayout(cards_);
    // The opt-in row is added only when a crash-reporting preference is given; makeOptIn uses that
    // preference without checking it, so the order of this test matters.
    if (options_.crashReporting)
        column->addWidget(makeOptIn());
    column->addWidget(makeDivider());
    column->addWidget(makeFooter());
    // Passing the largest size as the room keeps the standard gaps here; the tight gaps are used
    // only when fitHeight is given a smaller room.
    fitHeight(QWIDGETSIZE_MAX);
}

void WelcomeOnboardingView::fitHeight(int room)
{
    // The styles' paddings count in the heights: polished before measuring.
    ensurePolished();
    // Applies one set of gaps to both layouts, drops their cached sizes, and asks the column for
    // its height at the fixed width, so wrapped labels count with their real number of lines.
    const auto heightWith = [this](const Gaps& gaps) {
        column_->setContentsMargins(gaps.margin, gaps.margin, gaps.margin, gaps.margin);
        column_->setSpacing(gaps.spacing);
        cards_->setSpacing(gaps.cardSpacing);
        column_->invalidate();
        return column_->totalHeightForWidth(kWidth);
    };
    int height = heightWith(kStandardGaps);
    // Example: if the standard gaps need 760 pixels and the room is 700, the tight gaps are
    // measured and their height is used, even if it is still above 700.
    if (height > room)
        height = heightWith(kTightGaps);
    // Fixed: Qt would size a window to its minimum, which counts a wrapped
    // text's lines at no particular width, or to two thirds of the screen,
    // and either squeezed the cards' texts over each other.
    setFixedSize(kWidth, height);
}

QWidget* WelcomeOnboardingView::makeHeader()
{
    const QColor primary = primaryTextColor(options_.theme, options_.brightness);
    const QColor secondary = toQColor(model::secondaryTextColor(options_.theme, options_.brightness));
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 8, 0, 0);
    row->setSpacing(16);
    auto* icon = new QLabel(header);
    // The application symbol is drawn at 64 pixels in black, at the screen's pixel ratio so it
    // stays sharp on high-density displays.
    icon->setPixmap(SymbolIcon(Symbol::application).pixmap(Qt::black, 64, devicePixelRatioF()));
    auto* shadow = new QGraphicsDropShadowEffect(icon);
    shadow->setColor(withAlpha(Qt::black, 0.4));
    shadow->setBlurRadius(16);  // a shadow of radius 8: Qt's blur radius is twice it
    shadow->setOffset(0, 4);
    icon->setGraphicsEffect(shadow);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(label(QStringLiteral("Welcome to Tessaro Vanta"), 22, QFont::Bold, primary, header));
    // Without a help manager, the badge shows a fixed fallback version.
    const QString version = options_.help ? options_.help->appVersion() : QStringLiteral("1.0");
    titleRow->addWidget(badge(QStringLiteral("v") + version, system_color::cyan(), withAlpha(system_color::cyan(), 0.2), header));
    titleRow->addStretch(1);
    text->addLayout(titleRow);
    auto* line = label(QStringLiteral("Deterministic live show playout, multi-track compositing, and multi-protocol routing."),
                       13, QFont::Normal, secondary, header);
    line->setWordWrap(true);
    text->addWidget(line);
    row->addLayout(text, 1);
    return header;
}

QWidget* WelcomeOnboardingView::makeCard(int index)
{
    const Card& card = kCards[index];
    const QColor primary = primaryTextColor(options_.theme, options_.brightness);
    const QColor secondary = toQColor(model::secondaryTextColor(options_.theme, options_.brightness));
    auto* frame = new CardFrame(toQColor(model::surfaceColor(options_.theme, options_.brightness)),
                                dividerColor(options_.theme, options_.brightness), this);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(14);
    // The icon is an 18-pixel symbol centred in a 32-pixel tile, tinted with the same colour at
    // 12% alpha.
    const QColor iconColor = card.iconColor();
    auto* icon = new QLabel(frame);
    icon->setFixedSize(32, 32);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(SymbolIcon(card.icon).pixmap(iconColor, 18, devicePixelRatioF()));
    icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(withAlpha(iconColor, 0.12).name(QColor::HexArgb)));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(label(QString::fromUtf8(card.title), 13, QFont::DemiBold, primary, frame));
    titleRow->addStretch(1);
    // The card's badge sits on white at 8% alpha whatever the theme, with its text in the
    // secondary colour.
    titleRow->addWidget(badge(QString::fromLatin1(card.badge), secondary, withAlpha(Qt::white, 0.08), frame));
    text->addLayout(titleRow);
    auto* description = label(QString::fromUtf8(card.description), 12, QFont::Normal, secondary, frame);
    description->setWordWrap(true);
    text->addWidget(description);
    row->addLayout(text, 1);
    return frame;
}

QWidget* WelcomeOnboardingView::makeOptIn()
{
    const QColor primary = primaryTextColor(options_.theme, options_.brightness);
    const QColor secondary = toQColor(model::secondaryTextColor(options_.theme, options_.brightness));
    auto* optIn = new QWidget(this);
    auto* column = new QVBoxLayout(optIn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    crashToggle_ = new QCheckBox(QStringLiteral("Send crash reports to help improve Tessaro Vanta"), optIn);
    QFont font = crashToggle_->font();
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    crashToggle_->setFont(font);
    crashToggle_->setStyleSheet(QStringLiteral("color: %1;").arg(primary.name()));
    // The box starts from the stored preference. Each toggle writes the preference at once, not
    // when "Get Started" is clicked, and the write's result is reported under the preference's key
    // when a reporter is given.
    crashToggle_->setChecked(options_.crashReporting->isEnabled());
    connect(crashToggle_, &QCheckBox::toggled, this, [this](bool on) {
        const model::Result<void> written = options_.crashReporting->setEnabled(on);
        if (options_.writes)
            options_.writes->note(QString::fromLatin1(platform::CrashReportingPreference::kDefaultsKey), written);
    });
    column->addWidget(crashToggle_);
    auto* note = label(QString::fromUtf8(kCrashReportPrivacyNote) + QString::fromUtf8(kOptInWhere), 11,
                       QFont::Normal, secondary, optIn);
    note->setWordWrap(true);
    column->addWidget(note);
    return optIn;
}

QWidget* WelcomeOnboardingView::makeFooter()
{
    const QColor secondary = toQColor(model::secondaryTextColor(options_.theme, options_.brightness));
    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    auto link = [footer](Symbol symbol, const QString& text, const QColor& colour) {
        auto* button = new QToolButton(footer);
        button->setText(text);
        button->setIcon(SymbolIcon(symbol).icon(colour, 12));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);  // Return belongs to "Get Started"
        button->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; }").arg(colour.name()));
        return button;
    };
    // Without a help manager, neither link nor the dot between them is added, and the footer holds
    // only the stretch and "Get Started".
    if (const app::HelpManager* help = options_.help) {
        QToolButton* manual = link(Symbol::book, QStringLiteral("User Manual"), system_color::cyan());
        connect(manual, &QToolButton::clicked, this, [help] { (void)help->openUserManual(); });
        row->addWidget(manual);
        row->addWidget(label(QStringLiteral("\u00b7"), 12, QFont::Normal, secondary, footer));
        QToolButton* support = link(Symbol::envelope, QStringLiteral("Contact Support"), secondary);
        connect(support, &QToolButton::clicked, this,
                [help] { help->contactSupport(QString::fromLatin1(app::HelpManager::kInquirySubject)); });
        row->addWidget(support);
    }
    row->addStretch(1);
    auto* start = new QPushButton(QStringLiteral("Get Started"), footer);
    // As the default button, it is pressed by Return anywhere in the dialog; the links refuse
    // focus so they cannot take Return from it.
    start->setDefault(true);
    start->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border-radius: 5px; padding: 5px 14px; }")
                             .arg(system_color::blue().name()));
    connect(start, &QPushButton::clicked, this, &WelcomeOnboardingView::getStarted);
    row->addWidget(start);
    return footer;
}

QWidget* WelcomeOnboardingView::makeDivider()
{
    auto* line = new QWidget(this);
    line->setFixedHeight(1);
    line->setStyleSheet(
        QStringLiteral("background: %1;").arg(dividerColor(options_.theme, options_.brightness).name(QColor::HexArgb)));
    return line;
}

void WelcomeOnboardingView::getStarted()
{
    // Uses the injected defaults when there are any, otherwise the standard ones, which
    // hasCompletedFirstRun's caller is expected to read from as well.
    platform::UserDefaults& defaults = options_.defaults ? *options_.defaults : platform::UserDefaults::standard();
    // The write's result is reported when a reporter is given, and accept runs whatever that
    // result is.
    const model::Result<void> written = defaults.setBool(QString::fromLatin1(kCompletedFirstRunKey), true);
    if (options_.writes)
        options_.writes->note(QString::fromLatin1(kCompletedFirstRunKey), written);
    accept();
}

void WelcomeOnboardingView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Fills the whole dialog with the theme's background; the labels are transparent, so this
    // colour shows through them.
    painter.fillRect(rect(), toQColor(model::backgroundColor(options_.theme, options_.brightness)));
}

}  // namespace tv::ui
