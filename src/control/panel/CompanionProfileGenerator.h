#pragma once
// The page profile exported for the button-panel controller program: 20
// buttons in three rows that send our OSC commands through its generic OSC
// connection, with feedbacks and variables from this product's module,
// which listens for our status feedback. JSON in the controller program's
// import format (version 3). The button table, with its feedback ids, is
// made once per process; every profile gets fresh action ids. Any thread.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tv::control {

// One state-dependent restyling of a button, as the module evaluates it.
struct CompanionFeedback {
    QString id;
    QString type;
    QString instanceID = QStringLiteral("companion-module-tessaro-vanta");
    QJsonObject options;
    std::optional<qint64> styleBackgroundColor;
    std::optional<qint64> styleColor;
    bool hasStyle = false;
    std::optional<bool> isInverted;

    [[nodiscard]] QJsonObject toJson() const;
    // Tolerant: only a value that is not an object fails; each member
    // falls back on its own ("feedbackId" stands in for "type").
    [[nodiscard]] static std::optional<CompanionFeedback> fromJson(const QJsonValue& value);
};

class CompanionProfileGenerator {
public:
    static constexpr const char* kFileName = "TessaroVanta_Companion.companionconfig";
    static constexpr const char* kModuleInstance = "companion-module-tessaro-vanta";

    [[nodiscard]] static QJsonObject makeProfile(const QString& targetIP, quint16 targetPort, quint16 feedbackPort);
    // Pretty-printed, keys sorted, slashes as they are.
    [[nodiscard]] static QByteArray profileJSONData(const QString& targetIP, quint16 targetPort, quint16 feedbackPort);
    // Atomically; the file system's error text on failure.
    [[nodiscard]] static std::optional<QString> writeProfile(const QString& path, const QString& targetIP,
                                                             quint16 targetPort, quint16 feedbackPort);
    // The settings tab's port fields: empty or not an unsigned 16-bit
    // decimal (a leading "+" allowed) gives `fallback`.
    [[nodiscard]] static quint16 portFromField(const QString& text, quint16 fallback);
};

}  // namespace tv::control
