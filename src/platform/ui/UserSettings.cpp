#include "UserSettings.h"

#include <QCoreApplication>
#include <QDir>

namespace ui {

namespace {
QString &overrideFile()
{
    static QString f;
    return f;
}
} // namespace

std::unique_ptr<QSettings> userSettings()
{
    if (!overrideFile().isEmpty())
        return std::make_unique<QSettings>(overrideFile(), QSettings::IniFormat);
    // Only the program itself touches its user's settings; test and bench
    // programs that did not choose a file get a throw-away one.
    if (QCoreApplication::applicationName() != QLatin1String("Ordalya"))
        return std::make_unique<QSettings>(
            QDir::temp().filePath(QStringLiteral("ordalya-settings-%1.ini").arg(QCoreApplication::applicationPid())),
            QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::UserScope, QStringLiteral("Ordalya"), QStringLiteral("Ordalya"));
}

void setUserSettingsFile(const QString &path) { overrideFile() = path; }

} // namespace ui
