// Load list speed: the refresh until the first screen of rows (with their
// route descriptions) is there, and "Último" (every row read, route
// description filled), against a plain loop of the client library (Firebird
// object API: prepare, open a cursor, fetch every message) over the same rows
// joined with their route names.
//
//   bench_loadlist [loads...]        default: 10000 100000
//   bench_loadlist --filtros [loads...]   only the filters of the list
//
// Builds a fresh collections database per size (50 routes, 90% of the loads
// not confirmed, so the default filter lists 90% of them) in a temporary
// folder, with the embedded engine. Each entry of listCases() is measured;
// a new case is one more entry there.
#include "common/TestDb.h"
#include "data/AppContext.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/map/MapView.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/MessageBox.h"
#include "review/CargasPage.h"
#include "review/ReviewLogic.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <firebird/Interface.h>

namespace {

constexpr int Routes = 50;
constexpr int Repeats = 7;

// Runs through isql before the program attaches (the embedded engine keeps
// a file to one process): one EXECUTE BLOCK loop, one transaction.
void fill(const QString &path, int loads)
{
    const QString block = QStringLiteral(
        "SET TERM ^ ;\n"
        "EXECUTE BLOCK AS\n"
        "DECLARE I INTEGER = 1;\n"
        "BEGIN\n"
        "  WHILE (I <= %2) DO BEGIN\n"
        "    INSERT INTO ROTAS (ROT_CODIGO, ROT_DESCRICAO) VALUES (:I, 'Linha ' || :I || ' - Regiao ' || MOD(:I, 7));\n"
        "    I = I + 1;\n"
        "  END\n"
        "  I = 1;\n"
        "  WHILE (I <= %1) DO BEGIN\n"
        "    INSERT INTO CARGAS (CAR_CODIGO, CAR_DATA, CAR_ROTA, CAR_TOTALCARGA, CAR_NUMEROCOLETAS,\n"
        "      CAR_DATAHORAINICIO, CAR_DATAHORAFIM, CAR_ID_APARELHO, CAR_IDORIGINAL, CAR_FINALIZADO, CAR_TRANSMITIDO,\n"
        "      CAR_USUARIO, CAR_DATAHORATRANSMISSAO, CAR_KMINICIAL, CAR_KMFINAL, CAR_DISTANCIAPERCORRIDA)\n"
        "    VALUES (:I, DATEADD(-MOD(:I, 700) DAY TO DATE '2026-12-01'), MOD(:I, %2) + 1, 2000 + MOD(:I, 977) * 1.5, 8 + MOD(:I, 9),\n"
        "      TIMESTAMP '2025-01-01 05:00:00' + MOD(:I, 700), TIMESTAMP '2025-01-01 11:30:00' + MOD(:I, 700),\n"
        "      '35190000000' || MOD(:I, 20), :I, IIF(MOD(:I, 7) = 0, 'N', 'S'), IIF(MOD(:I, 10) = 0, 'S', 'N'),\n"
        "      'MOTORISTA ' || MOD(:I, 20), TIMESTAMP '2025-01-01 12:00:00' + MOD(:I, 700), 10000 + :I, 10180 + :I,\n"
        "      MOD(:I, 90000) * 1.75);\n"
        "    I = I + 1;\n"
        "  END\n"
        "END^\n"
        "SET TERM ; ^\n"
        "COMMIT;\n");
    testdb::runIsql(path, block.arg(loads).arg(Routes));
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// Rows of the grid's first screen.
int screenRows(QTableView *grid)
{
    const int rowHeight = qMax(1, grid->verticalHeader()->defaultSectionSize());
    return grid->viewport()->height() / rowHeight + 1;
}

// One way of listing: the option of "Listar Cargas" and the same filter
// written for the baseline's join (columns of CARGAS as C).
struct ListCase {
    QString name;
    int option = 0;
    QStringList where;
};

QList<ListCase> listCases()
{
    return {
        {QStringLiteral("nao-confirmados"), 0, {QStringLiteral("WHERE C.CAR_TRANSMITIDO = 'N' ")}},
    };
}

// The same rows joined with their route names, read by the client library
// alone: every message fetched, the route checked through its null flag.
double baseline(AppContext &ctx, const ListCase &c, int &rows)
{
    using namespace Firebird;
    QElapsedTimer t;
    t.start();
    QStringList lines{QStringLiteral("SELECT C.*, R.ROT_DESCRICAO FROM CARGAS C"),
                      QStringLiteral("LEFT JOIN ROTAS R ON R.ROT_CODIGO = C.CAR_ROTA")};
    lines << c.where << QStringLiteral("ORDER BY C.CAR_CODIGO DESC");
    const QByteArray text = lines.join(QLatin1Char('\n')).toUtf8();
    db::Database &database = *ctx.DBColetas();
    ThrowStatusWrapper st(db::master()->getStatus());
    ITransaction *tra = database.defaultTransaction()->handle();
    IStatement *stmt = database.attachment()->prepare(&st, tra, 0, text.constData(), 3 /* dialect */,
                                                      IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata *out = stmt->getOutputMetadata(&st);
    const unsigned routeNull = out->getNullOffset(&st, out->getCount(&st) - 1);
    std::vector<unsigned char> buf(out->getMessageLength(&st));
    IResultSet *rs = stmt->openCursor(&st, tra, nullptr, nullptr, out, 0);
    int n = 0;
    while (rs->fetchNext(&st, buf.data()) == IStatus::RESULT_OK) {
        short isNull;
        std::memcpy(&isNull, buf.data() + routeNull, sizeof isNull);
        if (isNull)
            qFatal("baseline row without a route");
        ++n;
    }
    rs->close(&st);
    out->release();
    stmt->free(&st);
    st.dispose();
    rows = n;
    return ms(t);
}

struct Figures {
    QString caseName;
    int loads = 0;
    bool descIndex = false;
    int listed = 0; // rows the list holds after "Último" (it opens a window at the oldest loads)
    int total = 0;  // rows of the whole list, read by the baseline
    double refreshCold = 0, refreshWarm = 0, refreshAfterUltimo = 0, ultimo = 0, baseline = 0;
    double refreshWarmMin = 0, ultimoMin = 0, baselineMin = 0;
    int screen = 0;
};

// The load list as the office sees it: a context on the collections
// database and the page "Cargas" shown at 1366 pixels wide.
struct ShownPage {
    AppContext ctx;
    std::unique_ptr<CargasPage> page;
    int screen = 0; // rows of the first screen

    ShownPage(const QTemporaryDir &dir, const QString &path)
    {
        ctx.setConfigPath(dir.filePath(QStringLiteral("Config_Ordalya.ini")));
        ctx.DBColetas()->setDatabaseName(path);
        ctx.DBColetas()->open();
        page = std::make_unique<CargasPage>(ctx);
        page->resize(1366, 700);
        page->show();
        QApplication::processEvents();
        screen = screenRows(page->GridPedidos());
    }
};

Figures measure(const QTemporaryDir &dir, const QString &path, int loads, bool descIndex, const ListCase &c)
{
    Figures f;
    f.caseName = c.name;
    f.loads = loads;
    f.descIndex = descIndex;
    ShownPage shown(dir, path);
    CargasPage &page = *shown.page;
    QTableView *grid = page.GridPedidos();
    f.screen = shown.screen;
    page.findChild<QRadioButton *>(QStringLiteral("sRadioGroup1_%1").arg(c.option))->click();

    auto refresh = [&] {
        QElapsedTimer t;
        t.start();
        page.BtnAtualizarClick();
        // the grid reads rows as it needs them, from the event loop
        while (grid->model()->rowCount() < f.screen && grid->model()->canFetchMore(QModelIndex()))
            QApplication::processEvents();
        const double elapsed = ms(t);
        db::Query *q = page.QCargas();
        const int rot = q->fieldIndex(QStringLiteral("ROT_DESCRICAO"));
        if (q->fetchedCount() < qMin(f.screen, 1) || q->value(0, rot).toString().isEmpty())
            qFatal("first screen without its route descriptions");
        return elapsed;
    };
    f.refreshCold = refresh();
    QList<double> warm, afterUltimo, ultimo, base;
    for (int i = 0; i < Repeats; ++i) {
        warm << refresh();
        QElapsedTimer t;
        t.start();
        page.BtnUltimoClick();
        QApplication::processEvents();
        ultimo << ms(t);
        db::Query *q = page.QCargas();
        f.listed = q->fetchedCount();
        const int rot = q->fieldIndex(QStringLiteral("ROT_DESCRICAO"));
        if (!q->allFetched() || q->value(f.listed - 1, rot).toString().isEmpty())
            qFatal("\"Último\" left rows unread");
        // this one also releases the whole previous list
        afterUltimo << refresh();
        base << baseline(shown.ctx, c, f.total);
        if (f.listed > f.total)
            qFatal("the list holds %d rows, the whole list %d", f.listed, f.total);
    }
    page.QCargas()->close();
    f.refreshWarm = median(warm);
    f.refreshWarmMin = *std::min_element(warm.begin(), warm.end());
    f.refreshAfterUltimo = median(afterUltimo);
    f.ultimo = median(ultimo);
    f.baseline = median(base);
    f.ultimoMin = *std::min_element(ultimo.begin(), ultimo.end());
    f.baselineMin = *std::min_element(base.begin(), base.end());
    shown.ctx.DBColetas()->close();
    return f;
}

// The database as its script makes it (with the descending index on the load
// number that "ORDER BY CAR_CODIGO DESC" needs to read the newest loads without
// sorting the whole list first), then without that index for comparison.
QList<Figures> run(int loads)
{
    QTemporaryDir dir;
    const QString path = testdb::createCollections(dir.path());
    QElapsedTimer t;
    t.start();
    fill(path, loads);
    std::fprintf(stderr, "  %d loads inserted in %.0f ms\n", loads, ms(t));
    QList<Figures> out;
    for (const ListCase &c : listCases())
        out << measure(dir, path, loads, true, c);
    testdb::runIsql(path, QStringLiteral("DROP INDEX IX_CARGAS_CODIGO_DESC;\nCOMMIT;\n"));
    for (const ListCase &c : listCases())
        out << measure(dir, path, loads, false, c);
    return out;
}

// ---- Filters of the load list (period, route, load number) ----------------
//
// The first screen under "Não Confirmados" narrowed by a recent period, an
// old period, a route, a recent period and a route, and the jump to an old
// load number (the row is found by a count, then the list is read up to it).

struct FilterFigure {
    QString name;
    int listed = 0;     // rows of the first screen (fewer when the filter lists fewer)
    double cold = 0, warm = 0, warmMin = 0;
};

QList<FilterFigure> filterCase(int loads)
{
    QTemporaryDir dir;
    const QString path = testdb::createCollections(dir.path());
    fill(path, loads);
    ShownPage shown(dir, path);
    CargasPage &page = *shown.page;
    QTableView *grid = page.GridPedidos();
    const int screen = shown.screen;

    const QDate last(2026, 12, 1);
    struct Case {
        const char *name;
        review::FiltroExtra filtro;
        int jumpTo = 0;
    };
    auto periodo = [](QDate a, QDate b, std::optional<int> rota = std::nullopt) {
        review::FiltroExtra f;
        f.dataInicial = a;
        f.dataFinal = b;
        f.rota = rota;
        return f;
    };
    const QList<Case> cases{
        {"route 27", periodo(QDate(), QDate(), 27)},
        {"last 30 days", periodo(last.addDays(-30), last)},
        {"a month a year ago", periodo(last.addDays(-400), last.addDays(-370))},
        {"last 30 days, route 27", periodo(last.addDays(-30), last, 27)},
        {"a month a year ago, route 27", periodo(last.addDays(-400), last.addDays(-370), 27)},
        {"jump to an old load (1001)", {}, 1001},
        {"jump to a recent load (n - 99)", {}, loads - 99},
    };
    QList<FilterFigure> out;
    for (const Case &c : cases) {
        FilterFigure f;
        f.name = QString::fromLatin1(c.name);
        auto once = [&] {
            page.setFiltroExtra(c.filtro);
            QElapsedTimer t;
            t.start();
            page.BtnAtualizarClick();
            if (c.jumpTo && !page.irParaCarga(c.jumpTo))
                qFatal("load %d not found", c.jumpTo);
            while (grid->model()->rowCount() < screen && grid->model()->canFetchMore(QModelIndex()))
                QApplication::processEvents();
            const double elapsed = ms(t);
            f.listed = qMin(screen, page.QCargas()->fetchedCount());
            return elapsed;
        };
        f.cold = once();
        QList<double> warm;
        for (int i = 0; i < Repeats; ++i)
            warm << once();
        f.warm = median(warm);
        f.warmMin = *std::min_element(warm.begin(), warm.end());
        out << f;
    }
    page.QCargas()->close();
    shown.ctx.DBColetas()->close();
    return out;
}

void reportFilters(QTextStream &out, int loads, const QList<FilterFigure> &figures)
{
    out << "\nfilters at " << loads << " loads (option \"Não Confirmados\"), refresh until the first screen, medians of "
        << Repeats << " runs\n";
    for (const FilterFigure &f : figures)
        out << QString::asprintf("  %-30s rows %-4d | cold %6.1f ms  warm %6.1f ms (%6.1f)\n", qPrintable(f.name), f.listed,
                                 f.cold, f.warm, f.warmMin);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    ui::MessageBox::setTestMode(true);
    maps::MapView::setHeadless(true);

    QList<int> sizes;
    bool onlyFilters = false; // --filtros: the filter case alone
    for (int i = 1; i < argc; ++i) {
        if (QString::fromLocal8Bit(argv[i]) == QLatin1String("--filtros"))
            onlyFilters = true;
        else
            sizes << QString::fromLocal8Bit(argv[i]).toInt();
    }
    if (sizes.isEmpty())
        sizes = {10000, 100000};

    QTextStream out(stdout);
    if (onlyFilters) {
        for (int n : sizes)
            reportFilters(out, n, filterCase(n));
        return 0;
    }
    QList<Figures> all;
    for (int n : sizes) {
        std::fprintf(stderr, "building %d loads...\n", n);
        all += run(n);
    }
    out << "(a) refresh until the first screen: cold (first), warm (after a refresh), after-ultimo (releases a full list)\n"
           "(b) ultimo: the list opened at the oldest loads, each read with its route (listed: rows it holds then);\n"
           "    baseline: a raw client loop (object API) reading the whole list, CARGAS LEFT JOIN ROTAS\n"
           "medians of " << Repeats << " runs\n\n";
    out << "case             loads   desc-index listed screen | cold     warm(min)          after-ultimo | ultimo(min)            baseline(min)          ratio(min)\n";
    for (const Figures &f : all)
        out << QString::asprintf("%-16s %-7d %-10s %-6d %-6d | %5.1f ms %5.1f ms (%5.1f) %8.1f ms  | %7.1f ms (%7.1f) %7.1f ms (%7.1f)  %.2fx (%.2fx)\n",
                                 qPrintable(f.caseName), f.loads, f.descIndex ? "yes" : "no", f.listed, f.screen, f.refreshCold, f.refreshWarm,
                                 f.refreshWarmMin, f.refreshAfterUltimo, f.ultimo, f.ultimoMin, f.baseline, f.baselineMin,
                                 f.ultimo / f.baseline, f.ultimoMin / f.baselineMin);
    for (int n : sizes)
        reportFilters(out, n, filterCase(n));
    if (!ui::MessageBox::shown().isEmpty())
        out << "messages shown: " << ui::MessageBox::shownTexts().join(QStringLiteral(" | ")) << "\n";
    return 0;
}
