/*
 * Builds the controller program's page profile as JSON and saves it to disk. The fixed table
 * kButtons drives makeProfile: each entry becomes a control keyed by page, row and column. Each
 * control gets one OSC send action and, when the entry names a feedback type, a feedback taken by
 * the same index from tableFeedbacks. profileJSONData serializes that object, and writeProfile
 * saves it atomically. CompanionFeedback converts single feedbacks to and from JSON, and
 * portFromField reads port numbers typed into the settings. Feedback ids stay fixed for the
 * process, while action ids are new on every makeProfile call.
 */
#include "control/panel/CompanionProfileGenerator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>
#include <vector>

namespace tv::control {

namespace {

// A random UUID in its 36-character hyphenated form, upper case and without braces. It is used for
// every action id, for each table feedback id, and for a parsed feedback that lacks a string id.
QString newIdentifier() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// One button of the page. row and col place it and form its control key, text and size go into its
// style as strings, and color and bgcolor are its idle colours. The last two fields matter only
// when feedbackType is set, where they become the feedback's style colours; entries without
// feedback leave them at 0.
struct ButtonDef {
    int row;
    int col;
    const char* text;  // "\\n" is the two characters the controller program reads as a line break
    const char* size;
    qint64 color;
    qint64 bgcolor;
    // The OSC path that the button's single action sends, with no arguments, to the target host
    // and command port.
    const char* oscAddress;
    const char* feedbackType;  // none: nullptr
    qint64 feedbackBackground;
    qint64 feedbackColor;
};

// The PAUSE/RESUME button sends the toggle, so a second press resumes.
constexpr ButtonDef kButtons[] = {
    {0, 0, "GO\\n$(companion-module-tessaro-vanta:current_cue_name)", "14", 0xFFFFFF, 0x008000, "/tessaro/take",
     "playback_state", 0x00C800, 0xFFFFFF},
    {0, 1, "PAUSE\\nRESUME", "12", 0xFFFFFF, 0xCC9900, "/tessaro/pauseresume", "paused_state", 0xFFAA00, 0x000000},
    {0, 2, "STOP\\nALL", "14", 0xFFFFFF, 0xAA0000, "/tessaro/stop", nullptr, 0, 0},
    {0, 3, "FREEZE", "14", 0xFFFFFF, 0x0046CC, "/tessaro/freeze", "freeze_active", 0x00791F, 0xFFFFFF},
    {0, 4, "BLACKOUT", "12", 0xFFFFFF, 0x210000, "/tessaro/blackout", "blackout_active", 0xDC0000, 0xFFFFFF},
    {0, 5, "FTB", "14", 0xFFFFFF, 0x333333, "/tessaro/ftb", "ftb_active", 0xFF8C00, 0x000000},
    {0, 6, "SHOW\\nLOCK", "12", 0xFFFFFF, 0xDC9600, "/tessaro/showlock", "show_locked", 0xFFB400, 0x000000},
    {0, 7, "RELOAD\\nFIRST", "12", 0xFFFFFF, 0x444444, "/tessaro/first", nullptr, 0, 0},
    {1, 0, "PREV\\nCUE", "14", 0xFFFFFF, 0x222222, "/tessaro/previous", nullptr, 0, 0},
    {1, 1, "NEXT\\nCUE", "14", 0xFFFFFF, 0x222222, "/tessaro/next", nullptr, 0, 0},
    {1, 2, "MUTE\\nAUDIO", "12", 0xFFFFFF, 0x8B0000, "/tessaro/mute", "mute_active", 0xA020F0, 0xFFFFFF},
    {1, 3, "STAGE\\nCOMP", "12", 0xFFFFFF, 0xCC33FF, "/tessaro/compositor/toggle", "compositor_playing", 0x00C878,
     0xFFFFFF},
    {1, 4, "REMAIN:\\n$(companion-module-tessaro-vanta:time_remaining)", "11", 0x00FFFF, 0x000000,
     "/tessaro/status/timeRemaining", nullptr, 0, 0},
    {1, 5, "ELAPSED:\\n$(companion-module-tessaro-vanta:elapsed_time)", "11", 0xFFFF00, 0x000000,
     "/tessaro/status/elapsedTime", nullptr, 0, 0},
    {1, 6, "LIVE CUE:\\n$(companion-module-tessaro-vanta:current_cue_name)", "10", 0xFFFFFF, 0x111111,
     "/tessaro/status/currentCueName", nullptr, 0, 0},
    {1, 7, "NEXT CUE:\\n$(companion-module-tessaro-vanta:next_cue_name)", "10", 0xAAAAAA, 0x111111,
     "/tessaro/status/nextCueName", nullptr, 0, 0},
    {2, 0, "STOP\\nCUE", "14", 0xFFFFFF, 0x800000, "/tessaro/stop/selected", nullptr, 0, 0},
    {2, 1, "PREVIEW\\nPLAY", "12", 0xFFFFFF, 0x20694C, "/tessaro/preview/play", "preview_playing", 0x005AC8,
     0xFFFFFF},
    {2, 2, "AUTO\\nPLAY", "14", 0xFFFFFF, 0x005000, "/tessaro/autoplay", "auto_play_active", 0x00A03C, 0xFFFFFF},
    {2, 3, "PROJECT\\nOUTPUT", "11", 0xFFFFFF, 0x0046CC, "/tessaro/projectoutput", "project_output_active", 0x0096C8,
     0xFFFFFF},
};

// The feedbacks of the table, made once per process: their ids stay the
// same for every export of a run.
const std::vector<std::optional<CompanionFeedback>>& tableFeedbacks()
{
    // A function-local static is initialized once, under the language's thread-safe
    // initialization, so concurrent first calls share one table. The vector has one slot per
    // kButtons entry, in the same order. makeProfile reads it by the button's index, so reordering
    // or skipping entries here would attach feedbacks to the wrong buttons.
    static const std::vector<std::optional<CompanionFeedback>> feedbacks = [] {
        std::vector<std::optional<CompanionFeedback>> made;
        for (const ButtonDef& button : kButtons) {
            if (!button.feedbackType) {
                // The empty slot keeps the indices aligned for a button that has no feedback.
                made.emplace_back();
                continue;
            }
            CompanionFeedback feedback;
            feedback.id = newIdentifier();
            feedback.type = QString::fromLatin1(button.feedbackType);
            feedback.hasStyle = true;
            feedback.styleBackgroundColor = button.feedbackBackground;
            feedback.styleColor = button.feedbackColor;
            // This is set to false rather than left empty, so toJson writes "isInverted": false
            // for each table feedback.
            feedback.isInverted = false;
            made.push_back(std::move(feedback));
        }
        return made;
    }();
    return feedbacks;
}

}  // namespace

// id, type, instance_id and options are always written, even when empty.
QJsonObject CompanionFeedback::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("type"), type},
                       {QStringLiteral("instance_id"), instanceID},
                       {QStringLiteral("options"), options}};
    // With hasStyle set, a style object is written even if both colours are empty, giving "style":
    // {}. Without hasStyle, no style key appears at all.
    if (hasStyle) {
        QJsonObject style;
        if (styleBackgroundColor)
            style.insert(QStringLiteral("bgcolor"), *styleBackgroundColor);
        if (styleColor)
            style.insert(QStringLiteral("color"), *styleColor);
        object.insert(QStringLiteral("style"), style);
    }
    // This tests whether the optional holds a value, not whether that value is true, so an
    // explicit false is still written.
    if (isInverted)
        object.insert(QStringLiteral("isInverted"), *isInverted);
    return object;
}

std::optional<CompanionFeedback> CompanionFeedback::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    CompanionFeedback feedback;
    // A missing or non-string id gets a fresh one, so two such feedbacks never share an id.
    feedback.id = object.value(QStringLiteral("id")).isString() ? object.value(QStringLiteral("id")).toString()
                                                                 : newIdentifier();
    // type wins over feedbackId when both are strings. With neither, type stays empty.
    if (object.value(QStringLiteral("type")).isString())
        feedback.type = object.value(QStringLiteral("type")).toString();
    else if (object.value(QStringLiteral("feedbackId")).isString())
        feedback.type = object.value(QStringLiteral("feedbackId")).toString();
    // Otherwise the default module instance id is kept.
    if (object.value(QStringLiteral("instance_id")).isString())
        feedback.instanceID = object.value(QStringLiteral("instance_id")).toString();
    // Options are all or nothing. A single non-string value, as in {"a": "x", "b": 2}, leaves
    // options empty instead of partly copied. An empty options object passes and is kept.
    bool optionsReadable = object.value(QStringLiteral("options")).isObject();
    if (optionsReadable) {
        const QJsonObject options = object.value(QStringLiteral("options")).toObject();
        for (auto it = options.begin(); it != options.end(); ++it)
            optionsReadable = optionsReadable && it->isString();
        if (optionsReadable)
            feedback.options = options;
    }
    const QJsonValue style = object.value(QStringLiteral("style"));
    if (style.isObject()) {
        const QJsonObject colors = style.toObject();
        bool readable = true;
        std::optional<qint64> background;
        std::optional<qint64> color;
        // Each colour that is present must be an integral number. An absent colour is skipped and
        // stays empty.
        for (const auto& [key, target] : {std::pair{QStringLiteral("bgcolor"), &background},
                                          std::pair{QStringLiteral("color"), &color}}) {
            if (!colors.contains(key))
                continue;
            const QJsonValue number = colors.value(key);
            // toInteger gives 0 for a fraction, so 1.5 compares unequal and is refused. 255.0
            // equals 255 and is kept.
            if (!number.isDouble() || number.toDouble() != double(number.toInteger()))
                readable = false;
            else
                *target = number.toInteger();
        }
        // One bad colour drops the whole style. {"bgcolor": 255, "color": "red"} leaves hasStyle
        // false with both colours empty, while {} gives hasStyle true with no colours.
        if (readable) {
            feedback.hasStyle = true;
            feedback.styleBackgroundColor = background;
            feedback.styleColor = color;
        }
    }
    // A non-boolean isInverted is ignored and stays unset.
    if (object.value(QStringLiteral("isInverted")).isBool())
        feedback.isInverted = object.value(QStringLiteral("isInverted")).toBool();
    return feedback;
}

QJsonObject CompanionProfileGenerator::makeProfile(const QString& targetIP, quint16 targetPort, quint16 feedbackPort)
{
    // Ports are written as decimal strings inside actions and instance configs, but as numbers at
    // the top level of the profile.
    const QString commandPort = QString::number(targetPort);
    QJsonObject controls;
    const auto& feedbacks = tableFeedbacks();
    // i indexes both kButtons and the feedback table, which share their order and length.
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        const ButtonDef& button = kButtons[i];
        // A new action id is made on every call, so two exports with the same arguments differ in
        // their action ids.
        const QJsonObject action{{QStringLiteral("id"), newIdentifier()},
                                 {QStringLiteral("instance"), QStringLiteral("generic-osc")},
                                 {QStringLiteral("action"), QStringLiteral("send_blank")},
                                 {QStringLiteral("options"),
                                  QJsonObject{{QStringLiteral("host"), targetIP},
                                              {QStringLiteral("port"), commandPort},
                                              {QStringLiteral("path"), QString::fromLatin1(button.oscAddress)}}}};
        const QJsonObject style{{QStringLiteral("text"), QString::fromUtf8(button.text)},
                                {QStringLiteral("size"), QString::fromLatin1(button.size)},
                                {QStringLiteral("color"), button.color},
                                {QStringLiteral("bgcolor"), button.bgcolor},
                                {QStringLiteral("alignment"), QStringLiteral("center:center")},
                                {QStringLiteral("pngalignment"), QStringLiteral("center:center")}};
        // There is one step: pressing (down) runs the action, and releasing (up) does nothing.
        const QJsonObject step{{QStringLiteral("action_sets"),
                                QJsonObject{{QStringLiteral("down"), QJsonArray{action}},
                                            {QStringLiteral("up"), QJsonArray{}}}}};
        QJsonArray buttonFeedbacks;
        if (feedbacks[i])
            buttonFeedbacks.push_back(feedbacks[i]->toJson());
        // The key is page 1, then row, then column, so the button at row 2, column 3 becomes
        // "1_2_3". Every row and column pair in the table is distinct, so no insert overwrites
        // another.
        controls.insert(QStringLiteral("1_%1_%2").arg(button.row).arg(button.col),
                        QJsonObject{{QStringLiteral("type"), QStringLiteral("button")},
                                    {QStringLiteral("style"), style},
                                    {QStringLiteral("steps"), QJsonArray{step}},
                                    {QStringLiteral("feedbacks"), buttonFeedbacks}});
    }
    const QString feedback = QString::number(feedbackPort);
    const QString module = QString::fromLatin1(kModuleInstance);
    // Two connections share the host and ports. The generic OSC one, which the actions send
    // through, is keyed by its type name. The module one is keyed by kModuleInstance, the same
    // string as the feedbacks' default instance id. The module config calls the command port
    // target_port, while the OSC config calls it port.
    const QJsonObject instances{
        {QStringLiteral("generic-osc"),
         QJsonObject{{QStringLiteral("label"), QStringLiteral("Tessaro OSC")},
                     {QStringLiteral("instance_type"), QStringLiteral("generic-osc")},
                     {QStringLiteral("config"), QJsonObject{{QStringLiteral("host"), targetIP},
                                                            {QStringLiteral("port"), commandPort},
                                                            {QStringLiteral("feedback_port"), feedback}}}}},
        {module, QJsonObject{{QStringLiteral("label"), QStringLiteral("Tessaro Vanta")},
                             {QStringLiteral("instance_type"), module},
                             {QStringLiteral("config"), QJsonObject{{QStringLiteral("host"), targetIP},
                                                                    {QStringLiteral("target_port"), commandPort},
                                                                    {QStringLiteral("feedback_port"), feedback}}}}}};
    return QJsonObject{{QStringLiteral("version"), 3},
                       {QStringLiteral("type"), QStringLiteral("full")},
                       {QStringLiteral("application"), QStringLiteral("Tessaro Vanta")},
                       {QStringLiteral("targetIP"), targetIP},
                       {QStringLiteral("targetPort"), qint64(targetPort)},
                       {QStringLiteral("feedbackPort"), qint64(feedbackPort)},
                       {QStringLiteral("page"), 1},
                       {QStringLiteral("pageName"), QStringLiteral("Tessaro Vanta Show Control")},
                       {QStringLiteral("controls"), controls},
                       {QStringLiteral("instances"), instances}};
}

// Serializes makeProfile's object, so for fixed arguments the bytes differ between calls only in
// the action ids.
QByteArray CompanionProfileGenerator::profileJSONData(const QString& targetIP, quint16 targetPort,
                                                      quint16 feedbackPort)
{
    // QJsonObject keeps its keys sorted and Qt never escapes a slash.
    return QJsonDocument(makeProfile(targetIP, targetPort, feedbackPort)).toJson(QJsonDocument::Indented);
}

std::optional<QString> CompanionProfileGenerator::writeProfile(const QString& path, const QString& targetIP,
                                                               quint16 targetPort, quint16 feedbackPort)
{
    // QSaveFile writes to a temporary file and replaces path only on commit. Returning early
    // without a commit leaves any existing file at path untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const QByteArray bytes = profileJSONData(targetIP, targetPort, feedbackPort);
    // A short write counts as a failure, just like a failed commit. The file's error string is
    // returned in either case.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString();
    // An empty result means success.
    return std::nullopt;
}

quint16 CompanionProfileGenerator::portFromField(const QString& text, quint16 fallback)
{
    QString digits = text;
    // Only one leading plus is stripped: "+8000" gives 8000, while "++8000" and "+" give the
    // fallback.
    if (digits.startsWith(u'+'))
        digits.remove(0, 1);
    // Only ASCII digits pass, so spaces, minus signs, hex and non-ASCII digits give the fallback
    // before any conversion.
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return fallback;
    bool ok = false;
    const uint value = digits.toUInt(&ok);
    // toUInt reports failure when the digits overflow uint, and the range check then refuses 65536
    // and above. Leading zeros are accepted: "0080" gives 80, and "0" gives 0.
    return ok && value <= 65535 ? quint16(value) : fallback;
}

}  // namespace tv::control
