// The program against the loopback server while the server ends its
// attachments (as a restart or a cut cable does), at several moments of its
// work: no crash, no freeze, one clear message per action, and everything
// works again after "Reconectar".

#include "admin/AdminPanels.h"
#include "app/ULogin.h"
#include "app/UPrincipal.h"
#include "app/Windows.h"
#include "common/TestDb.h"
#include "confirmation/UConfirmaCarga.h"
#include "data/URotinas.h"
#include "platform/db/Database.h"
#include "platform/db/Job.h"
#include "platform/db/Query.h"
#include "platform/map/MapView.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Modal.h"
#include "review/CargasPage.h"
#include "tracking/TempoRealPage.h"
#include "tracking/TrajetoPanel.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using ui::MessageBox;

namespace {
const QString kLostColetas =
    QStringLiteral("Conexão perdida com a base de dados das Coletas.\rVerifique a rede e o servidor, e clique em Reconectar.");
const QString kLostQuorvel =
    QStringLiteral("Conexão perdida com a base de dados do Quorvel.\rVerifique a rede e o servidor, e clique em Reconectar.");
constexpr int kAtOnceMs = 5000; // far below any network wait; a freeze never returns
}

class TstConnectionLoss : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void lossAndReconnect_data();
    void lossAndReconnect();
    void realTimeFollowsTheMainWindow();
    void loginWithNobodyLoggedInKeepsTheWayOut();
    void serverAddress_data();
    void serverAddress();

private:
    TFrmPrincipal *main() { return m_windows->FrmPrincipal.get(); }
    QTabWidget *pages() { return main()->findChild<QTabWidget *>(QStringLiteral("sPageControl2")); }
    template <typename T> T *find(const char *name) { return main()->findChild<T *>(QString::fromLatin1(name)); }
    void killAttachments();
    bool mapsReady() const;
    void start();
    // Runs an action as the operator would, checks it returns at once, and
    // gives the messages it showed.
    QStringList act(const std::function<void()> &action);

    QTemporaryDir m_dir;
    QString m_coletas;
    QString m_erp;
    QString m_ini;
    std::unique_ptr<Windows> m_windows;
    int m_logins = 0;
    std::function<int(QDialog *)> m_onConfirmation;
};

void TstConnectionLoss::initTestCase()
{
    if (!testdb::serverAvailable())
        QSKIP("no Firebird server on loopback (ORDALYA_TEST_SERVER)");
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    maps::MapView::setHeadless(true);
    maps::MapView::setHeadlessAutoLoad(true);
    m_coletas = testdb::serverConnectionString(testdb::createCollections(m_dir.path(), true));
    m_erp = testdb::serverConnectionString(testdb::createErp(m_dir.path(), true));
    auto coletas = testdb::openDatabase(m_coletas);
    // Lists longer than what a grid reads at first, and than the client
    // library holds ahead of what it was asked for.
    db::Query fill(coletas.get());
    fill.setParamCheck(false); // ":I" is the block's own variable
    fill.setSql(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 2000) DO BEGIN "
        "INSERT INTO CARGAS (CAR_CODIGO, CAR_DATA, CAR_ROTA, CAR_TOTALCARGA, CAR_NUMEROCOLETAS, CAR_FINALIZADO, "
        "CAR_TRANSMITIDO, CAR_ALGUEMMECHENDO) VALUES (100000 + :I, CURRENT_DATE, 1, 100, 0, 'N', 'N', 'N'); "
        "INSERT INTO USUARIOS (USU_NOME, USU_SENHA, USU_ATIVO, USU_MASTER) VALUES ('OPERADOR ' || :I, RPAD('', 30, 'X'), 1, 0); "
        "INSERT INTO USUARIOS (USU_NOME, USU_SENHA, USU_ATIVO, USU_MASTER) VALUES ('AUXILIAR ' || :I, RPAD('', 30, 'X'), 1, 0); "
        "INSERT INTO USUARIOS (USU_NOME, USU_SENHA, USU_ATIVO, USU_MASTER) VALUES ('CONFERENTE ' || :I, RPAD('', 30, 'X'), 1, 0); "
        "I = I + 1; END END"));
    fill.execSql();
    coletas->defaultTransaction()->commitRetaining();
    // A finished load with its collections, first in the list, for the confirmation.
    testdb::insertRow(*coletas, QStringLiteral("CARGAS"),
                      {{"CAR_CODIGO", 900000}, {"CAR_DATA", QDate(2020, 6, 20)}, {"CAR_ROTA", 1}, {"CAR_TOTALCARGA", 1000.0},
                       {"CAR_NUMEROCOLETAS", 2}, {"CAR_FINALIZADO", "S"}, {"CAR_TRANSMITIDO", "N"}, {"CAR_ALGUEMMECHENDO", "N"}});
    for (int i = 1; i <= 2; ++i)
        testdb::insertRow(*coletas, QStringLiteral("COLETAS"),
                          {{"CAR_CODIGO", 900000}, {"COL_SEQU", i}, {"COL_PRODUTOR", 100 + i}, {"COL_QTDE", 500.0},
                           {"COL_DATAHORA", QDateTime(QDate(2020, 6, 19), QTime(6, i))}, {"COL_CANCELADA", "N"},
                           {"COL_TESTEACIDEZ", "N"}, {"COL_COLETOU", "1"}});
    m_ini = m_dir.filePath(QStringLiteral("Config_Ordalya.ini"));
    ini::IniFile f(m_ini);
    f.writeString(QStringLiteral("BaseQuorvel"), QStringLiteral("Base"), m_erp);
    f.writeString(QStringLiteral("BaseColetas"), QStringLiteral("Base"), m_coletas);
}

void TstConnectionLoss::init()
{
    MessageBox::setTestMode(true);
    m_logins = 0;
    m_onConfirmation = {};
    ui::Modal::setHandler([this](QDialog *dialog) {
        if (auto *login = qobject_cast<TFrmLogin *>(dialog)) {
            ++m_logins;
            login->findChild<QLineEdit *>(QStringLiteral("EdtUsuario"))->setText(QStringLiteral("admin"));
            login->findChild<QLineEdit *>(QStringLiteral("EdtSenha"))->setText(QStringLiteral("1234"));
            login->findChild<QPushButton *>(QStringLiteral("sBitBtn1"))->click();
            return login->result();
        }
        if (qobject_cast<TFrmConfirmaCarga *>(dialog) && m_onConfirmation)
            return m_onConfirmation(dialog);
        dialog->reject();
        return 0;
    });
    m_windows = std::make_unique<Windows>();
    main()->setAutoStart(false);
    main()->context().setConfigPath(m_ini);
    main()->show();
}

void TstConnectionLoss::cleanup()
{
    db::JobControl::setAttachHook({});
    m_windows.reset();
    ui::Modal::setHandler({});
    MessageBox::setTestMode(false);
}

void TstConnectionLoss::killAttachments()
{
    for (const QString &conn : {m_coletas, m_erp}) {
        auto killer = testdb::openDatabase(conn);
        testdb::exec(*killer, QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
    }
}

bool TstConnectionLoss::mapsReady() const
{
    const AppContext &ctx = m_windows->FrmPrincipal->context();
    return ctx.mapReady(AppContext::CollectionMap) && ctx.mapReady(AppContext::TrajectoryMap)
        && ctx.mapReady(AppContext::RealTimeMap);
}

void TstConnectionLoss::start()
{
    main()->FormShow();
    QCOMPARE(m_logins, 1);
    QTRY_VERIFY(mapsReady());
    QVERIFY(main()->context().QCargas->isOpen());
    MessageBox::clearShown();
}

QStringList TstConnectionLoss::act(const std::function<void()> &action)
{
    const int before = MessageBox::shown().size();
    QElapsedTimer t;
    t.start();
    action();
    [&] { QVERIFY2(t.elapsed() < kAtOnceMs, "the action waited for the dead server"); }();
    QStringList out;
    const auto shown = MessageBox::shown();
    for (int i = before; i < shown.size(); ++i)
        out << shown[i].text;
    return out;
}

// The server gone while nobody is logged in yet: there is no way in without
// the check, and "Reconectar" sits behind the dialog; the message says what
// is left, and "Cancela" still ends the program.
void TstConnectionLoss::loginWithNobodyLoggedInKeepsTheWayOut()
{
    start();
    killAttachments();
    main()->context().setCurrentUserName(QString());
    TFrmLogin *login = m_windows->FrmLogin;
    login->show();
    login->findChild<QLineEdit *>(QStringLiteral("EdtUsuario"))->setText(QStringLiteral("admin"));
    login->findChild<QLineEdit *>(QStringLiteral("EdtSenha"))->setText(QStringLiteral("1234"));
    QCOMPARE(act([&] { login->sBitBtn1Click(); }),
             QStringList{QStringLiteral("Não foi possível verificar o usuário e a senha na base de dados do Quorvel.\r"
                                        "Conexão perdida com a base de dados do Quorvel.\r"
                                        "Verifique a rede e o servidor, clique em \"Cancela\" para encerrar o programa e abra-o de novo.")});
    QVERIFY(login->isVisible());
    QVERIFY(!login->loginAccepted());
    QVERIFY(!login->close());
    login->findChild<QPushButton *>(QStringLiteral("sBitBtn2"))->click();
    QVERIFY(main()->programEnded());
}

// One owner of the outage: the real-time page never reopens the shared
// database behind the main window. Both stay lost (no query runs on the
// page, no second message) until "Reconectar", which logs in again; then
// both are back and the page draws again.
void TstConnectionLoss::realTimeFollowsTheMainWindow()
{
    start();
    auto *tempoReal = main()->findChild<TempoRealPage *>();
    pages()->setCurrentIndex(2);
    tempoReal->Timer1Timer();
    QVERIFY(!tempoReal->GMMap3()->record().markers.isEmpty());
    killAttachments();
    QCOMPARE(act([&] { tempoReal->Timer1Timer(); }), QStringList{kLostColetas});
    for (int tick = 0; tick < 3; ++tick) {
        QTest::qWait(300); // room for anything the page would start behind the window
        QCOMPARE(act([&] { tempoReal->Timer1Timer(); }), QStringList());
        QVERIFY(tempoReal->failing());
        QVERIFY(tempoReal->statusLine()->isVisible());
        QVERIFY(main()->connectionLost());
        QVERIFY(main()->context().DBColetas()->isConnectionLost()); // not reopened behind the window
        QVERIFY(!find<QWidget>("BtnAtualizar")->isEnabled());
        QVERIFY(!find<QPushButton>("BtnReconectar")->isHidden());
    }
    QCOMPARE(m_logins, 1);

    find<QPushButton>("BtnReconectar")->click();
    QCOMPARE(m_logins, 2);
    QVERIFY(!main()->connectionLost());
    QVERIFY(find<QWidget>("BtnAtualizar")->isEnabled());
    QVERIFY(!tempoReal->failing());
    QVERIFY(!tempoReal->statusLine()->isVisible());
    QTRY_VERIFY(mapsReady());
    pages()->setCurrentIndex(2);
    tempoReal->GMMap3()->clearMarkers();
    QCOMPARE(act([&] { tempoReal->Timer1Timer(); }), QStringList());
    QVERIFY(!tempoReal->GMMap3()->record().markers.isEmpty());
}

void TstConnectionLoss::serverAddress_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<bool>("server");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("host and path") << "servidor:/dados/coletas.fdb" << true << "servidor" << 3050;
    QTest::newRow("host and port") << "servidor/3051:/dados/coletas.fdb" << true << "servidor" << 3051;
    QTest::newRow("service name") << "10.0.0.5/gds_db:C:\\dados\\q.fdb" << true << "10.0.0.5" << 3050;
    QTest::newRow("local path") << "/dados/coletas.fdb" << false << "" << 0;
    QTest::newRow("drive letter") << "C:\\dados\\coletas.fdb" << false << "" << 0;
}

void TstConnectionLoss::serverAddress()
{
    QFETCH(QString, connection);
    QFETCH(bool, server);
    QFETCH(QString, host);
    QFETCH(int, port);
    QString h;
    quint16 p = 0;
    QCOMPARE(db::Database::serverAddress(connection, &h, &p), server);
    QCOMPARE(h, host);
    QCOMPARE(int(p), port);
}

void TstConnectionLoss::lossAndReconnect_data()
{
    QTest::addColumn<QString>("moment");
    QTest::newRow("load list open and scrolled part-way") << QStringLiteral("cargas");
    QTest::newRow("users and devices grids not yet shown") << QStringLiteral("admin");
    QTest::newRow("real-time page ticking") << QStringLiteral("temporeal");
    QTest::newRow("trajectory drawn") << QStringLiteral("trajeto");
    QTest::newRow("confirmation dialog open with data typed") << QStringLiteral("confirmacao");
    QTest::newRow("Muda Usuário") << QStringLiteral("login");
}

void TstConnectionLoss::lossAndReconnect()
{
    QFETCH(QString, moment);
    start();
    auto *cargas = main()->findChild<CargasPage *>();
    auto *tempoReal = main()->findChild<TempoRealPage *>();
    auto *trajeto = main()->findChild<TrajetoPanel *>();
    auto *devices = find<ui::DataGrid>("GridComputadorLiberados");
    auto *users = find<ui::DataGrid>("sDBGrid1");
    QVERIFY(cargas && tempoReal && trajeto && devices && users);
    auto refreshLoads = [&] { ui::guard(main(), [&] { cargas->BtnAtualizarClick(); }); };
    bool confirmationChecked = false;
    // The trajectory's caption names the device once a drawing is done (the
    // second device of the list has a name).
    auto *caption = trajeto->findChild<QLabel *>(QStringLiteral("sLabel24"));
    auto namedDevice = [&] { devices->setCurrentIndex(devices->model()->index(1, 0)); };
    bool drawnAfterLoss = false;

    // What the operator was doing when the server went away, and the first
    // action after it.
    std::function<void()> first;
    QString firstMessage = kLostColetas;
    if (moment == QLatin1String("cargas")) {
        ui::ListModel *model = cargas->GridPedidos()->listModel();
        while (model->rowCount() < 300 && model->canFetchMore())
            model->fetchMore();
        QVERIFY(model->canFetchMore()); // part-way
        cargas->GridPedidos()->scrollTo(model->index(model->rowCount() - 1, 0));
        // Scrolling on to the end: the rows still to come are the server's.
        first = [&] {
            ui::ListModel *m = cargas->GridPedidos()->listModel();
            while (m->canFetchMore())
                m->fetchMore();
        };
    } else if (moment == QLatin1String("admin")) {
        QVERIFY(devices->listModel()->canFetchMore() || users->listModel()->canFetchMore());
        // Showing the page makes both grids read rows: one message for both.
        first = [&] {
            pages()->setCurrentIndex(1);
            for (ui::DataGrid *g : {devices, users})
                while (g->listModel()->canFetchMore())
                    g->listModel()->fetchMore();
        };
    } else if (moment == QLatin1String("temporeal")) {
        pages()->setCurrentIndex(2);
        tempoReal->Timer1Timer();
        QVERIFY(!tempoReal->GMMap3()->record().markers.isEmpty());
        first = [&] { tempoReal->Timer1Timer(); };
    } else if (moment == QLatin1String("login")) {
        // The check cannot reach the ERP: said inside the login, which then
        // goes back to the user already logged in, the window blocked.
        firstMessage = QStringLiteral("Não foi possível verificar o usuário e a senha na base de dados do Quorvel.\r") + kLostQuorvel
            + QStringLiteral("\rO usuário ADMIN continua conectado.");
        first = [&] { find<QPushButton>("sBitBtn3")->click(); };
    } else if (moment == QLatin1String("trajeto")) {
        pages()->setCurrentIndex(1);
        namedDevice();
        trajeto->findChild<QPushButton *>(QStringLiteral("sBitBtn1"))->click();
        QVERIFY(MessageBox::shown().isEmpty());
        QVERIFY(!caption->text().isEmpty());
        // The trajectory reads on an attachment of its own, so it is drawn;
        // the next action on the window's connection finds that one lost.
        first = [&] {
            ui::guard(main(), [&] { trajeto->sBitBtn1Click(); });
            drawnAfterLoss = !caption->text().isEmpty();
            refreshLoads();
        };
    } else {
        firstMessage = QString(); // either database may be the first to answer
        m_onConfirmation = [&](QDialog *dialog) {
            // Valid entries, typed as an operator would.
            auto set = [dialog](const char *name, const QString &text) {
                auto *e = dialog->findChild<QLineEdit *>(QString::fromLatin1(name));
                if (!e)
                    return;
                e->setFocus();
                e->selectAll();
                if (!e->inputMask().isEmpty()) {
                    e->setText(text);
                } else {
                    e->clear();
                    QTest::keyClicks(e, text);
                }
            };
            set("EdtDataColeta", QStringLiteral("25/06/2020"));
            set("EdtHoraInicio", QStringLiteral("0730"));
            set("EdtHoraFim", QStringLiteral("0815"));
            set("EdtFreteiro", QStringLiteral("JOAO TRANSPORTES"));
            set("EdtPlaca", QStringLiteral("ABC1D23"));
            set("EdtQuantidadeDescarregada", QStringLiteral("1000,00"));
            set("EdtConfirmaQtdeDescarregada", QStringLiteral("1000,00"));
            set("EdtGordura", QStringLiteral("3,25"));
            set("edtCrioscopia", QStringLiteral("-0,530"));
            set("EdtAcidez", QStringLiteral("15"));
            killAttachments();
            // The write attaches anew, on a thread of its own: while the server
            // is away, each of its attachments to the collections ends at once.
            const QString coletasDb = m_coletas;
            db::JobControl::setAttachHook([coletasDb](db::Database &d) {
                if (d.databaseName() != coletasDb)
                    return;
                auto killer = testdb::openDatabase(coletasDb);
                testdb::exec(*killer, QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :ID"),
                             {{QStringLiteral("ID"), d.attachmentId()}});
            });
            auto *gravar = dialog->findChild<QPushButton *>(QStringLiteral("sBitBtn1"));
            QStringList seen;
            for (int i = 0; i < 3; ++i) {
                if (i == 2)
                    MessageBox::setNextAnswer(MessageBox::Yes); // "Reconectar"
                const QStringList shown = act([&] { gravar->click(); });
                if (shown.size() != 1)
                    qWarning() << "press" << i << shown;
                seen << shown;
            }
            db::JobControl::setAttachHook({}); // the server is back
            for (const QString &s : seen)
                if (s != kLostColetas && s != kLostQuorvel)
                    qWarning() << "unexpected" << s;
            QDeadlineTimer deadline(20000);
            while (m_logins < 2 && !deadline.hasExpired())
                QTest::qWait(20);
            // The dialog kept what was typed and retries on the new attachment.
            const bool kept = dialog->isVisible()
                && dialog->findChild<QLineEdit *>(QStringLiteral("EdtFreteiro"))->text() == QStringLiteral("JOAO TRANSPORTES");
            const QStringList retry = act([&] { gravar->click(); });
            confirmationChecked = seen.size() == 3 && m_logins == 2 && kept
                && !retry.contains(kLostColetas) && !retry.contains(kLostQuorvel);
            if (!confirmationChecked)
                qWarning() << "confirmation" << seen << m_logins << kept << retry;
            dialog->reject();
            return 0;
        };
    }

    if (moment == QLatin1String("confirmacao")) {
        find<QPushButton>("BtnConfirmarPedido")->click();
        QVERIFY(confirmationChecked);
    } else {
        killAttachments();
        const QStringList shown = act(first);
        QCOMPARE(shown, QStringList{firstMessage});
        QVERIFY(moment != QLatin1String("trajeto") || drawnAfterLoss);
        QCOMPARE(MessageBox::shown().last().kind, MessageBox::Error);
        QVERIFY(main()->connectionLost());
        QVERIFY(!find<QWidget>("BtnAtualizar")->isEnabled()); // blocked as at a failed start
        QVERIFY(!find<QPushButton>("BtnReconectar")->isHidden());
        if (moment == QLatin1String("temporeal")) {
            // One message per outage: later ticks keep to the status line.
            QCOMPARE(act([&] { tempoReal->Timer1Timer(); }), QStringList());
            QCOMPARE(act([&] { tempoReal->Timer1Timer(); }), QStringList());
            QVERIFY(tempoReal->statusLine()->isVisible());
            QVERIFY(!tempoReal->busy());
        }
        // Further actions fail at once, each with the same message.
        QCOMPARE(act(refreshLoads), QStringList{kLostColetas});
        for (const QString &name : main()->workingControlNames())
            QVERIFY2(!pages()->findChild<QWidget *>(name)->isEnabled(), qPrintable(name));
        if (moment == QLatin1String("login")) {
            QVERIFY(!m_windows->FrmLogin->isVisible());
            QCOMPARE(main()->statusText(4), QStringLiteral("ADMIN"));
        }
        MessageBox::setNextAnswer(MessageBox::Yes); // "Reconectar"
        QCOMPARE(act(refreshLoads), QStringList{kLostColetas});
        // The start-up's login, and the one of "Muda Usuário".
        QTRY_COMPARE_WITH_TIMEOUT(m_logins, moment == QLatin1String("login") ? 3 : 2, 20000);
    }

    // After "Reconectar": every page works again.
    QVERIFY(!main()->connectionLost());
    QVERIFY(find<QPushButton>("BtnReconectar")->isHidden());
    QVERIFY(find<QWidget>("BtnAtualizar")->isEnabled());
    QTRY_VERIFY(mapsReady());
    MessageBox::clearShown();
    QVERIFY(main()->context().QCargas->isOpen());
    QVERIFY(cargas->GridPedidos()->listModel()->rowCount() > 0);
    QCOMPARE(act(refreshLoads), QStringList());
    for (ui::DataGrid *g : {devices, users}) {
        QVERIFY(g->listModel()->rowCount() > 0);
        g->listModel()->fetchMore();
    }
    QCOMPARE(MessageBox::shownTexts(), QStringList());
    if (moment == QLatin1String("temporeal")) {
        // The ticks resume by themselves: the next one on the page draws and
        // clears the status line.
        pages()->setCurrentIndex(2);
        QCOMPARE(act([&] { tempoReal->Timer1Timer(); }), QStringList());
        QVERIFY(!tempoReal->GMMap3()->record().markers.isEmpty());
        QVERIFY(!tempoReal->failing());
        QVERIFY(!tempoReal->statusLine()->isVisible());
    }
    if (moment == QLatin1String("trajeto")) {
        pages()->setCurrentIndex(1);
        caption->clear();
        namedDevice();
        QCOMPARE(act([&] { trajeto->findChild<QPushButton *>(QStringLiteral("sBitBtn1"))->click(); }), QStringList());
        QVERIFY(!caption->text().isEmpty());
    }
}

QTEST_MAIN(TstConnectionLoss)
#include "tst_connectionloss.moc"
