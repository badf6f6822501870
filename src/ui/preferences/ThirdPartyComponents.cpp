#include "ui/preferences/ThirdPartyComponents.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace tv::ui {

namespace {

constexpr const char* kTableResource = ":/notices/components.json";

// An unopenable resource gives an empty list, and so does a document that is not a JSON array. A
// missing key leaves its field empty rather than dropping the row.
std::vector<preferences_rules::ThirdPartyComponent> readComponents()
{
    std::vector<preferences_rules::ThirdPartyComponent> components;
    QFile table(QString::fromLatin1(kTableResource));
    if (!table.open(QIODevice::ReadOnly))
        return components;
    const QJsonArray rows = QJsonDocument::fromJson(table.readAll()).array();
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        preferences_rules::ThirdPartyComponent component;
        component.id = row.value(QLatin1String("id")).toString();
        component.name = row.value(QLatin1String("name")).toString();
        // The table's key is "licence" while the field is licenseType.
        component.licenseType = row.value(QLatin1String("licence")).toString();
        component.category = row.value(QLatin1String("category")).toString();
        component.summary = row.value(QLatin1String("summary")).toString();
        component.distribution = QStringLiteral("Debian package %1 %2")
                                     .arg(row.value(QLatin1String("package")).toString(),
                                          row.value(QLatin1String("version")).toString());
        // The notice path is derived from the id, so a row with id "zlib" reads
        // ":/notices/zlib.txt".
        component.noticeResource = QStringLiteral(":/notices/") + component.id + QStringLiteral(".txt");
        // noticeResource must already be set here; otherwise noticeText would return the
        // still-empty inlineNotice.
        component.copyright = preferences_rules::firstCopyrightLine(noticeText(component));
        components.push_back(std::move(component));
    }
    return components;
}

}  // namespace

const std::vector<preferences_rules::ThirdPartyComponent>& thirdPartyComponents()
{
    // This is a function-local static, so the table is read on the first call and the same vector
    // is returned after that, even when that read produced no rows.
    static const std::vector<preferences_rules::ThirdPartyComponent> components = readComponents();
    return components;
}

preferences_rules::ThirdPartyComponent ndiComponent(const std::optional<QString>& runtimePath)
{
    preferences_rules::ThirdPartyComponent component;
    component.id = QStringLiteral("ndi");
    component.name = QStringLiteral("NDI\u00AE SDK (libndi)");
    component.licenseType = QStringLiteral("Vizrt NDI SDK License");
    component.category = QStringLiteral("Video & Audio Network Transport");
    component.summary = QStringLiteral(
        "High-performance, ultra-low latency IP video and multichannel audio transport over local networks.");
    component.distribution = QStringLiteral("Installed with the NDI runtime");
    component.isNDI = true;
    if (!runtimePath) {
        component.inlineNotice = preferences_rules::ndiNoRuntimeNotice();
        component.copyright = QStringLiteral("Vizrt NDI AB");
        return component;
    }
    // Candidates are tried in order. The first one that exists ends the search whether or not it
    // proves usable, so a later candidate is never read.
    for (const QString& candidate : preferences_rules::ndiLicenseFileCandidates(*runtimePath)) {
        QFile file(candidate);
        if (!file.exists())
            continue;
        // The path is recorded even when the file then proves too large, unopenable or not UTF-8.
        component.licenseFile = candidate;
        if (file.size() > preferences_rules::kMaximumNDILicenseBytes || !file.open(QIODevice::ReadOnly))
            break;
        // The decoder is stateless, so hasError reports invalid UTF-8 anywhere in this one buffer.
        // Such text, or text that is only whitespace, leaves inlineNotice empty, and the fallback
        // below is used.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder(file.readAll());
        if (!decoder.hasError() && !text.trimmed().isEmpty())
            component.inlineNotice = text;
        break;
    }
    if (component.inlineNotice.isEmpty())
        component.inlineNotice = preferences_rules::ndiRuntimeStatement(*runtimePath);
    component.copyright = preferences_rules::firstCopyrightLine(component.inlineNotice);
    if (component.copyright.isEmpty())
        component.copyright = QStringLiteral("Vizrt NDI AB");
    return component;
}

QString noticeText(const preferences_rules::ThirdPartyComponent& component)
{
    if (component.noticeResource.isEmpty())
        return component.inlineNotice;
    QFile file(component.noticeResource);
    // An unreadable resource yields an empty string. Nothing is cached, so every call opens and
    // decodes the file again.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

}  // namespace tv::ui
