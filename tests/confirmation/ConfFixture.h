/*
 * Sets up one simulated workstation for the confirmation tests and seeds the tables its code
 * reads. Estacao owns an AppContext attached to the collections database and, when an ERP
 * connection string is given, to the ERP as well. It prepares the load and collection queries,
 * routes the context's refresh and print callbacks to counters, and builds the dialog and the
 * actions that the tests trigger. A test calls posicionar first so the context has a current load,
 * then confirmar, retornar or cancelar. The fx helpers build the databases, empty them between
 * tests, insert loads and collections with defaults a test can override, and type into the dialog.
 */
#pragma once

// A workstation for the confirmation tests: a context attached to a
// collections and an ERP database, the load list and the collection list
// opened with the program's statements, and the hooks the main window gives.

#include "common/TestDb.h"
#include "confirmation/CargaActions.h"
#include "confirmation/ConfirmacaoLogic.h"
#include "confirmation/GravacaoConfirmacao.h"
#include "confirmation/RetornoCancelamento.h"
#include "confirmation/UConfirmaCarga.h"
#include "data/AppContext.h"
#include "data/ListaColetas.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Modal.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QLineEdit>
#include <QList>
#include <QTest>
#include <memory>

// Member order matters: ctx is declared first, so both queries are built on its collections
// database after the context exists.
struct Estacao {
    AppContext ctx;
    db::Query QCargas{ctx.DBColetas()};
    db::Query QColetas{ctx.DBColetas()};
    // acoes receives dialogo.get(), so it is created after the dialog and destroyed before it.
    std::unique_ptr<TFrmConfirmaCarga> dialogo;
    std::unique_ptr<CargaActions> acoes;
    // refreshes counts calls of refreshLoadList, and impressas records each load number passed to
    // printLoadSummary, so tests can check both without a main window.
    int refreshes = 0;
    QList<int> impressas;

    // coletas/erp: connection strings; erp empty = without integration.
    Estacao(const QString &coletas, const QString &erp, const QString &usuario, const QString &computador)
    {
        ctx.DBColetas()->setDatabaseName(coletas);
        ctx.DBColetas()->open();
        // Integration follows from whether an ERP string was given. Without one, DBQuorvel is
        // never opened here, so any ERP access in that mode fails.
        ctx.setIntegrationMode(!erp.isEmpty());
        if (!erp.isEmpty()) {
            ctx.DBQuorvel()->setDatabaseName(erp);
            ctx.DBQuorvel()->open();
        }
        ctx.setCurrentUserName(usuario);
        ctx.setWorkstationName(computador);
        // Loads are listed newest first. QColetas uses the program's own statement, whose
        // CAR_CODIGO parameter is set in posicionar.
        QCargas.setSql(QStringList{QStringLiteral("SELECT * FROM CARGAS"), QStringLiteral("ORDER BY CAR_CODIGO DESC")});
        QColetas.setSql(coletasDaCargaSql());
        // The context holds raw pointers to these members, so the Estacao must outlive every use
        // of ctx by the dialog or the actions.
        ctx.QCargas = &QCargas;
        ctx.QColetas = &QColetas;
        ctx.refreshLoadList = [this] { ++refreshes; };
        ctx.printLoadSummary = [this](int carga) { impressas << carga; };
        dialogo = std::make_unique<TFrmConfirmaCarga>(ctx);
        acoes = std::make_unique<CargaActions>(ctx, dialogo.get());
    }

    ~Estacao()
    {
        // Teardown runs in reverse order of construction: the actions, then the dialog, then the
        // queries they may still reference.
        acoes.reset();
        dialogo.reset();
        QCargas.close();
        QColetas.close();
    }

    // Opens the load list and the collection list on a load, as the page
    // "Cargas" does when that load becomes current.
    void posicionar(int carga)
    {
        // The list is reopened and fully fetched, so a load anywhere in it is found. moveTo makes
        // that load the current row the actions read.
        QCargas.open();
        QCargas.fetchAll();
        bool achou = false;
        for (int i = 0; i < QCargas.fetchedCount(); ++i)
            if (QCargas.value(i, QCargas.fieldIndex(QStringLiteral("CAR_CODIGO"))).toInt() == carga) {
                QCargas.moveTo(i);
                achou = true;
                break;
            }
        // On failure, QVERIFY2 returns from this function and leaves the collection list as it
        // was.
        QVERIFY2(achou, "load not in the list");
        // The list is closed before the parameter changes, so the new load number takes effect
        // when it reopens.
        QColetas.close();
        QColetas.setParam(QStringLiteral("CAR_CODIGO"), carga);
        QColetas.open();
    }

    // "Confirmar Carga" as the main window runs it (inside the error guard).
    void confirmar() { ui::guard(nullptr, [this] { acoes->BtnConfirmarPedidoClick(); }); }
    void retornar() { ui::guard(nullptr, [this] { acoes->sBitBtn6Click(); }); }
    void cancelar() { ui::guard(nullptr, [this] { acoes->BtnCancelarPedidoClick(); }); }
};

namespace fx {

// Fresh databases for a test program: the collections database and an ERP
// whose branch parameter is 3.
inline void criarBases(const QString &dir, QString *col, QString *erp)
{
    *col = testdb::createCollections(dir);
    *erp = testdb::createErp(dir);
    // The ERP's branch lives in PARAMETROS row PAR_SEQ 1. The tests expect its value 3 to appear
    // in the dialog and in the exported rows.
    auto d = testdb::openDatabase(*erp);
    testdb::insertRow(*d, "PARAMETROS", {{"PAR_SEQ", 1}, {"PAR_FILIAL", 3}});
}

// Empties what a test writes, so each test starts from the same rows.
inline void limparBases(db::Database &col, db::Database &erp)
{
    // Collections are emptied before their loads, and each DELETE is committed on its own by
    // testdb::exec.
    for (const char *t : {"COLETAS", "CARGAS", "PARAMETROSESPECIAIS"})
        testdb::exec(col, QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t)));
    for (const char *t : {"COLETA", "DESCARGAS"})
        testdb::exec(erp, QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t)));
}

// Inserts a finished, unconfirmed, unlocked load dated 2020-06-20 on route 7 with volume 1000.
// extra replaces or adds columns; for example, {CAR_TRANSMITIDO: S} gives an already confirmed
// load.
inline void carga(db::Database &d, int codigo, const QVariantMap &extra = {})
{
    QVariantMap v{{QStringLiteral("CAR_CODIGO"), codigo},
                  {QStringLiteral("CAR_DATA"), QDate(2020, 6, 20)},
                  {QStringLiteral("CAR_ROTA"), 7},
                  {QStringLiteral("CAR_TOTALCARGA"), 1000.0},
                  {QStringLiteral("CAR_NUMEROCOLETAS"), 0},
                  {QStringLiteral("CAR_FINALIZADO"), QStringLiteral("S")},
                  {QStringLiteral("CAR_TRANSMITIDO"), QStringLiteral("N")},
                  {QStringLiteral("CAR_ALGUEMMECHENDO"), QStringLiteral("N")}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        v.insert(it.key(), it.value());
    testdb::insertRow(d, QStringLiteral("CARGAS"), v);
}

// The values come from seq: seq 3 gives producer 103, quantity 103.5 and time 06:03 on 2020-06-19.
// By default the collection was taken, is not cancelled and has no acidity test.
inline void coleta(db::Database &d, int carga, int seq, const QVariantMap &extra = {})
{
    QVariantMap v{{QStringLiteral("CAR_CODIGO"), carga},
                  {QStringLiteral("COL_SEQU"), seq},
                  {QStringLiteral("COL_PRODUTOR"), 100 + seq},
                  {QStringLiteral("COL_QTDE"), 100.5 + seq},
                  {QStringLiteral("COL_DATAHORA"), QDateTime(QDate(2020, 6, 19), QTime(6, seq))},
                  {QStringLiteral("COL_CANCELADA"), QStringLiteral("N")},
                  {QStringLiteral("COL_TESTEACIDEZ"), QStringLiteral("N")},
                  {QStringLiteral("COL_COLETOU"), QStringLiteral("1")}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        v.insert(it.key(), it.value());
    testdb::insertRow(d, QStringLiteral("COLETAS"), v);
}

// A finished load with n valid collections whose count matches.
inline void cargaCom(db::Database &d, int codigo, int n, const QVariantMap &extra = {})
{
    // The count is set to n after extra is copied, so extra cannot make it disagree with the rows
    // inserted below.
    QVariantMap e = extra;
    e.insert(QStringLiteral("CAR_NUMEROCOLETAS"), n);
    carga(d, codigo, e);
    for (int i = 1; i <= n; ++i)
        coleta(d, codigo, i);
}

inline QVariant um(db::Database &d, const QString &sql, const QVariantMap &p = {}) { return testdb::scalar(d, sql, p); }

// Returns the lock flag: S while a workstation holds the load, N when it is free, and empty when
// the load does not exist.
inline QString trava(db::Database &d, int carga)
{
    return um(d, QStringLiteral("SELECT CAR_ALGUEMMECHENDO FROM CARGAS WHERE CAR_CODIGO = %1").arg(carga)).toString();
}

// Fills the dialog's entry boxes as an operator would (valid entries).
inline void digitar(QDialog *dlg, const QString &data = QStringLiteral("25/06/2020"), double qtde = 1200,
                    double confirma = -1)
{
    // Masked boxes get their text set directly, because typing into a mask fills characters by
    // position. Plain boxes are cleared and typed into, so the dialog's key handling runs.
    auto set = [dlg](const char *name, const QString &text) {
        auto *e = dlg->findChild<QLineEdit *>(QString::fromLatin1(name));
        QVERIFY2(e, name);
        e->setFocus();
        e->selectAll();
        if (!e->inputMask().isEmpty())
            e->setText(text);
        else {
            e->clear();
            QTest::keyClicks(e, text);
        }
    };
    set("EdtDataColeta", data);
    set("EdtHoraInicio", QStringLiteral("0730"));
    set("EdtHoraFim", QStringLiteral("0815"));
    set("EdtFreteiro", QStringLiteral("joao transportes"));
    set("EdtPlaca", QStringLiteral("abc1d23"));
    set("EdtQuantidadeDescarregada", QLocale(QLocale::Portuguese, QLocale::Brazil).toString(qtde, 'f', 2));
    set("EdtConfirmaQtdeDescarregada",
        QLocale(QLocale::Portuguese, QLocale::Brazil).toString(confirma < 0 ? qtde : confirma, 'f', 2));
    set("EdtGordura", QStringLiteral("3,25"));
    set("edtCrioscopia", QStringLiteral("-0,530"));
    set("EdtAcidez", QStringLiteral("15"));
}

inline void clicar(QDialog *dlg, const char *name)
{
    auto *b = dlg->findChild<QAbstractButton *>(QString::fromLatin1(name));
    // Fails the current test if the named button is missing. click() emits the button's signals as
    // a mouse click would.
    QVERIFY2(b, name);
    b->click();
}

} // namespace fx
