#pragma once

#include "platform/map/MapRecord.h"
#include "platform/map/MapSettings.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace ini { class IniFile; }
namespace db {
struct Connection;
class JobControl;
}

// Logic of the trajectory view and the real-time tracking, without windows.
namespace tracking {

// ---- Statements ----

QStringList rastreamentoSql();        // tracking points of one device in a period
QStringList coletasSql();             // collections of that device's loads in the period
QString tempoRealSql();               // the last position of every device

// ---- Period of the trajectory ----

// One bound of the period, built from a date box ("dd/MM/yyyy") and a time
// box ("HH:mm:ss") as they show their text, blanks included. When valid,
// text is "dd/MM/yyyy HH:mm:ss" (the database layer reads it day first);
// otherwise error names the box that does not hold a date or a time.
struct PeriodBound {
    QString text;
    QString error;
    bool ok() const { return error.isEmpty(); }
};
PeriodBound periodBound(const QString &dateText, const QString &timeText, const QString &dateLabel,
                        const QString &timeLabel);

// ---- Reading a trajectory ----

// A collection of the device's loads in the period, as read.
struct ColetaTrajeto {
    maps::LatLng posicao;  // COL_LATITUDE, COL_LONGITUDE
    QVariant razao;        // CLI_RAZAO (null when the producer is missing)
    QVariant dataHora;     // COL_DATAHORA
};

// What "Visualizar Trajeto" draws, as plain values.
struct Trajeto {
    QList<maps::LatLng> pontos;       // in ascending RAS_DATAHORA
    QList<ColetaTrajeto> coletas;     // in ascending COL_DATAHORA
};

// Runs both statements on an attachment of the job, in a read-only
// transaction, with the bounds as periodBound() gives them. Tells the points
// read so far and stops between rows when cancelled.
Trajeto leTrajeto(db::JobControl &job, const db::Connection &coletas, const QString &dispositivo,
                  const QString &inicio, const QString &fim);

// ---- Markers ----

// "<name> - <date and time>", both as the data layer gives them as text.
QString markerTitle(const QVariant &name, const QVariant &dateTime);

// Colour of a real-time pin: on a load ("S") or not ("N"), recent (DIFERENCA
// not greater than 30) or old. Any other EMCARGA keeps the standard pin.
// A null DIFERENCA counts as 0, a null EMCARGA as the empty text.
std::optional<QColor> markerColor(const QVariant &emCarga, const QVariant &diferenca);

inline const QColor Green{0x00, 0x80, 0x00};
inline const QColor Blue{0x00, 0x00, 0xFF};
inline const QColor Yellow{0xFF, 0xFF, 0x00};
inline const QColor Red{0xFF, 0x00, 0x00};

// ---- Real-time timer ----

inline constexpr int IntervalLook = 5000;     // while a condition fails
inline constexpr int IntervalRefresh = 30000; // after a refresh

struct TickDecision {
    bool refresh = false;
    int interval = IntervalLook;
};
// A tick refreshes only when the map is ready, automatic refreshing is
// ticked, the tracking page is in front and no refresh is running.
TickDecision timerTick(bool mapReady, bool autoRefresh, bool pageInFront, bool busy);

// ---- Maps ----


// Where "Gravar Mapa" writes the snapshot: mapa.jpg in the user's home folder.
QString snapshotPath();

} // namespace tracking
