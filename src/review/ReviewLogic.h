#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "data/URotinas.h"

#include <QDate>
#include <QHash>
#include <QPair>

#include <optional>

namespace db { class Database; class Query; class Transaction; }
namespace maps { class MapView; }

// Rules of the load list and the collection list that need no window.
namespace review {

// The keyed lookup of a calculated column, remembered for one pass over a
// list: LookupMemo's answer, with integer keys (route, producer and reason
// codes) found again without turning them into text at every row.
class RowLookup {
public:
    RowLookup(const QString &tabela, const QString &campo, const QString &campoChave) : m_memo(tabela, campo, campoChave) {}
    QString get(const QVariant &chave, db::Database &conexao)
    {
        if (chave.typeId() != QMetaType::Int)
            return m_memo.get(chave, conexao);
        const int k = chave.toInt();
        auto it = m_ints.constFind(k);
        if (it != m_ints.constEnd())
            return *it;
        const QString v = m_memo.get(chave, conexao);
        m_ints.insert(k, v);
        return v;
    }
    void clear()
    {
        m_memo.clear();
        m_ints.clear();
    }

private:
    LookupMemo m_memo;
    QHash<int, QString> m_ints;
};

// Options of "Listar Cargas", in the order of the radio group.
enum FiltroCargas { NaoConfirmados = 0, NaoFinalizados = 1, SoFinalizados = 2, SoConfirmados = 3, Todos = 4 };

QStringList filtroCaptions();
// "SELECT * FROM CARGAS", the option's filter lines, "ORDER BY CAR_CODIGO DESC".
QStringList cargasSql(int filtro);
// What narrows the load list besides the option of "Listar Cargas": a
// period of load dates (either end may be open) and a route. Every value
// goes to the statement as a bound parameter.
struct FiltroExtra {
    QDate dataInicial;          // invalid = no lower bound
    QDate dataFinal;            // invalid = no upper bound
    std::optional<int> rota;    // none = every route
    bool vazio() const { return !dataInicial.isValid() && !dataFinal.isValid() && !rota; }
};
// The option's statement, with the period and route conditions
// (":DATA_INICIAL", ":DATA_FINAL", ":ROTA") before the order line; the plain
// statement when empty. With ateCarga the list is read from that load down
// (":CARGA_ATE"): the list opened part way down, whose rows above come from
// cargasAcimaSql.
QStringList cargasSql(int filtro, const FiltroExtra &extra, bool ateCarga = false);
void bindFiltro(db::Query &q, const FiltroExtra &extra);
// The refusal of the filter's period as typed in its two date boxes (their
// texts as shown, "  /  /    " when empty), or empty when it can be used: a
// box holding something that is no date (half typed, or 31/02), or an end
// before the start. caixa gets the box to go back to (0 start, 1 end).
QString periodoInvalido(const QString &textoInicial, const QString &textoFinal, int *caixa = nullptr);
// The period as the user's settings keep it, moving with the calendar: one
// that reaches the day it is kept (its end empty, or that day or later) is
// kept as its start's distance in days back from that day, and given back as
// "from that many days back, with no end", so that the next days' loads are
// listed; one that ended before is a look at the past and is not kept (none).
std::optional<int> diasDoPeriodo(const FiltroExtra &extra, const QDate &hoje);
// The rows just above a list opened part way down: the same columns, under
// the same filters, the :LIMITE_ACIMA loads numbered above :CARGA_ACIMA,
// nearest first.
QStringList cargasAcimaSql(int filtro, const FiltroExtra &extra);
// Whether the list under these filters holds the load.
bool naLista(db::Database &coletas, int filtro, const FiltroExtra &extra, int carga);
// How many loads of the list lie from the load numbered acimaDe (excluded)
// down to carga (included); a count past limite counts as limite.
int linhasAte(db::Database &coletas, int filtro, const FiltroExtra &extra, int acimaDe, int carga, int limite);
// The number of the load that ends a list of the n oldest loads under these
// filters (the n-th oldest), or 0 when the list holds fewer.
int cargaDasMaisAntigas(db::Database &coletas, int filtro, const FiltroExtra &extra, int n);
bool cargaExiste(db::Database &coletas, int carga);
// The routes for the route box: code and description, by code.
QList<QPair<int, QString>> rotas(db::Database &coletas);

// "Positivo" only for exactly "S"; "Negativo" for anything else.
QString testeAcidezTexto(const QVariant &colTesteAcidez);
// COL_COLETOU read as a number is 1. A value that is no number (it should
// never be) counts as not collected rather than failing the whole list.
bool coletou(const QVariant &colColetou);

// A position is missing only when both coordinates are exactly zero.
inline bool hasPosition(double lat, double lng) { return lat != 0 || lng != 0; }

// The markers of the current collection on the collection map.
struct Marcador {
    double lat = 0;
    double lng = 0;
    QString title;
    QColor color;
    bool centerFirst = false; // centred on right after it is added, before it is coloured
};
inline const QColor AmareloProdutor{255, 255, 0};
inline const QColor AzulColeta{0, 0, 255};
QList<Marcador> marcadoresDaColeta(double proLat, double proLng, double colLat, double colLng);
// Clears the marker set, draws the markers (coloured pins; the producer's is
// centred on as soon as it is added, the collection's once it is coloured)
// and fits the view to them, also when there is none.
void desenhaMarcadores(maps::MapView &map, const QList<Marcador> &marcadores);

// Copies a collection's GPS position to the producer's registered location in
// the ERP database and commits keeping the transaction open. Returns the rows
// updated (0 when the ERP has no such producer; nothing is committed then).
int atualizaLocalizacaoProdutor(db::Database &erp, db::Transaction *tr, double lat, double lng, int produtor);

} // namespace review
