// Load summary build time against the bare database work behind it.
// Usage: bench_resumo [collected] [not collected] [rounds]
//        (defaults 1800, 200, 5; embedded databases in a temp folder)
//
// report:   ResumoCarga::build — the report's own statements, its lookups and
//           every page, no printing.
// baseline: the same rows fetched through the client library's object API
//           (the collected and the not-collected statements), plus, for each
//           row, the producer's name and other-system identifier and, for rows
//           without collection, the reason — each lookup a statement prepared
//           once and executed per row.

#include "common/TestDb.h"
#include "data/AppContext.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "reports/ResumoCarga.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QTemporaryDir>

#include <firebird/Interface.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Firebird;

namespace {

constexpr int Carga = 4242;

// Runs one statement on the default transaction and then commits it with commitRetaining. Each
// insert becomes visible to the next statement while the same transaction stays open for later
// calls.
void exec(db::Database &d, const QString &sql)
{
    db::Query q(&d);
    q.setParamCheck(false); // the blocks' ":I" are their own variables
    q.setSql(sql);
    q.execSql();
    d.defaultTransaction()->commitRetaining();
}

// With the defaults 1800 and 200, total is 2000. That gives producers 10001..12000 and collections
// numbered 1..2000: rows 1..1800 are collected, and rows 1801..2000 are not.
void fill(db::Database &d, int collected, int notCollected)
{
    const int total = collected + notCollected;
    // Route 7 is the route the load row below points to through CAR_ROTA.
    exec(d, QStringLiteral("INSERT INTO ROTAS (ROT_CODIGO, ROT_DESCRICAO) VALUES (7, 'LINHA DA SERRA')"));
    exec(d, QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 8) DO BEGIN"
                           " INSERT INTO MOTIVO_NAOCOLETA (MOT_ID, MOT_DESCRICAO) VALUES (:I, 'MOTIVO ' || :I);"
                           " I = I + 1; END END"));
    // One producer per collection, as in a real load; every fifth has an
    // identifier in another system.
    exec(d, QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN"
                           " INSERT INTO PRODUTORES (PRO_CLIFOR, CLI_RAZAO, ID_OUTROSISTEMA) VALUES"
                           " (10000 + :I, 'PRODUTOR RURAL NUMERO ' || :I, IIF(MOD(:I, 5) = 0, 'EXT-' || :I, NULL));"
                           " I = I + 1; END END")
                .arg(total));
    // CAR_NUMEROCOLETAS is set to the total, so the load's header count agrees with the collection
    // rows inserted next.
    exec(d, QStringLiteral("INSERT INTO CARGAS (CAR_CODIGO, CAR_ROTA, CAR_TOTALCARGA, CAR_TOTALDESCARREGADO,"
                           " CAR_NUMEROCOLETAS, CAR_DATAHORAINICIO, CAR_DATAHORAFIM, CAR_USUARIO, CAR_FRETEIRO,"
                           " CAR_KMINICIAL, CAR_KMFINAL, CAR_FINALIZADO, CAR_TRANSMITIDO, CAR_DISTANCIAPERCORRIDA,"
                           " CAR_GORDURA, CAR_ACIDEZ, CAR_OBSERVACAO) VALUES (%1, 7, 250000.5, 249990, %2,"
                           " '2024-03-05 05:30:00', '2024-03-05 18:00:00', 'JOAO', 'PEDRO', 1000, 1350, 'S', 'S',"
                           " 350123.4, 3.4, 16, 'Sem ocorrencias')")
                .arg(Carga)
                .arg(total));
    // Each row's quantity, collected flag and reason depend on whether I <= collected. For
    // example, I = 1805 gets quantity 0, COL_COLETOU '0' and reason MOD(1805, 8) + 1 = 6, which is
    // one of the 8 reasons inserted above. I = 40 gets quantity 120.5 and reason NULL.
    exec(d, QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN"
                           " INSERT INTO COLETAS (CAR_CODIGO, COL_SEQU, COL_PRODUTOR, COL_QTDE, COL_DATAHORA,"
                           " COL_CANCELADA, COL_TANQUE, COL_TESTEACIDEZ, COL_TEMPERATURA, COL_NROAMOSTRA, COL_COLETOU,"
                           " COL_MOTIVONAOCOLETA, COL_AMOSTRA, COL_RESULTADOALIZAROL) VALUES (%2, :I, 10000 + :I,"
                           " IIF(:I <= %3, 120.5 + MOD(:I, 40), 0), TIMESTAMP '2024-03-05 06:00:00' + :I / 1440.0,"
                           " 'N', MOD(:I, 3) + 1, IIF(MOD(:I, 7) = 0, 'S', 'N'), 4.1, MOD(:I, 2) * :I,"
                           " IIF(:I <= %3, '1', '0'), IIF(:I <= %3, NULL, MOD(:I, 8) + 1), 'AM-' || :I,"
                           " IIF(MOD(:I, 11) = 0, 78, NULL)); I = I + 1; END END")
                .arg(total)
                .arg(Carga)
                .arg(collected));
}

// A statement prepared once, executed with one integer parameter; reads the
// first column of the first row as text bytes.
struct Lookup {
    // Prepared once in the constructor, freed in the destructor, and reopened as a cursor on each
    // run.
    IStatement *stmt = nullptr;
    IMessageMetadata *in = nullptr, *out = nullptr;
    // Sized from the metadata message lengths, so each buffer holds one whole input or output
    // message, null indicators included.
    std::vector<unsigned char> inBuf, outBuf;

    // The statement is prepared with dialect 3 and prefetched metadata. The constructor reads both
    // messages' metadata once so that run() only writes offsets.
    Lookup(ThrowStatusWrapper &st, IAttachment *att, ITransaction *tra, const char *sql)
    {
        stmt = att->prepare(&st, tra, 0, sql, 3, IStatement::PREPARE_PREFETCH_METADATA);
        in = stmt->getInputMetadata(&st);
        out = stmt->getOutputMetadata(&st);
        inBuf.resize(in->getMessageLength(&st));
        outBuf.resize(out->getMessageLength(&st));
    }
    // Builds its own status wrapper because the caller's wrapper is not kept. It releases both
    // metadata objects and then frees the statement.
    ~Lookup()
    {
        ThrowStatusWrapper st(db::master()->getStatus());
        in->release();
        out->release();
        stmt->free(&st);
        st.dispose();
    }
    // Returns the length of the value read (0 when no row or null).
    size_t run(ThrowStatusWrapper &st, ITransaction *tra, int key, bool keyNull)
    {
        *reinterpret_cast<int *>(&inBuf[in->getOffset(&st, 0)]) = key;
        *reinterpret_cast<short *>(&inBuf[in->getNullOffset(&st, 0)]) = keyNull ? -1 : 0;
        // The same prepared statement is reused, and only the first row is read. Each call opens
        // and closes its own cursor, so the cost per row includes one execution.
        IResultSet *rs = stmt->openCursor(&st, tra, in, inBuf.data(), out, 0);
        size_t n = 0;
        // The length of the VARCHAR prefix is returned, not the text. The caller adds these
        // lengths into the checksum.
        if (rs->fetchNext(&st, outBuf.data()) == IStatus::RESULT_OK
            && !*reinterpret_cast<short *>(&outBuf[out->getNullOffset(&st, 0)]))
            n = *reinterpret_cast<unsigned short *>(&outBuf[out->getOffset(&st, 0)]); // VARCHAR length
        rs->close(&st);
        return n;
    }
};

// Fetches every row of a statement on the load; calls perRow with the
// producer and reason of each row.
template <class F>
int fetchRows(ThrowStatusWrapper &st, IAttachment *att, ITransaction *tra, const char *sql, F perRow)
{
    // The statement must take exactly one integer parameter; the load code goes into parameter 0
    // below. It is prepared on the caller's transaction.
    IStatement *stmt = att->prepare(&st, tra, 0, sql, 3, IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata *in = stmt->getInputMetadata(&st);
    IMessageMetadata *out = stmt->getOutputMetadata(&st);
    std::vector<unsigned char> inBuf(in->getMessageLength(&st)), outBuf(out->getMessageLength(&st));
    *reinterpret_cast<int *>(&inBuf[in->getOffset(&st, 0)]) = Carga;
    *reinterpret_cast<short *>(&inBuf[in->getNullOffset(&st, 0)]) = 0;
    int produtor = -1, motivo = -1;
    // The statements select every column, so the two integer columns are found by name in the
    // output metadata rather than by position.
    for (unsigned i = 0; i < out->getCount(&st); ++i) {
        const QByteArray name(out->getField(&st, i));
        if (name == "COL_PRODUTOR")
            produtor = int(i);
        else if (name == "COL_MOTIVONAOCOLETA")
            motivo = int(i);
    }
    IResultSet *rs = stmt->openCursor(&st, tra, in, inBuf.data(), out, 0);
    // n counts the rows fetched and becomes the return value; baseline ignores it.
    int n = 0;
    while (rs->fetchNext(&st, outBuf.data()) == IStatus::RESULT_OK) {
        ++n;
        // Reads a field as a 32-bit integer together with its null indicator; a non-zero indicator
        // means null.
        auto intAt = [&](int f, bool *isNull) {
            *isNull = *reinterpret_cast<short *>(&outBuf[out->getNullOffset(&st, unsigned(f))]) != 0;
            return *reinterpret_cast<int *>(&outBuf[out->getOffset(&st, unsigned(f))]);
        };
        bool pNull = false, mNull = false;
        const int p = intAt(produtor, &pNull);
        const int m = intAt(motivo, &mNull);
        // Both values are passed for every row. The collected-rows callback ignores the reason,
        // which fill leaves null for those rows.
        perRow(p, pNull, m, mNull);
    }
    rs->close(&st);
    in->release();
    out->release();
    stmt->free(&st);
    return n;
}

// Times everything in one transaction, including preparing the three lookups and both row
// statements, and returns milliseconds. The checksum is the sum of all text lengths read.
double baseline(db::Database &d, size_t *checksum)
{
    QElapsedTimer t;
    t.start();
    ThrowStatusWrapper st(db::master()->getStatus());
    db::Transaction tr(&d);
    ITransaction *tra = tr.handle();
    IAttachment *att = d.attachment();
    {
        // The three lookups are prepared before both row fetches and serve both of them, so each
        // is prepared once per baseline call.
        Lookup razao(st, att, tra, "SELECT FIRST 1 CLI_RAZAO FROM PRODUTORES WHERE PRO_CLIFOR = ?");
        Lookup outro(st, att, tra, "SELECT FIRST 1 ID_OUTROSISTEMA FROM PRODUTORES WHERE PRO_CLIFOR = ?");
        Lookup motivo(st, att, tra, "SELECT FIRST 1 MOT_DESCRICAO FROM MOTIVO_NAOCOLETA WHERE MOT_ID = ?");
        size_t sum = 0;
        // Collected rows get the producer's name and other-system identifier. The second fetch
        // adds the reason for rows without collection.
        fetchRows(st, att, tra, "SELECT * FROM COLETAS WHERE CAR_CODIGO = ? AND COL_COLETOU = 1",
                  [&](int p, bool pNull, int, bool) {
                      sum += razao.run(st, tra, p, pNull) + outro.run(st, tra, p, pNull);
                  });
        fetchRows(st, att, tra, "SELECT * FROM COLETAS WHERE CAR_CODIGO = ? AND COL_COLETOU = 0",
                  [&](int p, bool pNull, int m, bool mNull) {
                      sum += razao.run(st, tra, p, pNull) + outro.run(st, tra, p, pNull) + motivo.run(st, tra, m, mNull);
                  });
        *checksum = sum;
    }
    // The commit comes after the block, so the Lookup destructors have freed their statements
    // before the transaction ends.
    tr.commit();
    st.dispose();
    // Dividing nanoseconds by 1e6 gives milliseconds with a fraction; for example, 12,345,678 ns
    // becomes 12.35 ms.
    return t.nsecsElapsed() / 1e6;
}

// Times a full build of the load's summary and stores the number of pages it returned.
double report(AppContext &ctx, int *pages)
{
    QElapsedTimer t;
    t.start();
    *pages = int(ResumoCarga::build(ctx, Carga).size());
    return t.nsecsElapsed() / 1e6;
}

// Takes the vector by value, so sorting leaves the caller's samples in round order. For an even
// count it picks the upper middle element: with 4 samples, that is sorted index 2.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    const int collected = argc > 1 ? atoi(argv[1]) : 1800;
    const int notCollected = argc > 2 ? atoi(argv[2]) : 200;
    // atoi gives 0 for text that is not a number, and std::max raises the round count to at least
    // 1, so median always has an element.
    const int rounds = argc > 3 ? std::max(1, atoi(argv[3])) : 5;

    // The temporary folder and the database created in it are removed when dir goes out of scope
    // at the end of main.
    QTemporaryDir dir;
    const QString path = testdb::createCollections(dir.path());
    AppContext ctx;
    ctx.setIntegrationMode(false);
    ctx.setCurrentUserName(QStringLiteral("BENCH"));
    ctx.DBColetas()->setDatabaseName(path);
    ctx.DBColetas()->open();
    // The data is inserted once and shared by every round of both paths.
    fill(*ctx.DBColetas(), collected, notCollected);

    // Warm the page cache and the statement caches of both paths once.
    size_t checksum = 0;
    int pages = 0;
    // The warm-up results are thrown away; the loop overwrites checksum and pages.
    baseline(*ctx.DBColetas(), &checksum);
    report(ctx, &pages);

    std::vector<double> b, r;
    // Each round runs baseline and then report, so both paths are sampled the same number of times
    // and in the same sequence.
    for (int i = 0; i < rounds; ++i) {
        b.push_back(baseline(*ctx.DBColetas(), &checksum));
        r.push_back(report(ctx, &pages));
    }
    const double mb = median(b), mr = median(r);
    std::printf("load of %d collections (%d collected, %d not), %d pages, %d rounds (median)\n", collected + notCollected,
                collected, notCollected, pages, rounds);
    std::printf("baseline (rows + lookups, object API): %8.1f ms\n", mb);
    std::printf("report   (ResumoCarga::build):         %8.1f ms\n", mr);
    // The ratio is only printed next to its target. The program returns 0 whether or not the
    // target is met.
    std::printf("ratio report/baseline:                 %8.2f  (target <= 1.50)\n", mr / mb);
    return 0;
}
