/*
 * SQL statements, the parsing of period boxes, the reading of a trajectory inside a background
 * job, and the pin colour and timer decisions. periodBound turns the masked texts of a date box
 * and a time box into a "dd/MM/yyyy HH:mm:ss" bound; leTrajeto passes both bounds as DTINICIAL and
 * DTFINAL to the points statement and then to the collections statement, on one transaction and
 * one query. It checks for cancellation while points are read and after each statement.
 * markerColor and timerTick are plain decisions used by the real-time page.
 */
#include "TrackingLogic.h"

#include "data/URotinas.h"
#include "platform/db/Database.h"
#include "platform/db/Job.h"
#include "platform/db/Query.h"
#include "platform/ini/IniFile.h"

#include <QDate>
#include <QDir>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

namespace tracking {

// Ordered by time so that the line drawn from the points follows the route in sequence.
QStringList rastreamentoSql()
{
    return {
        QStringLiteral("SELECT RAS_LATITUDE, RAS_LONGITUDE FROM RASTREAMENTO"),
        QStringLiteral("WHERE RAS_DISPOSITIVO = :DISPOSITIVO"),
        QStringLiteral("AND RAS_DATAHORA BETWEEN :DTINICIAL AND :DTFINAL"),
        QStringLiteral("ORDER BY RAS_DATAHORA"),
    };
}

// The outer joins keep collections whose producer is missing, leaving CLI_RAZAO null.
QStringList coletasSql()
{
    return {
        QStringLiteral("SELECT COL_PRODUTOR, COL_LATITUDE, COL_LONGITUDE, CLI_RAZAO, A.PRO_LONGITUDE, A.PRO_LATITUDE, COL_DATAHORA FROM COLETAS A"),
        QStringLiteral("LEFT OUTER JOIN CARGAS B ON A.CAR_CODIGO = B.CAR_CODIGO"),
        QStringLiteral("LEFT OUTER JOIN PRODUTORES C ON A.COL_PRODUTOR = PRO_CLIFOR"),
        QStringLiteral("WHERE COL_DATAHORA BETWEEN :DTINICIAL AND :DTFINAL"),
        QStringLiteral("AND CAR_ID_APARELHO = :DISPOSITIVO"),
        QStringLiteral("ORDER BY COL_DATAHORA"),
    };
}

// PAR1 is bound by the real-time page, which passes "A".
QString tempoRealSql()
{
    return QStringLiteral("select * from ULTIMA_LOCALIZACAO(:PAR1);");
}

namespace {

// Parts of a masked text split by sep, blanks of the mask removed; each part
// must be digits with a length between min and max.
bool digitParts(const QString &text, QChar sep, const QList<QPair<int, int>> &sizes, QList<int> &out)
{
    // Mask blanks '_' become spaces, which trimming then removes: "5_/03/2024" gives the parts 5,
    // 3 and 2024.
    QString t = text;
    t.replace(QLatin1Char('_'), QLatin1Char(' '));
    const QStringList parts = t.split(sep);
    // A text with more or fewer separators than sizes expects is refused.
    if (parts.size() != sizes.size())
        return false;
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    out.clear();
    for (int i = 0; i < parts.size(); ++i) {
        const QString p = parts[i].trimmed();
        // Each part is checked for length and digits; with time sizes {1,2},{2,2},{2,2}, "9:05:00"
        // passes and "9:5:00" fails on the minutes.
        if (p.size() < sizes[i].first || p.size() > sizes[i].second || !digits.match(p).hasMatch())
            return false;
        out << p.toInt();
    }
    return true;
}

} // namespace

PeriodBound periodBound(const QString &dateText, const QString &timeText, const QString &dateLabel,
                        const QString &timeLabel)
{
    PeriodBound b;
    QList<int> d, t;
    QDate date;
    // The day and month take one or two digits and the year exactly four; QDate then rejects
    // impossible dates such as 31/02/2024.
    if (digitParts(dateText, QLatin1Char('/'), {{1, 2}, {1, 2}, {4, 4}}, d))
        date = QDate(d[2], d[1], d[0]);
    if (!date.isValid()) {
        b.error = dateLabel + QStringLiteral(" inválida: informe uma data no formato dd/mm/aaaa.");
        return b;
    }
    QTime time;
    // QTime rejects out-of-range values such as 24:00:00 or 12:60:00, which then give the time
    // error.
    if (digitParts(timeText, QLatin1Char(':'), {{1, 2}, {2, 2}, {2, 2}}, t))
        time = QTime(t[0], t[1], t[2]);
    if (!time.isValid()) {
        b.error = timeLabel + QStringLiteral(" inválida: informe uma hora no formato hh:mm:ss.");
        return b;
    }
    // The bound is rewritten with leading zeros: "5/3/2024" and "9:05:00" give "05/03/2024
    // 09:05:00".
    b.text = date.toString(QStringLiteral("dd/MM/yyyy")) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
    return b;
}

Trajeto leTrajeto(db::JobControl &job, const db::Connection &coletas, const QString &dispositivo,
                  const QString &inicio, const QString &fim)
{
    const QString texto = QStringLiteral("Lendo o trajeto…");
    job.setText(texto);
    db::Database &base = job.attach(coletas);
    db::Transaction tr(&base, db::TransactionOptions{true, true, true, true});
    db::Query q(&base, &tr);
    // Rows are read once, front to back.
    q.setUnidirectional(true);
    // Both statements take the same three parameter names, so the same binding is applied after
    // each setSql.
    auto bind = [&] {
        q.setParam(QStringLiteral("DISPOSITIVO"), dispositivo);
        q.setParam(QStringLiteral("DTINICIAL"), inicio);
        q.setParam(QStringLiteral("DTFINAL"), fim);
    };

    Trajeto out;
    q.setSql(rastreamentoSql());
    bind();
    q.open();
    // Field positions are looked up once and reused for every point row.
    const int lat = q.fieldIndex(QStringLiteral("RAS_LATITUDE"));
    const int lng = q.fieldIndex(QStringLiteral("RAS_LONGITUDE"));
    const QLocale locale;
    while (!q.eof()) {
        out.pontos.append({q.field(lat).asDouble(), q.field(lng).asDouble()});
        // Every 1000 points the job may stop on cancellation, and the progress text shows the
        // count formatted by the default locale.
        if (out.pontos.size() % 1000 == 0) {
            job.checkCancelled();
            job.setText(QStringLiteral("%1 %2 pontos lidos.").arg(texto, locale.toString(out.pontos.size())));
        }
        q.next();
    }
    q.close();
    // Also reached when fewer than 1000 points were read, so a cancellation during a short read is
    // still noticed before the collections are read.
    job.checkCancelled();

    job.setText(QStringLiteral("Lendo as coletas do trajeto…"));
    q.setSql(coletasSql());
    bind();
    q.open();
    while (!q.eof()) {
        out.coletas.append({{q.field(QStringLiteral("COL_LATITUDE")).asDouble(), q.field(QStringLiteral("COL_LONGITUDE")).asDouble()},
                            q.field(QStringLiteral("CLI_RAZAO")).value(),
                            q.field(QStringLiteral("COL_DATAHORA")).value()});
        q.next();
    }
    q.close();
    job.checkCancelled();
    return out;
}

QString markerTitle(const QVariant &name, const QVariant &dateTime)
{
    return valueAsText(name) + QStringLiteral(" - ") + valueAsText(dateTime);
}

std::optional<QColor> markerColor(const QVariant &emCarga, const QVariant &diferenca)
{
    const QString carga = emCarga.isNull() ? QString() : emCarga.toString();
    const double dif = diferenca.isNull() ? 0.0 : diferenca.toDouble();
    // Written as not greater than 30, so 30 is still recent and 30.5 is old; a null DIFERENCA (0)
    // is recent.
    const bool recent = !(dif > 30);
    if (carga == QStringLiteral("S"))
        return recent ? Green : Blue;
    if (carga == QStringLiteral("N"))
        return recent ? Yellow : Red;
    return std::nullopt;
}

TickDecision timerTick(bool mapReady, bool autoRefresh, bool pageInFront, bool busy)
{
    if (mapReady && autoRefresh && pageInFront && !busy)
        return {true, IntervalRefresh};
    return {false, IntervalLook};
}

QString snapshotPath()
{
    // The file name is fixed, so each snapshot writes over the previous one.
    return QDir::home().filePath(QStringLiteral("mapa.jpg"));
}

} // namespace tracking
