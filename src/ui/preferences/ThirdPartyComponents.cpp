#include "ui/preferences/ThirdPartyComponents.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tv::ui {

namespace {

constexpr const char* kTableResource = ":/notices/components.json";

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
        component.licenseType = row.value(QLatin1String("licence")).toString();
        component.category = row.value(QLatin1String("category")).toString();
        component.summary = row.value(QLatin1String("summary")).toString();
        component.distribution = QStringLiteral("Debian package %1 %2")
                                     .arg(row.value(QLatin1String("package")).toString(),
                                          row.value(QLatin1String("version")).toString());
        component.noticeResource = QStringLiteral(":/notices/") + component.id + QStringLiteral(".txt");
        component.copyright = preferences_rules::firstCopyrightLine(noticeText(component));
        components.push_back(std::move(component));
    }
    return components;
}

}  // namespace

const std::vector<preferences_rules::ThirdPartyComponent>& thirdPartyComponents()
{
    static const std::vector<preferences_rules::ThirdPartyComponent> components = readComponents();
    return components;
}

QString noticeText(const preferences_rules::ThirdPartyComponent& component)
{
    QFile file(component.noticeResource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

}  // namespace tv::ui
