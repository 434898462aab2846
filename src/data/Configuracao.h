#pragma once

#include "platform/ini/Setting.h"

// Every key the program reads in Config_Ordalya.ini (AppContext::config()),
// each with its default. The map's own keys ([Mapa]) are declared with the
// map (platform/map/MapSettings.h).
namespace configuracao {

// The connection strings, written by "Gravar" on the page "Configurações".
inline const ini::Setting<QString> BaseQuorvel{"BaseQuorvel", "Base"};
inline const ini::Setting<QString> BaseColetas{"BaseColetas", "Base"};

// "N" hides a page; the start-up writes "Y" for a page not hidden, so the
// keys are there to edit.
inline const ini::Setting<QString> TelaCargas{"Telas", "Cargas"};
inline const ini::Setting<QString> TelaConfiguracoes{"Telas", "Configurações"};
inline const ini::Setting<QString> TelaRastreamento{"Telas", "Rastreamento"};

// Copies of the load summary: written as "1" when missing; a text that is not
// a whole number is told to the operator (so read as text).
inline const ini::Setting<QString> CopiasDoResumo{"Copias", "Numero"};

// Minutes after which a load's edit lock counts as stale; anything but a
// positive whole number means the default.
inline constexpr ini::Setting<int> MinutosExpiracao{"Bloqueio", "MinutosExpiracao", 30};

} // namespace configuracao
