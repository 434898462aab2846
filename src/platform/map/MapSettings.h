#pragma once

#include "platform/ini/Setting.h"

#include <QColor>
#include <QString>

namespace maps {

// The keys of the section [Mapa] (described below); each reads as empty when missing.
inline const ini::Setting<QString> ImageryUrlSetting{"Mapa", "UrlImagem"};
inline const ini::Setting<QString> LabelsUrlSetting{"Mapa", "UrlRotulos"};
inline const ini::Setting<QString> AttributionSetting{"Mapa", "Atribuicao"};
inline const ini::Setting<QString> AccessKeySetting{"Mapa", "Chave"};

// Where a map takes its pictures from and how it looks. The program reads the
// tile source from Config_Ordalya.ini, section [Mapa]:
//
//   [Mapa]
//   UrlImagem=https://tiles.example.com/satellite/{z}/{x}/{y}.jpg?key={key}
//   UrlRotulos=https://tiles.example.com/labels/{z}/{x}/{y}.png?key={key}&lang={lang}
//   Atribuicao=Imagens (c) Exemplo
//   Chave=<the service's access key>
//
// The URLs are Leaflet tile templates: {z} {x} {y} are the tile, {s} a
// subdomain (a, b, c), {key} the access key and {lang} the language below.
// "Hybrid" is the imagery with the labels layer drawn over it; either may be
// left empty. With no URL at all (or with no network) the map shows its
// background colour, and markers and the line are still drawn on it.
struct MapSettings {
    QString imageryUrl;
    QString labelsUrl;
    QString attribution;
    QString accessKey;
    QString language = QStringLiteral("pt-BR");
    QColor background = QColor(0xEF, 0xF0, 0xEE);
    int maxZoom = 19;

    bool operator==(const MapSettings &) const = default;
};

// The map settings of the configuration file's section [Mapa]; missing keys
// keep the defaults above.
MapSettings mapSettingsFromIni(const ini::IniFile &file);

} // namespace maps
