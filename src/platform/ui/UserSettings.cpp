#include "UserSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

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
    if (QCoreApplication::applicationName() != QLatin1String("Ordalya")) {
        static const QString file = [] {
            qAddPostRoutine([] { QFile::remove(QDir::temp().filePath(QStringLiteral("ordalya-settings-%1.ini").arg(QCoreApplication::applicationPid()))); });
            return QDir::temp().filePath(QStringLiteral("ordalya-settings-%1.ini").arg(QCoreApplication::applicationPid()));
        }();
        return std::make_unique<QSettings>(file, QSettings::IniFormat);
    }
    return std::make_unique<QSettings>(QSettings::UserScope, QStringLiteral("Ordalya"), QStringLiteral("Ordalya"));
}

void setUserSettingsFile(const QString &path) { overrideFile() = path; }

} // namespace ui
