#include "MapSettings.h"

#include "platform/ini/IniFile.h"

namespace maps {

MapSettings mapSettingsFromIni(const ini::IniFile &file)
{
    MapSettings s;
    const QString section = QString::fromLatin1(MapSettings::IniSection);
    s.imageryUrl = file.readString(section, QString::fromLatin1(MapSettings::IniImageryUrl)).trimmed();
    s.labelsUrl = file.readString(section, QString::fromLatin1(MapSettings::IniLabelsUrl)).trimmed();
    s.attribution = file.readString(section, QString::fromLatin1(MapSettings::IniAttribution)).trimmed();
    s.accessKey = file.readString(section, QString::fromLatin1(MapSettings::IniAccessKey)).trimmed();
    return s;
}

} // namespace maps
