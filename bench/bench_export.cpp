// Export of a confirmed load to the ERP database: time from "Gravar Carga" to
// the two-phase commit of the ERP rows and the CARGAS update (printing left
// out), against the same GEN_ID calls, inserts and CARGAS update sent through
// the client library in a plain loop with statements prepared once, in one
// transaction over both databases committed the same way.
// Usage: bench_export [collections] [rounds]   (defaults 1000 and 5)
// Needs the Firebird server on loopback (scripts/firebird-server.sh);
// ORDALYA_TEST_SERVER names the host (localhost when unset).

#include "common/TestDb.h"
#include "confirmation/GravacaoConfirmacao.h"
#include "confirmation/UConfirmaCarga.h"
#include "confirmation/ValorEdit.h"
#include "data/AppContext.h"
#include "data/ListaColetas.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <firebird/Interface.h>
#include <ibase.h>

using namespace Firebird;

namespace {

// One collection for the baseline. produtor, qtde and data go to input parameters 3, 5 and 2 of
// the COLETA insert.
struct Coleta {
    int produtor;
    double qtde;
    QDate data;
};

// Input message of a prepared statement, filled by parameter position.
class Params {
public:
    // The buffer is sized to the statement's input message and zeroed. Parameters are addressed by
    // 0-based position through the metadata offsets.
    Params(ThrowStatusWrapper &st, IStatement *stmt) : m_st(st)
    {
        m_meta = stmt->getInputMetadata(&st);
        m_buf.assign(m_meta->getMessageLength(&st), 0);
        m_util = db::master()->getUtilInterface();
    }
    // The metadata is released here, so a Params must not outlive the scope that uses its meta().
    ~Params() { m_meta->release(); }
    IMessageMetadata *meta() const { return m_meta; }
    unsigned char *data() { return m_buf.data(); }

    // A null flag of -1 marks the parameter NULL. Every setter below first resets it to 0.
    void null(unsigned i) { *nullFlag(i) = -1; }
    // The value is multiplied by 10 once per decimal of scale, so a scaled column gets the stored
    // integer. For example, 7 at scale -3 becomes 7000.
    void integer(unsigned i, qint64 v)
    {
        *nullFlag(i) = 0;
        unsigned char *p = at(i);
        const int scale = m_meta->getScale(&m_st, i);
        for (int s = 0; s < -scale; ++s)
            v *= 10;
        // Masking bit 0 drops the nullable flag from the type, so nullable and non-nullable
        // columns share one case.
        switch (m_meta->getType(&m_st, i) & ~1u) {
        case SQL_SHORT: { short x = short(v); std::memcpy(p, &x, sizeof x); break; }
        case SQL_LONG: { ISC_LONG x = ISC_LONG(v); std::memcpy(p, &x, sizeof x); break; }
        // Any type other than SHORT or LONG is written as 8 bytes.
        default: { ISC_INT64 x = v; std::memcpy(p, &x, sizeof x); break; }
        }
    }
    // Rounds half away from zero after scaling. For example, 101.25 at scale -3 gives 101250.0 +
    // 0.5, which truncates to 101250. The result is always written as an 8-byte integer.
    void scaled(unsigned i, double v) // NUMERIC(18,3)
    {
        *nullFlag(i) = 0;
        const int scale = m_meta->getScale(&m_st, i);
        double f = v;
        for (int s = 0; s < -scale; ++s)
            f *= 10;
        ISC_INT64 x = ISC_INT64(f < 0 ? f - 0.5 : f + 0.5);
        std::memcpy(at(i), &x, sizeof x);
    }
    void dbl(unsigned i, double v)
    {
        *nullFlag(i) = 0;
        // The raw 8 bytes are copied, so the column must be DOUBLE PRECISION.
        std::memcpy(at(i), &v, sizeof v);
    }
    void date(unsigned i, const QDate &d)
    {
        *nullFlag(i) = 0;
        ISC_DATE x = m_util->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day()));
        std::memcpy(at(i), &x, sizeof x);
    }
    void timestamp(unsigned i, const QDateTime &dt)
    {
        *nullFlag(i) = 0;
        ISC_TIMESTAMP x;
        x.timestamp_date = m_util->encodeDate(unsigned(dt.date().year()), unsigned(dt.date().month()), unsigned(dt.date().day()));
        // Firebird times count ten-thousandths of a second, so milliseconds are multiplied by 10.
        x.timestamp_time = m_util->encodeTime(unsigned(dt.time().hour()), unsigned(dt.time().minute()),
                                              unsigned(dt.time().second()), unsigned(dt.time().msec()) * 10);
        std::memcpy(at(i), &x, sizeof x);
    }
    void text(unsigned i, const QByteArray &s)
    {
        *nullFlag(i) = 0;
        unsigned char *p = at(i);
        // Text longer than the column length is cut to it.
        const unsigned len = m_meta->getLength(&m_st, i);
        if ((m_meta->getType(&m_st, i) & ~1u) == SQL_VARYING) {
            // For VARCHAR, a 2-byte length is written followed by the bytes.
            const unsigned short n = (unsigned short)std::min<unsigned>(unsigned(s.size()), len);
            std::memcpy(p, &n, 2);
            std::memcpy(p + 2, s.constData(), n);
        } else {
            // For CHAR, the field is filled with spaces and then the text is copied over its
            // start.
            std::memset(p, ' ', len);
            std::memcpy(p, s.constData(), std::min<unsigned>(unsigned(s.size()), len));
        }
    }

private:
    unsigned char *at(unsigned i) { return m_buf.data() + m_meta->getOffset(&m_st, i); }
    short *nullFlag(unsigned i) { return reinterpret_cast<short *>(m_buf.data() + m_meta->getNullOffset(&m_st, i)); }
    ThrowStatusWrapper &m_st;
    IMessageMetadata *m_meta;
    IUtil *m_util;
    std::vector<unsigned char> m_buf;
};

// The plain loop: same statements, same values, prepared once, one
// transaction over both databases committed in two phases.
double baseline(db::Database &erp, db::Database &coletas, int carga, const std::vector<Coleta> &lista)
{
    // The timer covers preparation, the whole insert loop, the update and the two-phase commit,
    // matching the span timed for the program.
    QElapsedTimer t;
    t.start();
    ThrowStatusWrapper st(db::master()->getStatus());
    // The same transaction parameters are used on both attachments: read committed with record
    // versions, waiting on locks, writable.
    const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait,
                                 isc_tpb_write};
    // The distributed transaction builder enlists both attachments in one transaction, so the ERP
    // rows and the CARGAS update commit together.
    IDtcStart *dtc = db::master()->getDtc()->startBuilder(&st);
    dtc->addWithTpb(&st, erp.attachment(), sizeof tpb, tpb);
    dtc->addWithTpb(&st, coletas.attachment(), sizeof tpb, tpb);
    ITransaction *tra = dtc->start(&st);
    IAttachment *att = erp.attachment();
    // The statements come from the program's own SQL constants, so the baseline sends exactly the
    // same statements.
    const QByteArray insDes = confirmacao::SqlInsertDescarga.join('\n').toUtf8();
    const QByteArray insCol = confirmacao::SqlInsertColeta.join('\n').toUtf8();
    QByteArray gen = confirmacao::SqlGenColetas.toUtf8();
    // named parameters as the client library expects them
    QStringList names;
    // Named parameters are converted with the program's helper. Positions used by Params follow
    // their order in the statement. names only collects names and is not read afterwards.
    const QByteArray insDesQ = db::convertNamedParams(QString::fromUtf8(insDes), &names).toUtf8();
    const QByteArray insColQ = db::convertNamedParams(QString::fromUtf8(insCol), &names).toUtf8();
    // All three statements are prepared once, outside the loop, on the ERP attachment.
    IStatement *sDes = att->prepare(&st, tra, 0, insDesQ.constData(), 3, 0);
    IStatement *sGen = att->prepare(&st, tra, 0, gen.constData(), 3, IStatement::PREPARE_PREFETCH_METADATA);
    IStatement *sCol = att->prepare(&st, tra, 0, insColQ.constData(), 3, 0);
    IMessageMetadata *genOut = sGen->getOutputMetadata(&st);
    std::vector<unsigned char> genBuf(genOut->getMessageLength(&st));
    // The generator value is read from the first output column as an 8-byte integer.
    const unsigned genOff = genOut->getOffset(&st, 0);

    // This is the same date the dialog is given as "25/06/2020".
    const QDate hoje(2020, 6, 25);
    {
        // Params lives only for this execute, so its metadata is released right after.
        Params p(st, sDes);
        p.integer(0, carga);
        p.date(1, hoje);
        p.text(2, "07:30");
        p.text(3, "08:15");
        for (unsigned i = 4; i <= 9; ++i)
            p.dbl(i, 1.5);
        // Written with a comma decimal, as typed in the Brazilian locale the program runs with.
        p.text(10, "-0,530");
        p.dbl(11, 1200);
        p.integer(12, 3);
        p.text(13, "ABC1D23");
        p.null(14);
        p.text(15, "1");
        p.text(16, "1");
        p.integer(17, 7);
        p.integer(18, 3);
        p.text(19, "BENCH");
        p.timestamp(20, QDateTime::currentDateTime());
        p.text(21, "BENCHPC");
        sDes->execute(&st, tra, p.meta(), p.data(), nullptr, nullptr);
    }
    // One Params serves every row. Each iteration sets all 12 parameters again, so no value
    // carries over from the previous row.
    Params c(st, sCol);
    for (const Coleta &k : lista) {
        // For each collection a cursor fetches the next generator value, one round trip before the
        // insert, like the program's GEN_ID per row.
        IResultSet *rs = sGen->openCursor(&st, tra, nullptr, nullptr, genOut, 0);
        rs->fetchNext(&st, genBuf.data());
        rs->close(&st);
        qint64 seq = 0;
        std::memcpy(&seq, genBuf.data() + genOff, sizeof(ISC_INT64));
        c.integer(0, 3);
        c.integer(1, seq);
        c.date(2, k.data);
        c.integer(3, k.produtor);
        c.text(4, "0620");
        c.scaled(5, k.qtde);
        c.scaled(6, 0);
        c.integer(7, carga);
        c.integer(8, 3);
        c.text(9, "BENCH");
        c.timestamp(10, QDateTime::currentDateTime());
        c.text(11, "BENCHPC");
        sCol->execute(&st, tra, c.meta(), c.data(), nullptr, nullptr);
    }
    // The statements are freed before the update is prepared. The transaction stays open.
    genOut->release();
    sDes->free(&st);
    sGen->free(&st);
    sCol->free(&st);

    // the load marked confirmed (same statement as the program's), in the
    // same transaction
    const QByteArray up = db::convertNamedParams(confirmacao::SqlAtualizarCarga.join('\n'), &names).toUtf8();
    // The update runs on the collections attachment but in the same transaction tra, so the commit
    // spans both databases.
    IStatement *sUp = coletas.attachment()->prepare(&st, tra, 0, up.constData(), 3, 0);
    {
        Params p(st, sUp);
        p.text(0, "S");
        p.integer(1, 3);
        p.text(2, "07:30");
        p.text(3, "08:15");
        for (unsigned i = 4; i <= 9; ++i)
            p.dbl(i, 1.5);
        p.text(10, "-0,530");
        p.dbl(11, 1200);
        p.text(12, "ABC1D23");
        p.text(13, "1");
        p.text(14, "1");
        p.null(15);
        p.text(16, "BENCH");
        p.date(17, hoje);
        p.text(18, "BENCH");
        p.integer(19, carga);
        sUp->execute(&st, tra, p.meta(), p.data(), nullptr, nullptr);
    }
    sUp->free(&st);
    tra->commit(&st); // prepares both databases, then commits both
    st.dispose();
    return t.nsecsElapsed() / 1e6;
}

void criarCarga(db::Database &d, int carga, int n)
{
    testdb::insertRow(d, "CARGAS",
                      {{"CAR_CODIGO", carga}, {"CAR_DATA", QDate(2020, 6, 20)}, {"CAR_ROTA", 7}, {"CAR_TOTALCARGA", 1000.0 * n},
                       {"CAR_NUMEROCOLETAS", n}, {"CAR_FINALIZADO", "S"}, {"CAR_TRANSMITIDO", "N"}});
    db::Query q(&d);
    q.setSql("INSERT INTO COLETAS (CAR_CODIGO, COL_SEQU, COL_PRODUTOR, COL_QTDE, COL_DATAHORA, COL_CANCELADA, "
             "COL_TESTEACIDEZ, COL_COLETOU) VALUES (:C, :S, :P, :Q, :D, 'N', 'N', '1')");
    for (int i = 1; i <= n; ++i) {
        q.setParam("C", carga);
        q.setParam("S", i);
        q.setParam("P", 1000 + i);
        q.setParam("Q", 100.25 + i);
        q.setParam("D", QDateTime(QDate(2020, 6, 19), QTime(6, 0).addSecs(i)));
        q.execSql();
    }
    // commitRetaining makes the rows visible to the program's queries while the default
    // transaction stays open.
    d.defaultTransaction()->commitRetaining();
}

// This is the upper middle. With 5 rounds it picks index 2.
double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is set only when unset, so the dialog can be shown without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Defaults ORDALYA_TEST_SERVER before any database is created, keeping any value already set.
    if (qEnvironmentVariableIsEmpty("ORDALYA_TEST_SERVER"))
        qputenv("ORDALYA_TEST_SERVER", "localhost");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    ui::MessageBox::setTestMode(true);
    const int n = argc > 1 ? atoi(argv[1]) : 1000;
    const int rounds = argc > 2 ? atoi(argv[2]) : 5;

    QTemporaryDir dir;
    const QString col = testdb::serverConnectionString(testdb::createCollections(dir.path()));
    const QString erp = testdb::serverConnectionString(testdb::createErp(dir.path()));
    {
        auto e = testdb::openDatabase(erp);
        testdb::insertRow(*e, "PARAMETROS", {{"PAR_SEQ", 1}, {"PAR_FILIAL", 3}});
    }

    AppContext ctx;
    ctx.DBColetas()->setDatabaseName(col);
    ctx.DBColetas()->open();
    ctx.DBQuorvel()->setDatabaseName(erp);
    ctx.DBQuorvel()->open();
    ctx.setCurrentUserName("BENCH");
    ctx.setWorkstationName(QStringLiteral("BENCHPC"));
    // The summary print is replaced with a no-op, so printing stays out of the timed span.
    ctx.printLoadSummary = [](int) {};
    db::Query cargas(ctx.DBColetas());
    cargas.setSql(QStringList{"SELECT * FROM CARGAS", "WHERE CAR_CODIGO = :C"});
    db::Query coletas(ctx.DBColetas());
    coletas.setSql(coletasDaCargaSql());
    ctx.QCargas = &cargas;
    ctx.QColetas = &coletas;
    // The dialog is built once and refilled for each round.
    TFrmConfirmaCarga dlg(ctx);

    std::vector<double> programa, laco, logica, antes, depois;
    for (int r = 0; r < rounds; ++r) {
        // the program
        const int cargaA = 1000 + 2 * r;
        criarCarga(*ctx.DBColetas(), cargaA, n);
        cargas.setParam("C", cargaA);
        cargas.open();
        dlg.preencher(cargaA, cargas.field("CAR_DATA").value(), cargas.field("CAR_ROTA").value(),
                      cargas.field("CAR_TOTALCARGA").asDouble(), "3");
        dlg.show();
        dlg.findChild<QLineEdit *>("EdtDataColeta")->setText("25/06/2020");
        dlg.findChild<QLineEdit *>("EdtHoraInicio")->setText("0730");
        dlg.findChild<QLineEdit *>("EdtHoraFim")->setText("0815");
        dlg.findChild<QLineEdit *>("EdtFreteiro")->setText("BENCH");
        dlg.findChild<QLineEdit *>("EdtPlaca")->setText("ABC1D23");
        dlg.findChild<ValorEdit *>("EdtQuantidadeDescarregada")->definir(1200);
        dlg.findChild<ValorEdit *>("EdtConfirmaQtdeDescarregada")->definir(1200);
        // Pending events are processed before timing starts, so the field edits are not counted.
        QCoreApplication::processEvents();
        // Shown messages are cleared so lastText after the click belongs to this round.
        ui::MessageBox::clearShown();
        QElapsedTimer t;
        double primeira = 0, ultima = 0; // first and last "Gravando Coleta"
        // Records the time of the first and last "Gravando Coleta" status. Zero in primeira means
        // no such status has arrived yet.
        const auto conexao = QObject::connect(&dlg, &TFrmConfirmaCarga::statusChanged, [&](const QString &s) {
            if (!s.startsWith("Gravando Coleta"))
                return;
            ultima = t.nsecsElapsed() / 1e6;
            if (primeira == 0)
                primeira = ultima;
        });
        t.start();
        // The program's time is taken when click() returns.
        dlg.findChild<QAbstractButton *>("sBitBtn1")->click();
        programa.push_back(t.nsecsElapsed() / 1e6);
        QObject::disconnect(conexao);
        antes.push_back(primeira);
        // The time after the last row is the total minus the last "Gravando Coleta".
        depois.push_back(programa.back() - ultima);
        // A round counts only if the program reports success. Otherwise the run stops with exit
        // code 1.
        if (ui::MessageBox::lastText() != confirmacao::msg::ConfirmadaComSucesso) {
            std::fprintf(stderr, "export failed: %s\n", qPrintable(ui::MessageBox::lastText()));
            return 1;
        }

        // the plain loop over the same kind of load
        const int cargaB = cargaA + 1;
        criarCarga(*ctx.DBColetas(), cargaB, n);
        std::vector<Coleta> lista;
        // Same producers, quantities and date as criarCarga, so the baseline writes the same
        // values as the program.
        for (int i = 1; i <= n; ++i)
            lista.push_back({1000 + i, 100.25 + i, QDate(2020, 6, 19)});
        laco.push_back(baseline(*ctx.DBQuorvel(), *ctx.DBColetas(), cargaB, lista));
        // the export logic alone, without the dialog's repaints
        const int cargaC = 5000 + r;
        criarCarga(*ctx.DBColetas(), cargaC, n);
        // Takes the dialog's current inputs and swaps in the logic-alone load, so only the load
        // number differs.
        confirmacao::DadosConfirmacao d = dlg.dados();
        d.carga = cargaC;
        QElapsedTimer tl;
        tl.start();
        {
            db::JobControl job; // the write on this thread, on attachments of its own
            // Passes the date as 2020-06-20, the CAR_DATA that criarCarga gives each load.
            confirmacao::gravarConfirmacao(job, confirmacao::sessaoDe(ctx), d, QDate(2020, 6, 20));
        }
        logica.push_back(tl.nsecsElapsed() / 1e6);
        std::printf("round %d: program %.1f ms (before the first row %.1f, after the last %.1f), export logic alone "
                    "%.1f ms, plain loop %.1f ms\n",
                    r + 1, programa.back(), antes.back(), depois.back(), logica.back(), laco.back());
    }
    const double a = mediana(programa), b = mediana(laco), c = mediana(logica);
    std::printf("collections %d, rounds %d: median program %.1f ms, median export logic alone %.1f ms, median plain loop "
                "%.1f ms, ratio %.2f\n",
                n, rounds, a, c, b, a / b);
    std::printf("median before the first row %.1f ms, after the last row %.1f ms; logic alone / plain loop %.2f\n",
                mediana(antes), mediana(depois), c / b);
    // The best round is the minimum, reported next to the medians.
    const double ma = *std::min_element(programa.begin(), programa.end());
    const double mb = *std::min_element(laco.begin(), laco.end());
    std::printf("best round: program %.1f ms, plain loop %.1f ms, ratio %.2f\n", ma, mb, ma / mb);
    // Each round writes n COLETA rows three times: program, baseline and logic alone. For example,
    // 1000 collections over 5 rounds should give 15000 rows.
    const int linhas = testdb::scalar(*ctx.DBQuorvel(), "SELECT COUNT(*) FROM COLETA").toInt();
    std::printf("COLETA rows written: %d (expected %d)\n", linhas, 3 * n * rounds);
    return 0;
}
