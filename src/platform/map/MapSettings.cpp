/*
 * Builds map settings from the [Mapa] section, trimming each text. Language, background and
 * maximum zoom keep their defaults.
 */
#include "MapSettings.h"

#include "platform/ini/IniFile.h"

namespace maps {

MapSettings mapSettingsFromIni(const ini::IniFile &file)
{
    MapSettings s;
    s.imageryUrl = ImageryUrlSetting.read(file).trimmed();
    s.labelsUrl = LabelsUrlSetting.read(file).trimmed();
    s.attribution = AttributionSetting.read(file).trimmed();
    s.accessKey = AccessKeySetting.read(file).trimmed();
    return s;
}

} // namespace maps
