// "Cancelar" on each read of the page "Relatórios", over the loopback server:
// while the read is inside a long statement on the server, the wait dialog's
// "Cancelar" gives control back with nothing opened and nothing told, no
// statement of ours keeps running on either database, and the next press
// works.

#include "common/TestDb.h"
#include "common/WaitDialog.h"
#include "data/AppContext.h"
#include "platform/db/Database.h"
#include "platform/db/Job.h"
#include "platform/db/Query.h"
#include "platform/ui/MaskEdit.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Modal.h"
#include "platform/ui/NumberEdit.h"
#include "reports/RelatoriosPage.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using ui::MessageBox;

// Presses each report button of the page while its read is held inside a long server statement,
// cancels it through the wait dialog, then checks that the page, the connections and the next
// press are all in working order.
class TstReportsCancel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cancelThenNextWorks_data();
    void cancelThenNextWorks();

private:
    QTemporaryDir m_dir;
    QString m_coletas;
    QString m_erp;
};

void TstReportsCancel::initTestCase()
{
    // The whole case is skipped when no server is reachable, because cancelling needs statements
    // running on a server.
    if (!testdb::serverAvailable())
        QSKIP("no Firebird server on loopback (ORDALYA_TEST_SERVER)");
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    MessageBox::setTestMode(true);
    // The databases are created in the temporary directory and then addressed through the server,
    // so statements run there and the observers below can see them.
    m_coletas = testdb::serverConnectionString(testdb::createCollections(m_dir.path()));
    m_erp = testdb::serverConnectionString(testdb::createErp(m_dir.path()));
    auto coletas = testdb::openDatabase(m_coletas);
    testdb::insertRow(*coletas, QStringLiteral("ROTAS"), {{"ROT_CODIGO", 1}, {"ROT_DESCRICAO", QStringLiteral("Linha Lagoa Formosa")}});
    testdb::insertRow(*coletas, QStringLiteral("CARGAS"),
                      {{"CAR_CODIGO", 10}, {"CAR_ROTA", 1}, {"CAR_DATA", QDate(2024, 5, 6)}, {"CAR_TOTALCARGA", 600.5},
                       {"CAR_NUMEROCOLETAS", 1}, {"CAR_FINALIZADO", QStringLiteral("S")}});
    // One collection on route 1 gives every report something to read on the second press.
    testdb::insertRow(*coletas, QStringLiteral("COLETAS"),
                      {{"CAR_CODIGO", 10}, {"COL_SEQU", 1}, {"COL_QTDE", 600.5}, {"COL_COLETOU", QStringLiteral("1")},
                       {"COL_CANCELADA", QStringLiteral("N")}, {"COL_TESTEACIDEZ", QStringLiteral("N")}});
    auto erp = testdb::openDatabase(m_erp);
    testdb::insertRow(*erp, QStringLiteral("FILIAIS"), {{"FL_CODIGO", 1}, {"FL_DESCRICAO", QStringLiteral("Laticínio Serra Azul Ltda")}});
}

void TstReportsCancel::cleanup()
{
    // Clearing the hooks after each row keeps a failed row from holding the jobs of the next one.
    db::JobControl::setAttachHook({});
    ui::Modal::setHandler({});
    MessageBox::clearShown();
}

void TstReportsCancel::cancelThenNextWorks_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("window");
    // Each row pairs a button's object name with the name of the window its report opens.
    QTest::newRow("Km percorrida") << "sBitBtn7" << "rel_kmpercorrida";
    QTest::newRow("Cargas do Período por Rota") << "sBitBtn8" << "rel_cargasperiodo";
    QTest::newRow("Volume coletado por dia") << "BtnVolumeGerar" << "FrmVolumeColetado";
}

void TstReportsCancel::cancelThenNextWorks()
{
    QFETCH(QString, button);
    QFETCH(QString, window);

    AppContext ctx;
    ctx.DBColetas()->setDatabaseName(m_coletas);
    ctx.DBColetas()->open();
    ctx.DBQuorvel()->setDatabaseName(m_erp);
    ctx.DBQuorvel()->open();
    ctx.setIntegrationMode(true); // the first report reads the company row too
    RelatoriosPage page(ctx);
    // All three date ranges are set, because each button reads its own pair of edits.
    for (const char *name : {"sDateEdit2", "sDateEdit5", "EdtVolumeDataInicial"})
        page.findChild<ui::DateEdit *>(QString::fromLatin1(name))->setDate(QDate(2024, 5, 1));
    for (const char *name : {"sDateEdit3", "sDateEdit6", "EdtVolumeDataFinal"})
        page.findChild<ui::DateEdit *>(QString::fromLatin1(name))->setDate(QDate(2024, 5, 31));
    // Set to 1, the CAR_ROTA and ROT_CODIGO of the seeded rows.
    page.findChild<ui::NumberEdit *>(QStringLiteral("sCalcEdit1"))->setValue(1);
    page.show();

    QStringList opened;
    // Returning 0 at once closes every window the reports open; their names record what was
    // opened.
    ui::Modal::setHandler([&](QDialog *dialog) {
        opened << dialog->objectName();
        return 0;
    });
    // Separate connections watch the page's connections as "others" on both databases.
    auto observerColetas = testdb::openDatabase(m_coletas);
    auto observerErp = testdb::openDatabase(m_erp);
    auto running = [&] {
        return testui::runningStatementsOfOthers(*observerColetas) + testui::runningStatementsOfOthers(*observerErp);
    };

    // Whichever database the read attaches to first runs a long statement there.
    auto inStatement = std::make_shared<std::atomic<bool>>(false);
    testui::holdJobsInLongStatement(inStatement);
    testui::cancelWhenWaitDialogShows();
    // The click returns only once the cancelled read has given control back.
    page.findChild<QPushButton *>(button)->click();

    // Control is back: nothing opened, nothing told, no wait dialog left.
    QVERIFY(inStatement->load());
    QCOMPARE(opened, QStringList());
    QCOMPARE(MessageBox::shownTexts(), QStringList());
    QVERIFY(!testui::waitDialog());
    QVERIFY(!ctx.DBColetas()->isConnectionLost());
    // The server may take some time to stop the statement, so the count is polled for up to 30 s.
    QTRY_COMPARE_WITH_TIMEOUT(running(), 0, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(db::Job::running(), 0, 30000);

    // The next press reads and opens its window.
    db::JobControl::setAttachHook({});
    page.findChild<QPushButton *>(button)->click();
    QCOMPARE(MessageBox::shownTexts(), QStringList());
    QCOMPARE(opened, QStringList{window});
}

QTEST_MAIN(TstReportsCancel)
#include "tst_reports_cancel.moc"
