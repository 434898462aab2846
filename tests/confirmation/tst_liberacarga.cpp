// "Liberar Carga": who may free a load's edit lock, the release that frees
// only the lock it showed, and the local log of releases.
#include "common/TestDb.h"
#include "confirmation/LiberaCarga.h"
#include "data/AppContext.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using ui::MessageBox;

namespace {
// The one load every test locks. lock(), flag() and several queries write 4711 literally, so they
// must change with it.
constexpr int Carga = 4711;
}

// m_db is a second connection standing for the other workstations. It sets and reads the lock
// behind the back of the AppContext each test builds through workstation(), which has a connection
// of its own.
class TstLiberaCarga : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rules_data();
    void rules();
    void answeringNoKeepsTheLock();
    void expiryMinutesFromConfig_data();
    void expiryMinutesFromConfig();
    void newClaimAfterTheQuestionIsNotFreed_data();
    void newClaimAfterTheQuestionIsNotFreed();
    void logLineNamesBothSides();
    void lockWithoutHolderIsFreedOnceExpired();
    void logThatCannotBeWrittenIsTold();
    void freedLoadIsCurrentAfterTheRefresh();

private:
    // Marks the load as locked by usuario on computador, with the lock time minutosAtras minutes
    // in the past.
    void lock(const QString &usuario, const QString &computador, int minutosAtras);
    // Reads the lock flag through m_db, so it sees what the release committed and not a state
    // cached in the workstation's connection.
    QString flag() { return testdb::scalar(*m_db, "SELECT CAR_ALGUEMMECHENDO FROM CARGAS WHERE CAR_CODIGO = 4711").toString(); }
    QStringList logLines();
    std::unique_ptr<AppContext> workstation(const QString &usuario, const QString &computador);

    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<db::Database> m_db; // the other workstations' attachment
    std::unique_ptr<AppContext> m_ctx;
    // Counts the calls to refreshLoadList made by the release.
    int m_refreshes = 0;
};

void TstLiberaCarga::initTestCase()
{
    // Test mode sends the app data location, where the release log lives, to a test folder.
    // MessageBox test mode records each box and answers it without showing it. With no answer set,
    // a question leads to the release, as rules expects.
    QStandardPaths::setTestModeEnabled(true);
    MessageBox::setTestMode(true);
    // The database is created once per run; init resets its contents for each test.
    m_path = testdb::createCollections(m_dir.path());
    m_db = testdb::openDatabase(m_path);
}

void TstLiberaCarga::init()
{
    // Each test starts without a log and without a configuration file. That keeps the expiry at
    // its default of 30 minutes and makes logLines count only this test's lines.
    QFile::remove(liberacao::caminhoLog());
    QFile::remove(m_dir.filePath(QStringLiteral("Config_Ordalya.ini")));
    MessageBox::clearShown();
    testdb::exec(*m_db, "DELETE FROM CARGAS");
    // Every test runs against this single finished, untransmitted load;
    // freedLoadIsCurrentAfterTheRefresh adds its neighbours.
    testdb::insertRow(*m_db, "CARGAS", {{"CAR_CODIGO", Carga}, {"CAR_FINALIZADO", "S"}, {"CAR_TRANSMITIDO", "N"}});
    m_refreshes = 0;
}

// Drops the workstation so its connection closes before the next init empties CARGAS.
void TstLiberaCarga::cleanup() { m_ctx.reset(); }

// Builds a workstation on the same database file and on the temporary configuration path. It
// always points at load 4711, and its list refresh only bumps m_refreshes.
std::unique_ptr<AppContext> TstLiberaCarga::workstation(const QString &usuario, const QString &computador)
{
    auto ctx = std::make_unique<AppContext>();
    ctx->setConfigPath(m_dir.filePath(QStringLiteral("Config_Ordalya.ini")));
    ctx->DBColetas()->setDatabaseName(m_path);
    ctx->DBColetas()->open();
    ctx->setCurrentUserName(usuario);
    ctx->setWorkstationName(computador);
    ctx->currentLoad = [] { return Carga; };
    ctx->refreshLoadList = [this] { ++m_refreshes; };
    return ctx;
}

void TstLiberaCarga::lock(const QString &usuario, const QString &computador, int minutosAtras)
{
    // The minutes are negated so DATEADD moves back in time: minutosAtras 29 stamps the lock 29
    // minutes before now.
    testdb::exec(*m_db,
                 "UPDATE CARGAS SET CAR_ALGUEMMECHENDO = 'S', CAR_USUARIOMECHENDO = :U, CAR_COMPUTADORMECHENDO = :C, "
                 "CAR_DATAHORAMECHENDO = DATEADD(:M MINUTE TO CURRENT_TIMESTAMP) WHERE CAR_CODIGO = 4711",
                 {{"U", usuario}, {"C", computador}, {"M", -minutosAtras}});
}

QStringList TstLiberaCarga::logLines()
{
    QFile f(liberacao::caminhoLog());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Empty parts are skipped, so a trailing newline does not count as a line.
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The holder is the same user on the same computer and may release at once. A difference in user
// or computer alone refuses the release while the lock is under 30 minutes old, and 29 against 31
// brackets that limit.
void TstLiberaCarga::rules_data()
{
    QTest::addColumn<QString>("usuario");
    QTest::addColumn<QString>("computador");
    QTest::addColumn<int>("idade");       // minutes since the lock was taken; -1 = not locked
    QTest::addColumn<bool>("liberada");
    QTest::addColumn<QString>("mensagem"); // start of the message shown (besides the question)

    QTest::newRow("holder itself, at once") << "ANA" << "BALCAO1" << 1 << true << "Carga 4711 liberada.";
    QTest::newRow("someone else, lock still young") << "BIA" << "LAB2" << 29 << false
                                                    << "A carga 4711 está bloqueada por outro usuário há menos de 30 minutos";
    QTest::newRow("same user on another computer")
        << "ANA" << "LAB2" << 5 << false << "A carga 4711 está bloqueada em outro computador há menos de 30 minutos";
    QTest::newRow("another user on the same computer")
        << "BIA" << "BALCAO1" << 5 << false << "A carga 4711 está bloqueada por outro usuário há menos de 30 minutos";
    QTest::newRow("someone else, lock expired") << "BIA" << "LAB2" << 31 << true << "Carga 4711 liberada.";
    QTest::newRow("not locked") << "BIA" << "LAB2" << -1 << false << "A carga 4711 não está bloqueada.";
}

void TstLiberaCarga::rules()
{
    QFETCH(QString, usuario);
    QFETCH(QString, computador);
    QFETCH(int, idade);
    QFETCH(bool, liberada);
    QFETCH(QString, mensagem);
    // An idade of -1 leaves the load unlocked.
    if (idade >= 0)
        lock(QStringLiteral("ANA"), QStringLiteral("BALCAO1"), idade);
    m_ctx = workstation(usuario, computador);

    liberacao::BtnLiberarCargaClick(*m_ctx, nullptr);

    const QList<MessageBox::Shown> shown = MessageBox::shown();
    QVERIFY(!shown.isEmpty());
    QVERIFY2(shown.last().text.startsWith(mensagem), qPrintable(shown.last().text));
    if (idade >= 0) {
        // Both the question and a refusal name the holder and the time.
        QVERIFY2(shown.first().text.contains(QStringLiteral("Usuário: ANA\rComputador: BALCAO1\rDesde: ")), qPrintable(shown.first().text));
    }
    // A release starts with the question, while a refusal or "not locked" shows some other kind of
    // box first.
    QCOMPARE(shown.first().kind == MessageBox::Question, liberada);
    // The flag is "N" both after a release and when the load was never locked; only a refusal
    // leaves "S".
    QCOMPARE(flag(), QString(liberada || idade < 0 ? "N" : "S"));
    // Exactly one log line and one refresh come with a release, and none come otherwise.
    QCOMPARE(logLines().size(), liberada ? 1 : 0);
    QCOMPARE(m_refreshes, liberada ? 1 : 0);
}

void TstLiberaCarga::answeringNoKeepsTheLock()
{
    // The lock is 90 minutes old and so could be freed; only the No answer keeps it.
    lock(QStringLiteral("ANA"), QStringLiteral("BALCAO1"), 90);
    m_ctx = workstation(QStringLiteral("BIA"), QStringLiteral("LAB2"));
    MessageBox::setNextAnswer(MessageBox::No);
    liberacao::BtnLiberarCargaClick(*m_ctx, nullptr);
    // Nothing is shown after the question, not even a refusal.
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(flag(), QStringLiteral("S"));
    QVERIFY(logLines().isEmpty());
}

// Only a positive number changes the expiry. An absent key, text that is no number, and zero all
// fall back to 30.
void TstLiberaCarga::expiryMinutesFromConfig_data()
{
    QTest::addColumn<QString>("valor"); // "" = key absent
    QTest::addColumn<int>("minutos");
    QTest::newRow("absent") << "" << 30;
    QTest::newRow("five") << "5" << 5;
    QTest::newRow("not a number") << "meia hora" << 30;
    QTest::newRow("zero") << "0" << 30;
}

void TstLiberaCarga::expiryMinutesFromConfig()
{
    QFETCH(QString, valor);
    QFETCH(int, minutos);
    ini::IniFile ini(m_dir.filePath(QStringLiteral("Config_Ordalya.ini")));
    if (!valor.isEmpty())
        ini.writeString(QStringLiteral("Bloqueio"), QStringLiteral("MinutosExpiracao"), valor);
    QCOMPARE(liberacao::minutosExpiracao(ini), minutos);

    // Just below and just above the setting, for someone else.
    lock(QStringLiteral("ANA"), QStringLiteral("BALCAO1"), minutos - 1);
    m_ctx = workstation(QStringLiteral("BIA"), QStringLiteral("LAB2"));
    liberacao::BtnLiberarCargaClick(*m_ctx, nullptr);
    QCOMPARE(flag(), QStringLiteral("S"));
    lock(QStringLiteral("ANA"), QStringLiteral("BALCAO1"), minutos + 1);
    liberacao::BtnLiberarCargaClick(*m_ctx, nullptr);
    QCOMPARE(flag(), QStringLiteral("N"));
}

void TstLiberaCarga::newClaimAfterTheQuestionIsNotFreed_data()
{
    QTest::addColumn<QString>("novoUsuario");
    QTest::addColumn<QString>("novoComputador");
    QTest::newRow("another workstation claims it") << "CAIO" << "BALCAO3";
    QTest::newRow("the old holder claims it again") << "ANA" << "BALCAO1";
}

// Covers a race. liberar is given the lock as it was read for the question and must refuse once
// the lock has been taken again. The second row keeps user and computer and changes only the time,
// so the comparison cannot rest on user and computer alone.
void TstLiberaCarga::newClaimAfterTheQuestionIsNotFreed()
{
    QFETCH(QString, novoUsuario);
    QFETCH(QString, novoComputador);
    lock(QStringLiteral("ANA"), QStringLiteral("BALCAO1"), 45);
    m_ctx = workstation(QStringLiteral("BIA"), QStringLiteral("LAB2"));

    // The lock shown in the question is freed (its holder's confirmation
    // ended) and claimed anew by another confirmation before the answer.
    const liberacao::Bloqueio mostrado = liberacao::lerBloqueio(*m_ctx->DBColetas(), Carga);
    QVERIFY(mostrado.ativo);
    testdb::exec(*m_db, "UPDATE CARGAS SET CAR_ALGUEMMECHENDO = 'N' WHERE CAR_CODIGO = 4711");
    testdb::exec(*m_db,
                 "UPDATE CARGAS SET CAR_ALGUEMMECHENDO = 'S', CAR_USUARIOMECHENDO = :U, CAR_COMPUTADORMECHENDO = :C, "
                 "CAR_DATAHORAMECHENDO = CURRENT_TIMESTAMP WHERE CAR_CODIGO = 4711",
                 {{"U", novoUsuario}, {"C", novoComputador}});

    // liberar returns false and leaves the new holder in place.
    QVERIFY(!liberacao::liberar(*m_ctx->DBColetas(), Carga, mostrado));
    QCOMPARE(flag(), QStringLiteral("S"));
    QCOMPARE(testdb::scalar(*m_db, "SELECT CAR_USUARIOMECHENDO FROM CARGAS WHERE CAR_CODIGO = 4711").toString(), novoUsuario);

    // Nothing was released, so nothing is logged.
    QVERIFY(logLines().isEmpty());
    // The refusal text is built from the lock read afresh and gives its time as dd/MM/yyyy
    // HH:mm:ss.
    QCOMPARE(liberacao::bloqueadaDeNovo(Carga, liberacao::lerBloqueio(*m_ctx->DBColetas(), Carga)),
             QStringLiteral("A carga 4711 foi bloqueada novamente e não foi liberada.\rUsuário: ") + novoUsuario
                 + QStringLiteral("\rComputador: ") + novoComputador + QStringLiteral("\rDesde: ")
                 + testdb::scalar(*m_db, "SELECT CAR_DATAHORAMECHENDO FROM CARGAS WHERE CAR_CODIGO = 4711")
                       .toDateTime()
                       .toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
}

// The log line has four tab-separated fields. They are the time of the release as yyyy-MM-dd
// HH:mm:ss, the load, who released it, and the previous holder with the lock's own time in
// dd/MM/yyyy form.
void TstLiberaCarga::logLineNamesBothSides()
{
    lock(QStringLiteral("ANA"), QStringLiteral("BALCAO1"), 120);
    const QDateTime desde = testdb::scalar(*m_db, "SELECT CAR_DATAHORAMECHENDO FROM CARGAS WHERE CAR_CODIGO = 4711").toDateTime();
    m_ctx = workstation(QStringLiteral("BIA"), QStringLiteral("LAB2"));
    // One second of slack, since the logged time has no milliseconds and may fall just before this
    // instant.
    const QDateTime antes = QDateTime::currentDateTime().addSecs(-1);
    liberacao::BtnLiberarCargaClick(*m_ctx, nullptr);
    liberacao::BtnLiberarCargaClick(*m_ctx, nullptr); // not locked any more: no second line

    QVERIFY(liberacao::caminhoLog().startsWith(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
    const QStringList lines = logLines();
    QCOMPARE(lines.size(), 1);
    const QStringList parts = lines[0].split(QLatin1Char('\t'));
    QCOMPARE(parts.size(), 4);
    const QDateTime quando = QDateTime::fromString(parts[0], QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QVERIFY(quando >= antes && quando <= QDateTime::currentDateTime());
    QCOMPARE(parts[1], QStringLiteral("carga 4711"));
    QCOMPARE(parts[2], QStringLiteral("liberada por BIA (LAB2)"));
    QCOMPARE(parts[3], QStringLiteral("bloqueio anterior: ANA (BALCAO1) desde ") + desde.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
}

// A flag with no holder and no time is freed by someone else, and each missing item is written out
// as not recorded.
void TstLiberaCarga::lockWithoutHolderIsFreedOnceExpired()
{
    // Set by hand: the flag without user, computer or time.
    testdb::exec(*m_db, "UPDATE CARGAS SET CAR_ALGUEMMECHENDO = 'S', CAR_USUARIOMECHENDO = NULL, "
                        "CAR_COMPUTADORMECHENDO = NULL, CAR_DATAHORAMECHENDO = NULL WHERE CAR_CODIGO = 4711");
    m_ctx = workstation(QStringLiteral("BIA"), QStringLiteral("LAB2"));
    liberacao::BtnLiberarCargaClick(*m_ctx, nullptr);
    QCOMPARE(flag(), QStringLiteral("N"));
    QCOMPARE(MessageBox::lastText(), QStringLiteral("Carga 4711 liberada."));
    // What is missing is said so, in the question and in the log.
    QVERIFY2(MessageBox::shownTexts().first().endsWith(
                 QStringLiteral("Usuário: (não registrado)\rComputador: (não registrado)\rDesde: (não registrado)")),
             qPrintable(MessageBox::shownTexts().first()));
    const QStringList lines = logLines();
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].section(QLatin1Char('\t'), 3),
             QStringLiteral("bloqueio anterior: sem usuário, computador nem data e hora registrados"));
}

// The release happened, and its log line could not be written (a folder
// stands where the file should be): the operator reads both.
void TstLiberaCarga::logThatCannotBeWrittenIsTold()
{
    // A folder at the log's path makes the file impossible to open for writing. The guard removes
    // it even when a failed check returns early.
    QVERIFY(QDir().mkpath(liberacao::caminhoLog()));
    auto removeFolder = qScopeGuard([] { QDir(liberacao::caminhoLog()).removeRecursively(); });
    lock(QStringLiteral("ANA"), QStringLiteral("BALCAO1"), 1);
    // The holder itself releases, so neither age nor question can stop the release and only the
    // log fails.
    m_ctx = workstation(QStringLiteral("ANA"), QStringLiteral("BALCAO1"));
    liberacao::BtnLiberarCargaClick(*m_ctx, nullptr);
    QCOMPARE(flag(), QStringLiteral("N"));
    // The last box turns into a warning that carries both the release and the log error, and the
    // list is still refreshed once.
    QCOMPARE(MessageBox::shown().last().kind, MessageBox::Warning);
    QVERIFY2(MessageBox::lastText().startsWith(QStringLiteral("Carga 4711 liberada.\rA liberação não pôde ser registrada no arquivo ")
                                               + liberacao::caminhoLog() + QStringLiteral(": ")),
             qPrintable(MessageBox::lastText()));
    QCOMPARE(m_refreshes, 1);
}

void TstLiberaCarga::freedLoadIsCurrentAfterTheRefresh()
{
    // With 4709 to 4712 listed in descending order, refreshing through open() leaves 4712 current.
    // Finding 4711 current afterwards shows the release moves QCargas back to the freed load after
    // refreshLoadList.
    for (int c : {4709, 4710, 4712})
        testdb::insertRow(*m_db, "CARGAS", {{"CAR_CODIGO", c}, {"CAR_FINALIZADO", "S"}, {"CAR_TRANSMITIDO", "N"}});
    lock(QStringLiteral("BIA"), QStringLiteral("LAB2"), 3);
    m_ctx = workstation(QStringLiteral("BIA"), QStringLiteral("LAB2"));
    db::Query lista(m_ctx->DBColetas());
    lista.setSql(QStringLiteral("SELECT * FROM CARGAS ORDER BY CAR_CODIGO DESC"));
    lista.open();
    lista.moveTo(1);
    m_ctx->QCargas = &lista;
    m_ctx->refreshLoadList = [&] { lista.open(); }; // the refresh puts the first row current
    liberacao::BtnLiberarCargaClick(*m_ctx, nullptr);
    QCOMPARE(flag(), QStringLiteral("N"));
    QCOMPARE(lista.field(QStringLiteral("CAR_CODIGO")).asInteger(), Carga);
    // The list is a local destroyed on return while m_ctx lives on until cleanup, so the context
    // must stop pointing at it.
    m_ctx->QCargas = nullptr;
}

QTEST_MAIN(TstLiberaCarga)
#include "tst_liberacarga.moc"
