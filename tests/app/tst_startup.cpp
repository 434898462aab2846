/*
 * Checks the main window's start-up sequence, driven by FormShow and Reconectar: reading the
 * connection file, opening the collections and ERP databases, the integration parameter, page
 * visibility from the "Telas" section, blocking the working controls, and the login dialog. Each
 * test gets a fresh Windows set with automatic start off and the configuration path in the
 * temporary folder. init removes the file, so each test writes what it needs through writeConfig.
 * setIntegration rewrites the parameter row in the collections database. A Modal handler answers
 * the login dialog, so the modal start-up never waits on a person.
 */
#include "app/ULogin.h"
#include "app/UPrincipal.h"
#include "app/Windows.h"
#include "common/TestDb.h"
#include "common/WaitDialog.h"
#include "data/URotinas.h"
#include "platform/db/Database.h"
#include "platform/db/Job.h"
#include "platform/db/Query.h"
#include "platform/map/MapView.h"
#include "platform/ui/MaskEdit.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Modal.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

using ui::MessageBox;

namespace {
// WA_ForceDisabled is set only by setEnabled(false) on the widget itself, so this reads the
// widget's own state even when a disabled parent makes isEnabled() false.
bool ownEnabled(const QWidget *w) { return !w->testAttribute(Qt::WA_ForceDisabled); }
// Compared as whole strings against MessageBox::shownTexts(), including the "\r" line breaks the
// program uses inside its messages.
const QString kNoColetas = QStringLiteral("Sem Conexão com a base de dados das Coletas.\rVerifique a configuração de conexão, e clique em confirmar.");
const QString kNoQuorvel = QStringLiteral("Sem Conexão com a base de dados do Quorvel.\rVerifique a configuração de conexão, e clique em confirmar.");
}

class TstStartup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void noConfigurationFileBlocks();
    void unreachableCollectionsBlocks();
    void integrationParameter_data();
    void integrationParameter();
    void withoutIntegration();
    void unreachableErpClosesBoth();
    void branchDescriptionInStatusBar();
    void missingParametrosRowLeavesTheBranchEmpty();
    void pageVisibility_data();
    void pageVisibility();
    void cargasHiddenBringsNextPage();
    void savingConnectionSettingsRerunsAndAsksLogin();
    void savingFailsOnReadOnlyFile();
    void blockAndUnblock();
    void contextOutlivesWindows();

    void loginUpperCasesNameAndPassword();
    void loginRefusesWrongPassword();
    void loginTellsDatabaseErrors();
    void loginRefusesToClose();
    void loginConfirmsWhenFocusReachesConfirma();
    void loginDoubleConfirmChecksOnce();
    void reconectarRerunsWithoutWritingConfig();
    void limboStepRunsInTheBackground();
    void loginCancelaEndsProgram();
    void mudaUsuarioShowsLoginAgain();
    void enterMovesToNextControl();
    void windowsPanelsAndLoginDialog();
    void relatoriosToFrontSetsDistanceDates();

private:
    // Writes the ERP section before the collections section;
    // savingConnectionSettingsRerunsAndAsksLogin expects the program's own save to use that same
    // order.
    void writeConfig(const QString &coletas, const QString &quorvel, const QMap<QString, QString> &telas = {});
    void setIntegration(const QVariant &value); // QVariant() = no row
    TFrmPrincipal *main() { return m_windows->FrmPrincipal.get(); }
    QWidget *find(const QString &name) { return main()->findChild<QWidget *>(name); }
    QTabWidget *pages() { return main()->findChild<QTabWidget *>(QStringLiteral("sPageControl2")); }
    // Reports a mismatch with a warning and false rather than failing inside, so the caller's
    // QVERIFY marks the line of the test that asked.
    bool workingControlsEnabled(bool expected);

    QTemporaryDir m_dir;
    QString m_coletasPath;
    QString m_erpPath;
    QString m_ini;
    std::unique_ptr<Windows> m_windows;
    // Raised only by the Modal handler when a TFrmLogin passes through it, so it counts logins
    // that start-up or a button actually opened.
    int m_loginShown = 0;
    // What the scripted login dialog types; empty = leave by "Cancela".
    QString m_loginUser;
    QString m_loginPassword;
};

// Builds both databases once for the whole case: a city, a branch, a parameters row naming branch
// 1, one user and one finalized, untransmitted load.
void TstStartup::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    maps::MapView::setHeadless(true);
    m_coletasPath = testdb::createCollections(m_dir.path());
    m_erpPath = testdb::createErp(m_dir.path());
    {
        auto erp = testdb::openDatabase(m_erpPath);
        testdb::insertRow(*erp, QStringLiteral("CIDADES"), {{"CID_CODIGO", 1}, {"CID_NOME", QStringLiteral("Patos de Minas")}, {"CID_UF", QStringLiteral("MG")}});
        testdb::insertRow(*erp, QStringLiteral("FILIAIS"), {{"FL_CODIGO", 1}, {"FL_DESCRICAO", QStringLiteral("Laticínios Serra Azul")}, {"FL_CIDADE", 1}});
        testdb::insertRow(*erp, QStringLiteral("PARAMETROS"), {{"PAR_SEQ", 1}, {"PAR_FILIAL", 1}});
        // Name and password are stored through CodificaSenha in upper case while init types them
        // in lower case, so a successful login shows the input was upper-cased before the check.
        testdb::insertRow(*erp, QStringLiteral("DB_USUARIOS_"), {{"USUARIO", CodificaSenha(QStringLiteral("JOÃO"))}, {"PASS", CodificaSenha(QStringLiteral("SENHA1"))}});
    }
    {
        auto coletas = testdb::openDatabase(m_coletasPath);
        testdb::insertRow(*coletas, QStringLiteral("CARGAS"), {{"CAR_CODIGO", 10}, {"CAR_TRANSMITIDO", QStringLiteral("N")}, {"CAR_FINALIZADO", QStringLiteral("S")}});
    }
    m_ini = m_dir.filePath(QStringLiteral("Config_Ordalya.ini"));
}

void TstStartup::init()
{
    MessageBox::setTestMode(true);
    QFile::remove(m_ini);
    m_loginShown = 0;
    m_loginUser = QStringLiteral("joão");
    m_loginPassword = QStringLiteral("senha1");
    // Every dialog sent through Modal reaches this handler; dialogs other than the login return 0
    // at once. An empty m_loginUser clicks "Cancela"; otherwise both fields are filled and
    // "Confirma" is clicked, and the dialog's own result() is returned as the modal result.
    ui::Modal::setHandler([this](QDialog *dialog) {
        auto *login = qobject_cast<TFrmLogin *>(dialog);
        if (!login)
            return 0;
        ++m_loginShown;
        if (m_loginUser.isEmpty()) {
            login->findChild<QPushButton *>(QStringLiteral("sBitBtn2"))->click();
            return login->result();
        }
        login->findChild<QLineEdit *>(QStringLiteral("EdtUsuario"))->setText(m_loginUser);
        login->findChild<QLineEdit *>(QStringLiteral("EdtSenha"))->setText(m_loginPassword);
        login->findChild<QPushButton *>(QStringLiteral("sBitBtn1"))->click();
        return login->result();
    });
    // Runs before Windows is built, leaving no parameter row; integrationParameter shows that a
    // missing row means integration is on.
    setIntegration(QVariant());
    m_windows = std::make_unique<Windows>();
    // With automatic start off, start-up runs only when a test calls FormShow or Reconectar
    // itself.
    main()->setAutoStart(false);
    main()->context().setConfigPath(m_ini);
}

void TstStartup::cleanup()
{
    // The windows go before the handler is cleared, so a dialog that opens while they are
    // destroyed still meets the scripted answer.
    m_windows.reset();
    ui::Modal::setHandler({});
    MessageBox::setTestMode(false);
}

void TstStartup::writeConfig(const QString &coletas, const QString &quorvel, const QMap<QString, QString> &telas)
{
    ini::IniFile f(m_ini);
    f.writeString(QStringLiteral("BaseQuorvel"), QStringLiteral("Base"), quorvel);
    f.writeString(QStringLiteral("BaseColetas"), QStringLiteral("Base"), coletas);
    for (auto it = telas.begin(); it != telas.end(); ++it)
        f.writeString(QStringLiteral("Telas"), it.key(), it.value());
}

void TstStartup::setIntegration(const QVariant &value)
{
    auto coletas = testdb::openDatabase(m_coletasPath);
    // Deleting first means the parameter never has two rows, whatever the previous test left.
    testdb::exec(*coletas, QStringLiteral("DELETE FROM PARAMETROSESPECIAIS WHERE PAR_CAMPO = 'INTEGRAQUORVEL'"));
    if (value.isValid())
        testdb::insertRow(*coletas, QStringLiteral("PARAMETROSESPECIAIS"), {{"PAR_CAMPO", QStringLiteral("INTEGRAQUORVEL")}, {"PAR_VALOR", value}});
}

bool TstStartup::workingControlsEnabled(bool expected)
{
    // Once the load list is open, its navigation buttons follow the list's
    // own rules; the enabling itself is checked in blockAndUnblock.
    const QStringList navigation{QStringLiteral("BtnPrimeiro"), QStringLiteral("BtnAnterior"), QStringLiteral("BtnProximo"),
                                 QStringLiteral("BtnUltimo")};
    // QCargas can still be null before the context creates the query, hence the null check before
    // isOpen.
    const bool listOpen = main()->context().QCargas && main()->context().QCargas->isOpen();
    // blockAndUnblock expects 14 names here; each must exist under the page control, or the check
    // fails as a missing control.
    for (const QString &name : main()->workingControlNames()) {
        if (expected && listOpen && navigation.contains(name))
            continue;
        QWidget *w = pages()->findChild<QWidget *>(name);
        if (!w) {
            qWarning() << "missing working control" << name;
            return false;
        }
        // The control's own state: the load's buttons also go grey while
        // there is no current load (their box is disabled then).
        if (ownEnabled(w) != expected) {
            qWarning() << name << "enabled" << ownEnabled(w);
            return false;
        }
    }
    return true;
}

void TstStartup::noConfigurationFileBlocks()
{
    main()->FormShow();
    // Only the collections message: start-up stops at the first unreachable base, so the ERP
    // message never follows.
    QCOMPARE(MessageBox::shownTexts(), QStringList{kNoColetas});
    QVERIFY(workingControlsEnabled(false));
    // Index 1 is the configuration page; a blocked start puts it in front so the connection fields
    // can be corrected.
    QCOMPARE(pages()->currentIndex(), 1);
    QCOMPARE(m_loginShown, 0);
    QVERIFY(!QFile::exists(m_ini)); // nothing was written
    // The connection group stays usable.
    QVERIFY(find(QStringLiteral("sBitBtn10"))->isEnabled());
}

void TstStartup::unreachableCollectionsBlocks()
{
    // A collections path that does not exist: neither base ends up open, and the login is never
    // reached.
    writeConfig(m_dir.filePath(QStringLiteral("nao-existe.fdb")), m_erpPath);
    main()->FormShow();
    QCOMPARE(MessageBox::shownTexts(), QStringList{kNoColetas});
    QVERIFY(!main()->context().DBColetas()->isOpen());
    QVERIFY(!main()->context().DBQuorvel()->isOpen());
    // The edit shows the configured path, so the user can see and correct the wrong value.
    QCOMPARE(qobject_cast<QLineEdit *>(find(QStringLiteral("EdtBaseColetas")))->text(), m_dir.filePath(QStringLiteral("nao-existe.fdb")));
    QCOMPARE(m_loginShown, 0);
}

void TstStartup::integrationParameter_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("integration");
    // Only an exact upper-case "N" turns integration off; lower-case "n", an SQL NULL or no row at
    // all leave it on.
    QTest::newRow("missing row") << QVariant() << true;
    QTest::newRow("N") << QVariant(QStringLiteral("N")) << false;
    QTest::newRow("lower-case n") << QVariant(QStringLiteral("n")) << true;
    QTest::newRow("S") << QVariant(QStringLiteral("S")) << true;
    QTest::newRow("null value") << QVariant(QMetaType::fromType<QString>()) << true;
}

void TstStartup::integrationParameter()
{
    QFETCH(QVariant, value);
    QFETCH(bool, integration);
    // A QVariant typed as QString but empty is valid and null; setIntegration then only deletes
    // the row, and the INSERT below writes a literal NULL.
    setIntegration(value.isValid() && value.isNull() ? QVariant() : value);
    if (value.isValid() && value.isNull()) {
        auto coletas = testdb::openDatabase(m_coletasPath);
        testdb::exec(*coletas, QStringLiteral("INSERT INTO PARAMETROSESPECIAIS (PAR_CAMPO, PAR_VALOR) VALUES ('INTEGRAQUORVEL', NULL)"));
    }
    writeConfig(m_coletasPath, m_erpPath);
    main()->FormShow();
    QCOMPARE(main()->context().integrationMode(), integration);
    // The login dialog appears only in integration mode; without it, start-up neither asks for a
    // user nor opens the ERP base.
    QCOMPARE(m_loginShown, integration ? 1 : 0);
    QCOMPARE(main()->context().DBQuorvel()->isOpen(), integration);
    QVERIFY(workingControlsEnabled(true));
    // Panel 4 names the logged-in user in integration mode and the computer otherwise.
    QCOMPARE(main()->statusText(4), integration ? QStringLiteral("JOÃO") : NomeComputador());
}

void TstStartup::withoutIntegration()
{
    setIntegration(QStringLiteral("N"));
    // The ERP path is nonsense on purpose: without integration, start-up must not try to open it
    // or show an error.
    writeConfig(m_coletasPath, QStringLiteral("qualquer:/coisa.fdb"));
    main()->show();
    main()->FormShow();
    QVERIFY(MessageBox::shown().isEmpty());
    QCOMPARE(main()->statusText(1), QStringLiteral("Empresa Usuária:"));
    // Compared letter for letter, trailing blank included.
    QCOMPARE(main()->statusText(2), QStringLiteral("Sem integração dom o QUORVEL "));
    QCOMPARE(main()->statusText(4), NomeComputador());
    QCOMPARE(main()->context().currentUserName(), NomeComputador());
    // sBitBtn3 is the "Muda Usuário" button (see mudaUsuarioShowsLoginAgain); with no login, both
    // buttons are hidden.
    QVERIFY(find(QStringLiteral("sBitBtn3"))->isHidden());
    QVERIFY(find(QStringLiteral("sBitBtn5"))->isHidden());
    QVERIFY(!main()->context().DBQuorvel()->isOpen());
    // The load list was refreshed without any login.
    QVERIFY(main()->context().QCargas->isOpen());
    QCOMPARE(pages()->currentIndex(), 0);
}

void TstStartup::unreachableErpClosesBoth()
{
    // The collections base is reachable, but a failing ERP base closes it again, so both end
    // closed and the controls stay blocked.
    writeConfig(m_coletasPath, m_dir.filePath(QStringLiteral("sem-erp.fdb")));
    main()->FormShow();
    QCOMPARE(MessageBox::shownTexts(), QStringList{kNoQuorvel});
    QVERIFY(!main()->context().DBColetas()->isOpen());
    QVERIFY(!main()->context().DBQuorvel()->isOpen());
    QVERIFY(workingControlsEnabled(false));
    QCOMPARE(pages()->currentIndex(), 1);
    QCOMPARE(m_loginShown, 0);
}

void TstStartup::branchDescriptionInStatusBar()
{
    writeConfig(m_coletasPath, m_erpPath);
    main()->FormShow();
    QCOMPARE(main()->statusText(1), QStringLiteral("Empresa Usuária: Laticínios Serra Azul"));
    QCOMPARE(main()->statusText(2), QStringLiteral("Base de Dados: ") + m_erpPath);
    QCOMPARE(main()->statusText(3), QStringLiteral("Usuário:"));
    QVERIFY(!find(QStringLiteral("sBitBtn3"))->isHidden());
    QCOMPARE(pages()->currentIndex(), 0);
}

void TstStartup::missingParametrosRowLeavesTheBranchEmpty()
{
    QTemporaryDir dir;
    // A fresh ERP base in this function's own folder, with no PARAMETROS row, so the branch lookup
    // finds nothing.
    const QString erp = testdb::createErp(dir.path());
    writeConfig(m_coletasPath, erp);
    // No PARAMETROS row: the empty branch is bound as a value (written into
    // the text, "FL_CODIGO = " with nothing after it stopped the start-up).
    main()->FormShow();
    QCOMPARE(main()->statusText(1), QStringLiteral("Empresa Usuária: "));
    QCOMPARE(main()->statusText(2), QStringLiteral("Base de Dados: ") + erp);
    // The empty branch is not an error: start-up continues to the login.
    QCOMPARE(m_loginShown, 1); // the sequence went on to the login
    // Closes the ERP connection to a file under dir, which is removed when the function returns.
    main()->context().DBQuorvel()->close();
}

void TstStartup::pageVisibility_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QString>("stored");
    // Only "N" hides a page and is written back as "N"; every other value, blank or missing, shows
    // it and is stored as "Y".
    QTest::newRow("N hides") << "N" << true << "N";
    QTest::newRow("S shows") << "S" << false << "Y";
    QTest::newRow("lower-case n shows") << "n" << false << "Y";
    QTest::newRow("empty shows") << "" << false << "Y";
    QTest::newRow("missing key shows") << QString() << false << "Y";
}

void TstStartup::pageVisibility()
{
    QFETCH(QString, value);
    QFETCH(bool, hidden);
    QFETCH(QString, stored);
    QMap<QString, QString> telas;
    if (!value.isNull()) {
        telas.insert(QStringLiteral("Configurações"), value);
        telas.insert(QStringLiteral("Rastreamento"), value);
    }
    writeConfig(m_coletasPath, m_erpPath, telas);
    main()->FormShow();
    // Tabs 1 and 2 follow the "Telas" keys; tabs 0 and 3 have no key in these rows and stay
    // visible.
    QCOMPARE(!pages()->isTabVisible(1), hidden);
    QCOMPARE(!pages()->isTabVisible(2), hidden);
    QVERIFY(pages()->isTabVisible(0));
    QVERIFY(pages()->isTabVisible(3));
    ini::IniFile f(m_ini);
    QCOMPARE(f.readString(QStringLiteral("Telas"), QStringLiteral("Configurações")), stored);
    QCOMPARE(f.readString(QStringLiteral("Telas"), QStringLiteral("Rastreamento")), stored);
    // "Cargas" was not in the file at all, yet start-up writes it as "Y".
    QCOMPARE(f.readString(QStringLiteral("Telas"), QStringLiteral("Cargas")), QStringLiteral("Y"));
}

void TstStartup::cargasHiddenBringsNextPage()
{
    // With page 0 hidden, start-up makes the next page current instead of leaving an invisible tab
    // in front.
    writeConfig(m_coletasPath, m_erpPath, {{QStringLiteral("Cargas"), QStringLiteral("N")}});
    main()->FormShow();
    QVERIFY(!pages()->isTabVisible(0));
    QCOMPARE(pages()->currentIndex(), 1);
}

void TstStartup::savingConnectionSettingsRerunsAndAsksLogin()
{
    main()->FormShow(); // no file: blocked
    QVERIFY(workingControlsEnabled(false));
    auto *button = qobject_cast<QPushButton *>(find(QStringLiteral("sBitBtn10")));
    auto *quorvel = qobject_cast<QLineEdit *>(find(QStringLiteral("EdtBaseQuorvel")));
    auto *coletas = qobject_cast<QLineEdit *>(find(QStringLiteral("EdtBaseColetas")));
    QVERIFY(!quorvel->isEnabled());
    // The first click turns "Editar" into "Gravar" and unlocks both edits; nothing is written
    // until the second click.
    button->click();
    QCOMPARE(button->text(), QStringLiteral("Gravar"));
    QVERIFY(quorvel->isEnabled() && coletas->isEnabled());
    QVERIFY(!QFile::exists(m_ini));
    quorvel->setText(m_erpPath);
    coletas->setText(m_coletasPath);
    MessageBox::clearShown();
    button->click();
    QCOMPARE(button->text(), QStringLiteral("Editar"));
    QVERIFY(!quorvel->isEnabled());
    QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("Configuração atualizada com sucesso!")});
    // Only the first two sections are compared, so any further section the program writes does not
    // matter.
    QCOMPARE(ini::IniFile(m_ini).sections().mid(0, 2), (QStringList{QStringLiteral("BaseQuorvel"), QStringLiteral("BaseColetas")}));
    // A successful save reruns start-up, and with integration on (no parameter row) that includes
    // the login.
    QCOMPARE(m_loginShown, 1);
    QVERIFY(workingControlsEnabled(true));

    // Saving again without a change reruns everything, login included.
    button->click();
    button->click();
    QCOMPARE(m_loginShown, 2);
}

void TstStartup::savingFailsOnReadOnlyFile()
{
    // A configuration file that cannot be written: the error names the file
    // and nothing after the failed write happens.
    const QString path = m_dir.filePath(QStringLiteral("sem-pasta/Config_Ordalya.ini"));
    main()->context().setConfigPath(path);
    auto *button = qobject_cast<QPushButton *>(find(QStringLiteral("sBitBtn10")));
    button->click();
    qobject_cast<QLineEdit *>(find(QStringLiteral("EdtBaseColetas")))->setText(m_coletasPath);
    button->click();
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().first().kind, MessageBox::Error);
    QVERIFY2(MessageBox::lastText().contains(path), qPrintable(MessageBox::lastText()));
    // After the failure the button is back at "Editar" and the typed path is kept, while no
    // connection and no login were attempted.
    QCOMPARE(button->text(), QStringLiteral("Editar"));
    QCOMPARE(qobject_cast<QLineEdit *>(find(QStringLiteral("EdtBaseColetas")))->text(), m_coletasPath);
    QCOMPARE(m_loginShown, 0);
    QVERIFY(!main()->context().DBColetas()->isOpen());
}

// The pages and dialogs hold the context: they must be gone before it goes.
void TstStartup::contextOutlivesWindows()
{
    QStringList order;
    // The lambdas capture the local list by reference; the destroyed signals all fire inside
    // m_windows.reset(), before the function returns.
    connect(m_windows->Context.get(), &QObject::destroyed, this, [&] { order << QStringLiteral("context"); });
    connect(main()->findChild<QDialog *>(QStringLiteral("FrmConfirmaCarga")), &QObject::destroyed, this,
            [&] { order << QStringLiteral("dialog"); });
    connect(main()->findChild<QWidget *>(QStringLiteral("CargasPage")), &QObject::destroyed, this,
            [&] { order << QStringLiteral("page"); });
    m_windows.reset();
    // Three signals, the context last: the dialog and the page are destroyed before the object
    // they hold a reference to.
    QCOMPARE(order.size(), 3);
    QCOMPARE(order.last(), QStringLiteral("context"));
}

void TstStartup::blockAndUnblock()
{
    QCOMPARE(main()->workingControlNames().size(), 14);
    // 1 blocks the working controls and 0 releases them.
    main()->BloqueiaDesbloqueia(1);
    QVERIFY(workingControlsEnabled(false));
    // Controls outside the working set stay as they were.
    QVERIFY(find(QStringLiteral("sBitBtn10"))->isEnabled());
    QVERIFY(find(QStringLiteral("sBitBtn3"))->isEnabled());
    QVERIFY(ownEnabled(find(QStringLiteral("sBitBtn6"))));
    // No FormShow ran, so no base is open: the load list cannot open, yet no message may appear.
    main()->BloqueiaDesbloqueia(0); // the list refreshes swallow their errors: no connection here
    QVERIFY(!main()->context().QCargas->isOpen());
    QVERIFY(workingControlsEnabled(true));
    QVERIFY(MessageBox::shown().isEmpty());
}

void TstStartup::loginUpperCasesNameAndPassword()
{
    writeConfig(m_coletasPath, m_erpPath);
    main()->FormShow();
    QCOMPARE(m_loginShown, 1);
    // The handler typed lower case; the stored user is upper case, so acceptance proves the
    // conversion.
    QVERIFY(m_windows->FrmLogin->loginAccepted());
    QCOMPARE(main()->statusText(4), QStringLiteral("JOÃO"));
    QVERIFY(main()->context().QCargas->isOpen()); // the load list was refreshed
}

void TstStartup::loginRefusesWrongPassword()
{
    writeConfig(m_coletasPath, m_erpPath);
    main()->FormShow();
    MessageBox::clearShown();
    TFrmLogin *login = m_windows->FrmLogin;
    login->show();
    auto *user = login->findChild<QLineEdit *>(QStringLiteral("EdtUsuario"));
    auto *pass = login->findChild<QLineEdit *>(QStringLiteral("EdtSenha"));
    // The handler filled these fields during FormShow, so empty fields here show that each showing
    // clears them.
    QVERIFY(user->text().isEmpty() && pass->text().isEmpty()); // every showing starts afresh
    user->setText(QStringLiteral("joão"));
    pass->setText(QStringLiteral("errada"));
    // Calls the Confirma slot directly on a dialog shown without Modal, so the test sees its state
    // between attempts.
    login->sBitBtn1Click();
    QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("Usuário ou senha inválido")});
    QVERIFY(login->isVisible());
    QVERIFY(!login->loginAccepted());
    QCOMPARE(user->text(), QStringLiteral("joão"));
    QCOMPARE(pass->text(), QStringLiteral("errada"));
    // A leading blank is part of the name.
    MessageBox::clearShown();
    // With the correct password, only the leading blank makes the name differ from the stored one,
    // and it is refused.
    user->setText(QStringLiteral(" joão"));
    pass->setText(QStringLiteral("senha1"));
    login->sBitBtn1Click();
    QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("Usuário ou senha inválido")});
    // Closes the dialog by "Cancela", the only way loginRefusesToClose shows that works.
    login->findChild<QPushButton *>(QStringLiteral("sBitBtn2"))->click();
}

// A check that cannot run says why. With nobody logged in yet the dialog
// stays (no way in without a check); at "Muda Usuário" it goes back to the
// user already logged in.
void TstStartup::loginTellsDatabaseErrors()
{
    writeConfig(m_coletasPath, m_erpPath);
    main()->FormShow();
    QCOMPARE(main()->statusText(4), QStringLiteral("JOÃO"));
    TFrmLogin *login = m_windows->FrmLogin;
    auto attempt = [&] {
        MessageBox::clearShown();
        login->show();
        login->findChild<QLineEdit *>(QStringLiteral("EdtUsuario"))->setText(QStringLiteral("joão"));
        login->findChild<QLineEdit *>(QStringLiteral("EdtSenha"))->setText(QStringLiteral("senha1"));
        login->sBitBtn1Click();
    };
    const QString head = QStringLiteral("Não foi possível verificar o usuário e a senha na base de dados do Quorvel.\r");
    int refreshes = 0;
    // Counts openings of the load query: a failed or refused check must not refresh the list.
    connect(main()->context().QCargas, &db::Query::opened, this, [&] { ++refreshes; });

    // With the ERP base closed, the check cannot run at all, which is different from a wrong
    // password.
    main()->context().DBQuorvel()->close();
    attempt();
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().first().kind, MessageBox::Error);
    QVERIFY2(MessageBox::lastText().startsWith(head), qPrintable(MessageBox::lastText()));
    // With a user already logged in, the dialog closes and that user stays, as panel 4 confirms.
    QVERIFY2(MessageBox::lastText().endsWith(QStringLiteral("\rO usuário JOÃO continua conectado.")), qPrintable(MessageBox::lastText()));
    QVERIFY(!login->isVisible());
    QVERIFY(!login->loginAccepted());
    QCOMPARE(main()->statusText(4), QStringLiteral("JOÃO"));
    QCOMPARE(refreshes, 0);

    // Nobody logged in yet: the dialog stays, and says what is left.
    main()->context().setCurrentUserName(QString());
    attempt();
    QCOMPARE(MessageBox::shown().size(), 1);
    QVERIFY2(MessageBox::lastText().startsWith(head), qPrintable(MessageBox::lastText()));
    QVERIFY(MessageBox::lastText().endsWith(QStringLiteral("\rTente de novo, ou clique em \"Cancela\" para encerrar o programa.")));
    QVERIFY(login->isVisible());
    QVERIFY(!login->loginAccepted());

    // Once the database answers again, the same dialog logs in.
    main()->context().DBQuorvel()->open();
    MessageBox::clearShown();
    // The fields still hold the last attempt, so a second click on the same dialog now succeeds.
    login->sBitBtn1Click();
    QVERIFY(MessageBox::shown().isEmpty());
    QVERIFY(login->loginAccepted());
    QCOMPARE(main()->statusText(4), QStringLiteral("JOÃO"));
}

void TstStartup::loginRefusesToClose()
{
    TFrmLogin *login = m_windows->FrmLogin;
    login->show();
    // close(), reject() and Escape are all refused; only "Cancela" hides the dialog.
    QVERIFY(!login->close());
    QVERIFY(login->isVisible());
    login->reject();
    QVERIFY(login->isVisible());
    QTest::keyClick(login, Qt::Key_Escape);
    QVERIFY(login->isVisible());
    login->findChild<QPushButton *>(QStringLiteral("sBitBtn2"))->click();
    QVERIFY(!login->isVisible());
}

void TstStartup::loginConfirmsWhenFocusReachesConfirma()
{
    writeConfig(m_coletasPath, m_erpPath);
    main()->FormShow();
    TFrmLogin *login = m_windows->FrmLogin;
    login->show();
    login->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(login));
    auto *user = login->findChild<QLineEdit *>(QStringLiteral("EdtUsuario"));
    auto *pass = login->findChild<QLineEdit *>(QStringLiteral("EdtSenha"));
    auto *confirma = login->findChild<QPushButton *>(QStringLiteral("sBitBtn1"));
    // With an empty name Enter only moves the focus.
    QTRY_VERIFY(user->hasFocus());
    QTest::keyClick(user, Qt::Key_Return);
    QTRY_VERIFY(pass->hasFocus());
    QTest::keyClick(pass, Qt::Key_Return);
    QTRY_VERIFY(confirma->hasFocus());
    // Gives a queued confirmation time to run; with empty fields, reaching "Confirma" must leave
    // the dialog open.
    QTest::qWait(20);
    QVERIFY(login->isVisible());
    // Both filled: reaching "Confirma" logs in.
    user->setText(QStringLiteral("joão"));
    pass->setText(QStringLiteral("senha1"));
    pass->setFocus();
    QTest::keyClick(pass, Qt::Key_Return);
    // Focus reaching "Confirma" with both fields filled confirms on its own, so the test waits
    // with QTRY.
    QTRY_VERIFY(login->loginAccepted());
    QTRY_VERIFY(!login->isVisible());
    QCOMPARE(main()->statusText(4), QStringLiteral("JOÃO"));
}

void TstStartup::loginDoubleConfirmChecksOnce()
{
    writeConfig(m_coletasPath, m_erpPath);
    main()->FormShow();
    TFrmLogin *login = m_windows->FrmLogin;
    login->show();
    login->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(login));
    int refreshes = 0;
    connect(main()->context().QCargas, &db::Query::opened, this, [&] { ++refreshes; });
    auto *pass = login->findChild<QLineEdit *>(QStringLiteral("EdtSenha"));
    login->findChild<QLineEdit *>(QStringLiteral("EdtUsuario"))->setText(QStringLiteral("joão"));
    pass->setText(QStringLiteral("senha1"));
    pass->setFocus();
    // Enter reaches "Confirma" (which confirms by itself) and a click follows at once.
    QTest::keyClick(pass, Qt::Key_Return);
    login->findChild<QPushButton *>(QStringLiteral("sBitBtn1"))->click();
    QTest::qWait(50);
    QVERIFY(login->loginAccepted());
    QCOMPARE(refreshes, 1);
}

void TstStartup::reconectarRerunsWithoutWritingConfig()
{
    // FormShow stores "S" as "Y"; the file is then written again with "S", so any write during
    // Reconectar would change its bytes.
    writeConfig(m_coletasPath, m_erpPath, {{QStringLiteral("Cargas"), QStringLiteral("S")}});
    main()->FormShow();
    QCOMPARE(m_loginShown, 1);
    QCOMPARE(ini::IniFile(m_ini).readString(QStringLiteral("Telas"), QStringLiteral("Cargas")), QStringLiteral("Y"));
    writeConfig(m_coletasPath, m_erpPath, {{QStringLiteral("Cargas"), QStringLiteral("S")}});
    QFile file(m_ini);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // Setting the flag first shows that Reconectar clears it.
    main()->context().setMapReady(AppContext::CollectionMap, true);

    main()->Reconectar();
    QCOMPARE(m_loginShown, 2); // the login in integration mode, as at start
    QVERIFY(workingControlsEnabled(true));
    QVERIFY(!main()->context().mapReady(AppContext::CollectionMap)); // until the map says so again
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Byte-for-byte equal: Reconectar read the file but did not rewrite it.
    QCOMPARE(file.readAll(), before);
}

// The start-up's resolution of limbo transactions is a background job on
// attachments of its own: while it is inside a long statement the wait
// dialog names it, and "Cancelar" lets the start-up go on without it.
void TstStartup::limboStepRunsInTheBackground()
{
    writeConfig(m_coletasPath, m_erpPath);
    // Shared with the helper and read after start-up to confirm the held job did reach its long
    // statement.
    auto inStatement = std::make_shared<std::atomic<bool>>(false);
    testui::holdJobsInLongStatement(inStatement, 1);
    // Clears the attach hook even if a check returns early, so later tests attach normally.
    auto noHook = qScopeGuard([] { db::JobControl::setAttachHook({}); });
    QString shown;
    // Records the dialog's label and presses "Cancelar" as soon as the wait dialog appears.
    testui::whenWaitDialogShows([&](QDialog *d) {
        shown = d->findChild<QLabel *>(QStringLiteral("LblAguarde"))->text();
        d->findChild<QPushButton *>(QStringLiteral("BtnCancelarAguarde"))->click();
    });
    main()->FormShow();
    QCOMPARE(shown, QStringLiteral("Verificando confirmações de carga interrompidas…"));
    QVERIFY(inStatement->load());
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(MessageBox::lastText()));
    QCOMPARE(m_loginShown, 1);
    QVERIFY(workingControlsEnabled(true));
    // Waits up to 20 seconds for the cancelled job to end, so it does not outlive the test's
    // databases.
    QTRY_COMPARE_WITH_TIMEOUT(db::Job::running(), 0, 20000);
}

void TstStartup::loginCancelaEndsProgram()
{
    writeConfig(m_coletasPath, m_erpPath);
    // An empty name makes the handler press "Cancela".
    m_loginUser.clear();
    main()->show();
    main()->FormShow();
    QCOMPARE(m_loginShown, 1);
    // Cancelling the first login ends the program: the window hides and no user is shown.
    QVERIFY(main()->programEnded());
    QVERIFY(!main()->isVisible());
    QCOMPARE(main()->statusText(4), QString());
}

void TstStartup::mudaUsuarioShowsLoginAgain()
{
    writeConfig(m_coletasPath, m_erpPath);
    main()->FormShow();
    QCOMPARE(main()->statusText(4), QStringLiteral("JOÃO"));
    // Typed already in upper case, the same user is accepted again through "Muda Usuário".
    m_loginUser = QStringLiteral("JOÃO");
    m_loginPassword = QStringLiteral("SENHA1");
    qobject_cast<QPushButton *>(find(QStringLiteral("sBitBtn3")))->click();
    QCOMPARE(m_loginShown, 2);
    QCOMPARE(main()->statusText(4), QStringLiteral("JOÃO"));
}

void TstStartup::enterMovesToNextControl()
{
    main()->show();
    QVERIFY(QTest::qWaitForWindowActive(main()));
    pages()->setCurrentIndex(1);
    auto *button = qobject_cast<QPushButton *>(find(QStringLiteral("sBitBtn10")));
    button->click();
    auto *quorvel = qobject_cast<QLineEdit *>(find(QStringLiteral("EdtBaseQuorvel")));
    auto *coletas = qobject_cast<QLineEdit *>(find(QStringLiteral("EdtBaseColetas")));
    QTRY_VERIFY(quorvel->hasFocus());
    QTest::keyClick(quorvel, Qt::Key_Return);
    QTRY_VERIFY(coletas->hasFocus());
    // Enter only moved the focus; a press on the default button would have turned "Gravar" back
    // into "Editar".
    QCOMPARE(button->text(), QStringLiteral("Gravar")); // Enter did not press anything
}

void TstStartup::windowsPanelsAndLoginDialog()
{
    // The windows, their captions and their order of creation.
    QCOMPARE(main()->windowTitle(), QStringLiteral("Ordalya"));
    QStringList dialogs;
    for (QObject *child : main()->children())
        if (auto *d = qobject_cast<QDialog *>(child))
            dialogs << d->objectName() + QLatin1Char('=') + d->windowTitle();
    // Direct QDialog children of the main window in creation order, each as objectName=caption.
    QCOMPARE(dialogs, (QStringList{QStringLiteral("FrmLibera=Liberação de Dispositivo"),
                                   QStringLiteral("FrmConfirmaCarga=Confirmação de Carga"), QStringLiteral("FrmLogin=Acesso ao Sistema"),
                                   QStringLiteral("FrmUsuarios=Cadastro de Usuário")}));

    // Status panels at creation: the classic widths, widened where the
    // screen's font needs more for the text ("Usuário:" at 53 pixels was cut).
    const QStringList texts{QString(), QStringLiteral("Empresa Usuária:"), QStringLiteral("Base de Dados:"), QStringLiteral("Usuário:"), QString()};
    // Minimum widths, one per panel; the text of panel 1 is not compared, since the loop skips i
    // == 0.
    const int widths[] = {275, 300, 300, 53, 100};
    for (int i = 0; i < 5; ++i) {
        auto *panel = main()->findChild<QLabel *>(QStringLiteral("StatusPanel%1").arg(i + 1));
        QVERIFY(panel);
        if (i != 0)
            QCOMPARE(panel->text(), texts.at(i));
        QVERIFY(panel->minimumWidth() >= widths[i]);
        // The label's own need: text, its indent inside the frame, the frame.
        QVERIFY2(panel->minimumWidth() >= panel->sizeHint().width(), qPrintable(panel->text()));
        // Panels 1 to 4 have a fixed width; only the last may grow.
        if (i < 4)
            QCOMPARE(panel->maximumWidth(), panel->minimumWidth());
    }

    // The login dialog: borderless, its size, drag bar, "#" for the password, tab order.
    TFrmLogin *login = m_windows->FrmLogin;
    QVERIFY(login->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(login->size(), QSize(293, 189));
    QWidget *bar = login->findChild<QWidget *>(QStringLiteral("sDragBar1"));
    QVERIFY(bar);
    QCOMPARE(bar->accessibleName(), QStringLiteral("[Ordalya] - Acesso ao Sistema"));
    auto *pass = login->findChild<QLineEdit *>(QStringLiteral("EdtSenha"));
    QCOMPARE(pass->echoMode(), QLineEdit::Password);
    // The style hint gives the masking character the style uses for this edit.
    QCOMPARE(QChar(pass->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, pass)), QLatin1Char('#'));
    QStringList chain;
    QWidget *w = login->findChild<QWidget *>(QStringLiteral("EdtUsuario"));
    // Walks the focus chain from the name field and skips widgets without TabFocus, collecting the
    // first four that Tab reaches.
    for (int i = 0; i < 4; ++i, w = w->nextInFocusChain()) {
        while (!(w->focusPolicy() & Qt::TabFocus))
            w = w->nextInFocusChain();
        chain << w->objectName();
    }
    QCOMPARE(chain, (QStringList{QStringLiteral("EdtUsuario"), QStringLiteral("EdtSenha"), QStringLiteral("sBitBtn1"), QStringLiteral("sBitBtn2")}));
    QCOMPARE(login->findChild<QPushButton *>(QStringLiteral("sBitBtn1"))->text(), QStringLiteral("Confirma"));
    QCOMPARE(login->findChild<QPushButton *>(QStringLiteral("sBitBtn2"))->text(), QStringLiteral("Cancela"));
}

void TstStartup::relatoriosToFrontSetsDistanceDates()
{
    // Built from the system date, not from review::hoje(), in the format the masked date edit
    // shows.
    const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    auto *start = main()->findChild<ui::DateEdit *>(QStringLiteral("sDateEdit2"));
    auto *end = main()->findChild<ui::DateEdit *>(QStringLiteral("sDateEdit3"));
    QVERIFY(start && end);
    // Empty at start and while another page is in front; only bringing page 3 forward fills the
    // dates.
    QCOMPARE(start->maskedText(), QStringLiteral("  /  /    "));
    pages()->setCurrentIndex(1);
    QCOMPARE(start->maskedText(), QStringLiteral("  /  /    "));
    pages()->setCurrentIndex(3);
    QCOMPARE(start->maskedText(), today);
    QCOMPARE(end->maskedText(), today);
    // A date set by hand is replaced by today the next time page 3 comes to the front.
    start->setDate(QDate(2020, 1, 1));
    pages()->setCurrentIndex(0);
    pages()->setCurrentIndex(3);
    QCOMPARE(start->maskedText(), today);
    // sDateEdit5 on the same page is not filled.
    QCOMPARE(main()->findChild<ui::DateEdit *>(QStringLiteral("sDateEdit5"))->maskedText(), QStringLiteral("  /  /    "));
}

QTEST_MAIN(TstStartup)
#include "tst_startup.moc"
