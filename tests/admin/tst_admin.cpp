/*
 * Qt Test suite that drives the users panel, the devices panel and their two dialogs against a
 * temporary collections database, as a user would. Before each test, init empties both tables
 * through the test's own connection m_check, builds a fresh AppContext opened on the same file,
 * creates the two dialogs, and parents both panels to m_host. Modal dialogs never block:
 * ui::Modal::setHandler receives each dialog, fills it in, clicks its buttons and returns its
 * result in place of exec. MessageBox test mode records every message, and the tests compare those
 * texts and kinds. Rows are seeded and checked through m_check, never through the app's own
 * queries.
 */
#include "admin/AdminLogic.h"
#include "admin/AdminPanels.h"
#include "admin/ULiberaDispositivo.h"
#include "admin/UUsuarios.h"
#include "common/TestDb.h"
#include "data/AppContext.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Modal.h"
#include "platform/ui/NumberEdit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using ui::MessageBox;

namespace {

// Message expected for every refused tanks count; deviceTanksRefused expects exactly this one text
// for each of its rows.
const QString kTanques = QStringLiteral("Necessário informar número de tanques.");

// Key presses carrying each character (accented letters included).
void keyText(QWidget *w, const QString &text)
{
    // Each character is sent as a key event with Qt::Key_unknown, so the text carries the
    // character (accents included) and the widget's own key handling runs, unlike setting the text
    // directly.
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Types into an edit as a user would (replacing what it holds).
void typeInto(QLineEdit *edit, const QString &text)
{
    // Selecting all and then pressing Backspace clears the box by editing it; with an empty text
    // the box is simply left empty, which the "empty" tanks row relies on.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    keyText(edit, text);
}

// Looks a widget up by objectName. A missing name aborts the whole run through qFatal, so a
// renamed widget fails at once instead of crashing on a null pointer.
template <typename T>
T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// Display texts of one grid column. The model may load rows lazily, so every pending batch is
// fetched before counting; flag columns therefore come back as "Sim"/"Não" rather than stored
// values.
QStringList column(QTableView *grid, int col)
{
    while (grid->model()->canFetchMore({}))
        grid->model()->fetchMore({});
    QStringList out;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        out << grid->model()->index(r, col).data().toString();
    return out;
}

} // namespace

class TstAdmin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void flagText_data();
    void flagText();

    void usersListShowsCalculatedFlags();
    void newUser_data();
    void newUser();
    void insertTooLongPasswordShowsDatabaseError();
    void editUserKeepsNameAndWritesFlags();
    void editedUserGoneIsReportedNotSaved();
    void emptyUsersListDoubleClick();
    void desistirAndCloseBoxWriteNothingButRefresh();
    void refreshButtonsSayWhyTheyFailed();

    void deviceGridAndCopy();
    void deviceTanksRefused_data();
    void deviceTanksRefused();
    void deviceSaveWritesFlagsAndTextVerbatim();
    void deviceSaveTicksFlagsOn();
    void deviceGoneIsReportedNotSaved();
    void deviceDialogCloseRefreshesBothLists();
    void deviceEnterMovesFocusWithoutSaving();

private:
    int rowCount(const QString &table);
    // Reads through m_check, the test's separate connection, so assertions see the database file
    // rather than what the panels' queries hold.
    QVariant value(const QString &sql) { return testdb::scalar(*m_check, sql); }
    void addDevice(const QVariantMap &values);

    QTemporaryDir m_dir;
    QString m_path;
    // Recreated in init for each test; cleanup destroys it last, because the dialogs and panels
    // all take it by reference.
    std::unique_ptr<AppContext> m_ctx;
    std::unique_ptr<db::Database> m_check;
    std::unique_ptr<TFrmUsuarios> m_frmUsuarios;
    std::unique_ptr<TFrmLibera> m_frmLibera;
    // Parent of both panels, so resetting it deletes them; m_usuarios and m_dispositivos are plain
    // pointers owned by it.
    std::unique_ptr<QWidget> m_host;
    UsuariosPanel *m_usuarios = nullptr;
    DispositivosPanel *m_dispositivos = nullptr;
    // Count of onRefreshed calls since init; it is how the tests tell a successful device-list
    // refresh from a failed one.
    int m_refreshed = 0;
};

void TstAdmin::initTestCase()
{
    // Set once, before any widget exists, so that every edit and grid built later uses the
    // Brazilian Portuguese defaults.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // The database file is created once per run; init empties its tables, so tests share the file
    // and not its rows.
    m_path = testdb::createCollections(m_dir.path());
    m_check = testdb::openDatabase(m_path);
}

void TstAdmin::init()
{
    // Messages are recorded instead of shown. clearShown makes each test see only the messages it
    // caused.
    MessageBox::setTestMode(true);
    MessageBox::clearShown();
    // Emptied before the app connects, so the panels never see rows left over by an earlier test.
    testdb::exec(*m_check, QStringLiteral("DELETE FROM USUARIOS"));
    testdb::exec(*m_check, QStringLiteral("DELETE FROM DISPOSITIVOS"));
    m_ctx = std::make_unique<AppContext>();
    m_ctx->DBColetas()->setDatabaseName(m_path);
    m_ctx->DBColetas()->open();
    m_frmUsuarios = std::make_unique<TFrmUsuarios>(*m_ctx);
    m_frmLibera = std::make_unique<TFrmLibera>(*m_ctx);
    m_host = std::make_unique<QWidget>();
    // Each panel is given the dialog it opens; passing m_host as the parent ties the panels'
    // lifetime to it.
    m_dispositivos = new DispositivosPanel(*m_ctx, m_frmLibera.get(), m_host.get());
    m_usuarios = new UsuariosPanel(*m_ctx, m_frmUsuarios.get(), m_host.get());
    // As the main window wires them.
    m_refreshed = 0;
    // onRefreshed fires on a successful device refresh; refreshButtonsSayWhyTheyFailed expects it
    // to stay silent when the refresh fails.
    m_dispositivos->onRefreshed = [this] { ++m_refreshed; };
    // Closing the device dialog, in any way, refreshes both lists;
    // deviceDialogCloseRefreshesBothLists depends on this wiring.
    m_dispositivos->afterDialogClosed = [this] {
        m_dispositivos->BtnAtualizarComputadoresClick();
        m_usuarios->BtnAtualizarListaUsuariosClick();
    };
    m_host->resize(1000, 400);
}

void TstAdmin::cleanup()
{
    // The handler is cleared first, because it captures locals of the test that just ended. The
    // host goes before the dialogs, since the panels it owns were given pointers to them, and the
    // context goes after both.
    ui::Modal::setHandler({});
    m_host.reset();
    m_frmUsuarios.reset();
    m_frmLibera.reset();
    m_ctx.reset();
    MessageBox::setTestMode(false);
}

int TstAdmin::rowCount(const QString &table)
{
    // COUNT(*) read through m_check, e.g. 0 after a refused save and 1 after a new user.
    return value(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

void TstAdmin::addDevice(const QVariantMap &values)
{
    testdb::insertRow(*m_check, QStringLiteral("DISPOSITIVOS"), values);
}

// ---------------------------------------------------------------- users

void TstAdmin::flagText_data()
{
    // Only an integer 1 or the text "1" reads as "Sim"; 0, 2, -1 and null all read as "Não".
    QTest::addColumn<QVariant>("flag");
    QTest::addColumn<QString>("text");
    QTest::newRow("1") << QVariant(1) << "Sim";
    QTest::newRow("0") << QVariant(0) << "Não";
    QTest::newRow("2") << QVariant(2) << "Não";
    QTest::newRow("-1") << QVariant(-1) << "Não";
    QTest::newRow("null") << QVariant() << "Não";
    QTest::newRow("text 1") << QVariant(QStringLiteral("1")) << "Sim";
}

void TstAdmin::flagText()
{
    QFETCH(QVariant, flag);
    QFETCH(QString, text);
    QCOMPARE(admin::flagSimNao(flag), text);
}

// Rows are inserted as CARLA, ANA, BETO and expected back sorted by name. A null or 2 in USU_ATIVO
// shows "Não", and only USU_MASTER 1 shows "Sim".
void TstAdmin::usersListShowsCalculatedFlags()
{
    testdb::insertRow(*m_check, "USUARIOS", {{"USU_NOME", "CARLA"}, {"USU_SENHA", "C1"}, {"USU_ATIVO", QVariant()}, {"USU_MASTER", 1}});
    testdb::insertRow(*m_check, "USUARIOS", {{"USU_NOME", "ANA"}, {"USU_SENHA", "A1"}, {"USU_ATIVO", 1}, {"USU_MASTER", 0}});
    testdb::insertRow(*m_check, "USUARIOS", {{"USU_NOME", "BETO"}, {"USU_SENHA", "B1"}, {"USU_ATIVO", 2}, {"USU_MASTER", QVariant()}});
    m_usuarios->BtnAtualizarListaUsuariosClick();
    QTableView *grid = child<QTableView>(m_host.get(), "sDBGrid1");
    QCOMPARE(grid->model()->columnCount(), 4);
    QStringList titles;
    for (int c = 0; c < 4; ++c)
        titles << grid->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(titles, (QStringList{"Nome de Usuário", "Senha", "Ativo", "Master"}));
    QCOMPARE(column(grid, 0), (QStringList{"ANA", "BETO", "CARLA"}));
    QCOMPARE(column(grid, 1), (QStringList{"A1", "B1", "C1"}));
    QCOMPARE(column(grid, 2), (QStringList{"Sim", "Não", "Não"}));
    QCOMPARE(column(grid, 3), (QStringList{"Não", "Não", "Sim"}));
}

void TstAdmin::newUser_data()
{
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QString>("senha");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");     // the box focused after a refusal
    QTest::addColumn<QString>("storedNome"); // empty = nothing written
    QTest::addColumn<QString>("storedSenha");

    // Name and password are both trimmed and upper-cased, with accented letters kept: "  joão
    // conceição " is stored as "JOÃO CONCEIÇÃO".
    QTest::newRow("trimmed upper case with accents")
        << "  joão conceição " << " senha ção1 " << "Usuário Cadastrado com sucesso." << "" << "JOÃO CONCEIÇÃO" << "SENHA ÇÃO1";
    // A blank name is refused before the password is looked at, and focus goes back to the name
    // box.
    QTest::newRow("blank name") << "   " << "x" << "Usuário Inválido" << "EdtUsuario" << "" << "";
    QTest::newRow("blank password after the name passed") << "maria" << "    " << "Senha Inválida" << "EdtSenha" << "" << "";
    QTest::newRow("both blank: the name first") << "" << "" << "Usuário Inválido" << "EdtUsuario" << "" << "";
}

void TstAdmin::newUser()
{
    QFETCH(QString, nome);
    QFETCH(QString, senha);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QFETCH(QString, storedNome);
    QFETCH(QString, storedSenha);

    // Opens the list first, so that after a save the grid can be checked for the new row.
    m_usuarios->BtnAtualizarListaUsuariosClick();
    // Leftovers of an earlier use must not show.
    m_frmUsuarios->prepareEdit(QStringLiteral("VELHO"), QStringLiteral("V"), false, true);

    bool stillOpen = false;
    QString focused;
    // The handler runs in place of exec. QCOMPARE and QVERIFY return from the enclosing function
    // on failure, so they sit in immediately called void lambdas, while the handler itself returns
    // the dialog's int result.
    ui::Modal::setHandler([&](QDialog *d) {
        auto *usuario = child<QLineEdit>(d, "EdtUsuario");
        auto *senhaEdit = child<QLineEdit>(d, "EdtSenha");
        // Defaults of a new user.
        [&] {
            QVERIFY(!usuario->isReadOnly());
            QCOMPARE(usuario->text(), QString());
            QCOMPARE(senhaEdit->text(), QString());
            QVERIFY(child<QCheckBox>(d, "ch_Ativo")->isChecked());
            QVERIFY(!child<QCheckBox>(d, "ch_master")->isChecked());
            QCOMPARE(d->focusWidget(), usuario);
        }();
        keyText(usuario, nome);
        keyText(senhaEdit, senha);
        // Upper case is applied while typing, not only when the record is saved.
        [&] { QCOMPARE(usuario->text(), nome.toUpper()); }(); // upper case as typed
        child<QPushButton>(d, "sBitBtn1")->click();
        // A refused save leaves the dialog open, and an accepted one hides it, so visibility right
        // after the click tells the two apart.
        stillOpen = d->isVisible();
        focused = d->focusWidget() ? d->focusWidget()->objectName() : QString();
        // Closes a refused dialog through its second button, so that the handler returns and the
        // panel continues.
        if (stillOpen)
            child<QPushButton>(d, "sBitBtn2")->click();
        return d->result();
    });
    // The fourth button of the users panel opens the dialog empty, as for a new user.
    child<QPushButton>(m_host.get(), "sBitBtn4")->click();

    // Exactly one message is expected: the success text, or the single refusal.
    QCOMPARE(MessageBox::shownTexts(), QStringList{message});
    // An empty expected name marks a refused row: the dialog stays open, focus is on the named
    // box, and nothing is written.
    if (storedNome.isEmpty()) {
        QVERIFY(stillOpen);
        QCOMPARE(focused, focus);
        QCOMPARE(rowCount("USUARIOS"), 0);
        return;
    }
    QVERIFY(!stillOpen);
    QCOMPARE(rowCount("USUARIOS"), 1);
    QCOMPARE(value("SELECT USU_NOME FROM USUARIOS").toString(), storedNome);
    QCOMPARE(value("SELECT USU_SENHA FROM USUARIOS").toString(), storedSenha);
    QCOMPARE(value("SELECT USU_ATIVO FROM USUARIOS").toInt(), 1);
    QCOMPARE(value("SELECT USU_MASTER FROM USUARIOS").toInt(), 0);
    // The list was refreshed after the dialog closed.
    QCOMPARE(column(child<QTableView>(m_host.get(), "sDBGrid1"), 0), QStringList{storedNome});
}

void TstAdmin::insertTooLongPasswordShowsDatabaseError()
{
    // The name box stops at its column's 30 characters; the password has no
    // limit of its own, and the database refuses 31.
    bool stillOpen = false;
    ui::Modal::setHandler([&](QDialog *d) {
        keyText(child<QLineEdit>(d, "EdtUsuario"), QStringLiteral("a"));
        // Thirty-one characters, one more than the database takes. The dialog sends them and the
        // database's refusal comes back as an error message.
        keyText(child<QLineEdit>(d, "EdtSenha"), QString(31, QLatin1Char('s')));
        child<QPushButton>(d, "sBitBtn1")->click();
        stillOpen = d->isVisible();
        // The refused dialog stays open, so it is rejected here to end the modal run.
        d->reject();
        return d->result();
    });
    m_usuarios->sBitBtn4Click();
    QVERIFY(stillOpen);
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().first().kind, MessageBox::Error);
    // The sentence comes first, then "\r", then the database's own text.
    QVERIFY(MessageBox::lastText().startsWith(QStringLiteral("Não foi possível gravar o usuário.\r")));
    QCOMPARE(rowCount("USUARIOS"), 0);
}

// MARIA is row 1 because the list is sorted by name. Her USU_ATIVO of 5 shows as unticked, so
// saving writes 0: the flags are written from the boxes, not kept from the row.
void TstAdmin::editUserKeepsNameAndWritesFlags()
{
    testdb::insertRow(*m_check, "USUARIOS", {{"USU_NOME", "ANA"}, {"USU_SENHA", "A1"}, {"USU_ATIVO", 1}, {"USU_MASTER", 0}});
    testdb::insertRow(*m_check, "USUARIOS", {{"USU_NOME", "MARIA"}, {"USU_SENHA", "M1"}, {"USU_ATIVO", 5}, {"USU_MASTER", 1}});
    m_usuarios->BtnAtualizarListaUsuariosClick();
    QTableView *grid = child<QTableView>(m_host.get(), "sDBGrid1");
    QCOMPARE(column(grid, 2), (QStringList{"Sim", "Não"}));
    // The current row decides which user the edit dialog opens with; the double-click below falls
    // on the same cell.
    grid->setCurrentIndex(grid->model()->index(1, 0));

    ui::Modal::setHandler([&](QDialog *d) {
        auto *usuario = child<QLineEdit>(d, "EdtUsuario");
        auto *senha = child<QLineEdit>(d, "EdtSenha");
        [&] {
            QCOMPARE(usuario->text(), QStringLiteral("MARIA"));
            QVERIFY(usuario->isReadOnly());
            QCOMPARE(senha->text(), QStringLiteral("M1"));
            QVERIFY(!child<QCheckBox>(d, "ch_Ativo")->isChecked()); // 5 is not 1
            QVERIFY(child<QCheckBox>(d, "ch_master")->isChecked());
            QCOMPARE(d->focusWidget(), senha);
        }();
        // " nova " is stored as "NOVA", trimmed and upper-cased as for a new user.
        typeInto(senha, QStringLiteral(" nova "));
        child<QPushButton>(d, "sBitBtn1")->click();
        return d->result();
    });
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 0)).center());

    QCOMPARE(MessageBox::shownTexts(), QStringList{"Usuário atualizado com sucesso."});
    QCOMPARE(rowCount("USUARIOS"), 2);
    QCOMPARE(value("SELECT USU_SENHA FROM USUARIOS WHERE USU_NOME = 'MARIA'").toString(), QStringLiteral("NOVA"));
    QCOMPARE(value("SELECT USU_ATIVO FROM USUARIOS WHERE USU_NOME = 'MARIA'").toInt(), 0);
    QCOMPARE(value("SELECT USU_MASTER FROM USUARIOS WHERE USU_NOME = 'MARIA'").toInt(), 1);
    // Only the edited user's row changes; ANA's password is untouched.
    QCOMPARE(value("SELECT USU_SENHA FROM USUARIOS WHERE USU_NOME = 'ANA'").toString(), QStringLiteral("A1"));
    QCOMPARE(column(grid, 1), (QStringList{"A1", "NOVA"}));
}

// The row is deleted while the dialog is open, so the update matches nothing. One message reports
// the missing user, and nothing is inserted in its place.
void TstAdmin::editedUserGoneIsReportedNotSaved()
{
    testdb::insertRow(*m_check, "USUARIOS", {{"USU_NOME", "ANA"}, {"USU_SENHA", "A1"}, {"USU_ATIVO", 1}, {"USU_MASTER", 0}});
    m_usuarios->BtnAtualizarListaUsuariosClick();
    QTableView *grid = child<QTableView>(m_host.get(), "sDBGrid1");
    grid->setCurrentIndex(grid->model()->index(0, 0));
    ui::Modal::setHandler([&](QDialog *d) {
        // Another workstation deletes the user while the dialog is open.
        testdb::exec(*m_check, QStringLiteral("DELETE FROM USUARIOS"));
        typeInto(child<QLineEdit>(d, "EdtSenha"), QStringLiteral("nova"));
        child<QPushButton>(d, "sBitBtn1")->click();
        return d->result();
    });
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
    QCOMPARE(MessageBox::shown().size(), 1);
    QVERIFY(MessageBox::lastText().startsWith(QStringLiteral("Usuário não encontrado")));
    QCOMPARE(rowCount("USUARIOS"), 0);
}

// Double-clicking an empty list still opens the dialog in edit mode: the name box is read-only and
// empty, so saving is refused as an invalid user.
void TstAdmin::emptyUsersListDoubleClick()
{
    m_usuarios->BtnAtualizarListaUsuariosClick();
    QTableView *grid = child<QTableView>(m_host.get(), "sDBGrid1");
    bool readOnly = false;
    QString name = QStringLiteral("?");
    ui::Modal::setHandler([&](QDialog *d) {
        readOnly = child<QLineEdit>(d, "EdtUsuario")->isReadOnly();
        name = child<QLineEdit>(d, "EdtUsuario")->text();
        keyText(child<QLineEdit>(d, "EdtSenha"), QStringLiteral("x"));
        child<QPushButton>(d, "sBitBtn1")->click();
        // The refused dialog stays open, so it is rejected to return.
        d->reject();
        return d->result();
    });
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QVERIFY(readOnly);
    QCOMPARE(name, QString());
    QCOMPARE(MessageBox::shownTexts(), QStringList{"Usuário Inválido"});
    QCOMPARE(rowCount("USUARIOS"), 0);
}

// A row added through m_check after the list was opened must show up once the dialog closes, even
// though nothing was saved and no message appeared.
void TstAdmin::desistirAndCloseBoxWriteNothingButRefresh()
{
    m_usuarios->BtnAtualizarListaUsuariosClick();
    QTableView *grid = child<QTableView>(m_host.get(), "sDBGrid1");
    QCOMPARE(grid->model()->rowCount(), 0);
    // Another workstation adds a user while this list is open.
    testdb::insertRow(*m_check, "USUARIOS", {{"USU_NOME", "OUTRO"}, {"USU_SENHA", "O"}, {"USU_ATIVO", 1}, {"USU_MASTER", 0}});

    // One round cancels through the second button and the other through the window's close box;
    // both must write nothing and both must refresh.
    for (bool closeBox : {false, true}) {
        ui::Modal::setHandler([&](QDialog *d) {
            keyText(child<QLineEdit>(d, "EdtUsuario"), QStringLiteral("novo"));
            keyText(child<QLineEdit>(d, "EdtSenha"), QStringLiteral("s"));
            if (closeBox)
                d->close();
            else
                child<QPushButton>(d, "sBitBtn2")->click();
            return d->result();
        });
        m_usuarios->sBitBtn4Click();
        QCOMPARE(rowCount("USUARIOS"), 1);
        QCOMPARE(column(grid, 0), QStringList{"OUTRO"});
    }
    QVERIFY(MessageBox::shown().isEmpty());
}

// The refreshes that the start-up and the dialogs run swallow their errors;
// the buttons say why they failed.
void TstAdmin::refreshButtonsSayWhyTheyFailed()
{
    addDevice({{"DIS_ID", "111"}, {"DIS_LIBERADO", "S"}, {"DIS_NROTANQUES", 1}});
    m_dispositivos->BtnAtualizarComputadoresClick();
    QCOMPARE(m_refreshed, 1);
    // With the app's connection closed, the refresh slots called directly stay silent. Only clicks
    // on the two buttons show an error carrying the reason.
    m_ctx->DBColetas()->close();
    m_dispositivos->BtnAtualizarComputadoresClick();
    m_usuarios->BtnAtualizarListaUsuariosClick();
    QVERIFY(MessageBox::shown().isEmpty());
    child<QPushButton>(m_host.get(), "BtnAtualizarComputadores")->click();
    child<QPushButton>(m_host.get(), "BtnAtualizarListaUsuarios")->click();
    QCOMPARE(MessageBox::shownTexts(),
             (QStringList{QStringLiteral("Não foi possível atualizar a lista de dispositivos.\rBanco de dados não conectado"),
                          QStringLiteral("Não foi possível atualizar a lista de usuários.\rBanco de dados não conectado")}));
    QCOMPARE(MessageBox::shown().first().kind, MessageBox::Error);
    QCOMPARE(m_refreshed, 1); // the period is not reset when the reopening failed
    MessageBox::clearShown();
    // After reopening, both buttons succeed silently, the counter reaches 2, and the device grid
    // again holds the one row.
    m_ctx->DBColetas()->open();
    child<QPushButton>(m_host.get(), "BtnAtualizarComputadores")->click();
    child<QPushButton>(m_host.get(), "BtnAtualizarListaUsuarios")->click();
    QVERIFY(MessageBox::shown().isEmpty());
    QCOMPARE(m_refreshed, 2);
    QCOMPARE(child<QTableView>(m_host.get(), "GridComputadorLiberados")->model()->rowCount(), 1);
}

// ---------------------------------------------------------------- devices

void TstAdmin::deviceGridAndCopy()
{
    addDevice({{"DIS_ID", "222"}, {"DIS_DATAHORACONEXAO", QDateTime(QDate(2024, 5, 2), QTime(8, 0))}, {"DIS_LIBERADO", "N"}});
    // Device 111 connected before 222, so despite being inserted second it is the first row.
    addDevice({{"DIS_ID", "111"}, {"DIS_DATAHORACONEXAO", QDateTime(QDate(2024, 5, 1), QTime(8, 0))}, {"DIS_LIBERADO", "S"},
               {"DIS_ROTAS", "1,3"}, {"DIS_NOMEAMIGAVEL", "CAMINHAO 1"}, {"DIS_NROTANQUES", 3}, {"DIS_VALIDAMEDIA", 1},
               {"DIS_PERCENTUALDIFERENCA", 15}, {"DIS_IGNORAROTA", "S"}});
    m_dispositivos->BtnAtualizarComputadoresClick();
    QTableView *grid = child<QTableView>(m_host.get(), "GridComputadorLiberados");
    QStringList titles;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        titles << grid->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(titles, (QStringList{"Imei do Dispositivo", "Data/Hora Ultima Conexão", "Liberado?", "Rotas", "Identificação do Dispositivo"}));
    QCOMPARE(column(grid, 0), (QStringList{"111", "222"})); // oldest connection first
    // After a refresh the first row is current, and that is the device the first double-click
    // opens.
    QCOMPARE(grid->currentIndex().row(), 0);

    // The first row, all set; then the second, all null.
    QList<QStringList> seen;
    ui::Modal::setHandler([&](QDialog *d) {
        // Collects the dialog's fields as text in a fixed order: id, friendly name, routes,
        // released, tanks, average check, percentage, ignore route.
        seen << QStringList{child<QLineEdit>(d, "sEdit1")->text(), child<QLineEdit>(d, "sEdit2")->text(),
                            child<QLineEdit>(d, "sEdit3")->text(),
                            child<QCheckBox>(d, "sCheckBox1")->isChecked() ? "S" : "N",
                            child<QLineEdit>(d, "sCurrencyEdit1")->text(),
                            child<QCheckBox>(d, "sCheckBox2")->isChecked() ? "1" : "0",
                            child<QLineEdit>(d, "sCurrencyEdit2")->text(),
                            child<QCheckBox>(d, "sCheckBox3")->isChecked() ? "S" : "N"};
        [&] { QVERIFY(child<QLineEdit>(d, "sEdit1")->isReadOnly()); }();
        // Cancels. The close still runs afterDialogClosed, which reopens both lists.
        child<QPushButton>(d, "sBitBtn2")->click();
        return d->result();
    });
    m_dispositivos->GridComputadorLiberadosDblClick();
    // column fetches every row, so a size of 2 shows that the reopened list kept both devices.
    QCOMPARE(column(grid, 0).size(), 2); // the list was reopened; the view reads all rows
    grid->setCurrentIndex(grid->model()->index(1, 0));
    m_dispositivos->GridComputadorLiberadosDblClick();
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0], (QStringList{"111", "CAMINHAO 1", "1,3", "S", "3", "1", "15", "S"}));
    // Null columns show as empty text, as 0 in the number boxes, and as unticked boxes.
    QCOMPARE(seen[1], (QStringList{"222", "", "", "N", "0", "0", "0", "N"}));
    QVERIFY(MessageBox::shown().isEmpty());
}

void TstAdmin::deviceTanksRefused_data()
{
    QTest::addColumn<QString>("tanques"); // what is typed; "-" = leave the null column's 0
    QTest::newRow("zero") << "0";
    QTest::newRow("negative") << "-2";
    QTest::newRow("empty") << "";
    // The null tanks column is shown as 0 and is refused just as a typed zero is.
    QTest::newRow("null column saved unchanged") << "-";
}

void TstAdmin::deviceTanksRefused()
{
    QFETCH(QString, tanques);
    // DIS_NROTANQUES is left null here.
    addDevice({{"DIS_ID", "111"}, {"DIS_LIBERADO", "N"}, {"DIS_NOMEAMIGAVEL", "ANTES"}});
    m_dispositivos->BtnAtualizarComputadoresClick();
    bool stillOpen = false;
    ui::Modal::setHandler([&](QDialog *d) {
        typeInto(child<QLineEdit>(d, "sEdit2"), QStringLiteral("depois"));
        // The name is changed and the device ticked as released, so the checks below prove that a
        // refusal writes none of the other fields either.
        child<QCheckBox>(d, "sCheckBox1")->setChecked(true);
        if (tanques != QLatin1String("-"))
            typeInto(child<QLineEdit>(d, "sCurrencyEdit1"), tanques);
        child<QPushButton>(d, "sBitBtn1")->click();
        stillOpen = d->isVisible();
        d->reject();
        return d->result();
    });
    m_dispositivos->GridComputadorLiberadosDblClick();
    QVERIFY(stillOpen);
    QCOMPARE(MessageBox::shownTexts(), QStringList{kTanques});
    QCOMPARE(value("SELECT DIS_NOMEAMIGAVEL FROM DISPOSITIVOS").toString(), QStringLiteral("ANTES"));
    QCOMPARE(value("SELECT DIS_LIBERADO FROM DISPOSITIVOS").toString(), QStringLiteral("N"));
    QVERIFY(value("SELECT DIS_NROTANQUES FROM DISPOSITIVOS").isNull());
}

// Quotes, semicolons and SQL words are stored as plain data. The name is upper-cased, the routes
// are kept exactly as typed with their spaces, and device 222 is left as it was.
void TstAdmin::deviceSaveWritesFlagsAndTextVerbatim()
{
    addDevice({{"DIS_ID", "111"}, {"DIS_LIBERADO", "S"}, {"DIS_ROTAS", "1"}, {"DIS_NOMEAMIGAVEL", "A"}, {"DIS_NROTANQUES", 2},
               {"DIS_VALIDAMEDIA", 1}, {"DIS_PERCENTUALDIFERENCA", 10}, {"DIS_IGNORAROTA", "S"}});
    addDevice({{"DIS_ID", "222"}, {"DIS_LIBERADO", "S"}, {"DIS_NOMEAMIGAVEL", "OUTRO"}, {"DIS_NROTANQUES", 1}});
    m_dispositivos->BtnAtualizarComputadoresClick();
    const QString nome = QStringLiteral("caminhão d'água'; DELETE FROM DISPOSITIVOS --");
    const QString rotas = QStringLiteral(" 1, 3,5 ' OR '1'='1");
    ui::Modal::setHandler([&](QDialog *d) {
        typeInto(child<QLineEdit>(d, "sEdit2"), nome);
        typeInto(child<QLineEdit>(d, "sEdit3"), rotas);
        child<QCheckBox>(d, "sCheckBox1")->setChecked(false);
        child<QCheckBox>(d, "sCheckBox2")->setChecked(false);
        child<QCheckBox>(d, "sCheckBox3")->setChecked(false);
        // A negative percentage is accepted and saved as -5.
        typeInto(child<QLineEdit>(d, "sCurrencyEdit2"), QStringLiteral("-5")); // not validated
        child<QPushButton>(d, "sBitBtn1")->click();
        return d->result();
    });
    m_dispositivos->GridComputadorLiberadosDblClick();
    QCOMPARE(MessageBox::shownTexts(), QStringList{"Dispositivo atualizado com sucesso"});
    QCOMPARE(rowCount("DISPOSITIVOS"), 2);
    const QString w = QStringLiteral(" FROM DISPOSITIVOS WHERE DIS_ID = '111'");
    QCOMPARE(value("SELECT DIS_NOMEAMIGAVEL" + w).toString(), nome.toUpper());
    QCOMPARE(value("SELECT DIS_ROTAS" + w).toString(), rotas);
    QCOMPARE(value("SELECT DIS_LIBERADO" + w).toString(), QStringLiteral("N"));
    QCOMPARE(value("SELECT DIS_VALIDAMEDIA" + w).toInt(), 0);
    QCOMPARE(value("SELECT DIS_IGNORAROTA" + w).toString(), QStringLiteral("N"));
    // The tanks box was not touched, so the stored 2 is kept.
    QCOMPARE(value("SELECT DIS_NROTANQUES" + w).toInt(), 2);
    QCOMPARE(value("SELECT DIS_PERCENTUALDIFERENCA" + w).toInt(), -5);
    QCOMPARE(value("SELECT DIS_NOMEAMIGAVEL FROM DISPOSITIVOS WHERE DIS_ID = '222'").toString(), QStringLiteral("OUTRO"));
    QCOMPARE(value("SELECT DIS_LIBERADO FROM DISPOSITIVOS WHERE DIS_ID = '222'").toString(), QStringLiteral("S"));
}

// Flags are recognised only by exact values: 2 is not 1 and "s" is not "S", so both show unticked;
// ticking them saves 1 and "S".
void TstAdmin::deviceSaveTicksFlagsOn()
{
    addDevice({{"DIS_ID", "111"}, {"DIS_LIBERADO", "N"}, {"DIS_NROTANQUES", 1}, {"DIS_VALIDAMEDIA", 2},
               {"DIS_PERCENTUALDIFERENCA", 7}, {"DIS_IGNORAROTA", "s"}});
    m_dispositivos->BtnAtualizarComputadoresClick();
    bool validaShown = true, ignoraShown = true;
    ui::Modal::setHandler([&](QDialog *d) {
        validaShown = child<QCheckBox>(d, "sCheckBox2")->isChecked(); // 2 is not 1
        ignoraShown = child<QCheckBox>(d, "sCheckBox3")->isChecked(); // "s" is not "S"
        for (const char *n : {"sCheckBox1", "sCheckBox2", "sCheckBox3"})
            child<QCheckBox>(d, n)->setChecked(true);
        typeInto(child<QLineEdit>(d, "sCurrencyEdit1"), QStringLiteral("4"));
        typeInto(child<QLineEdit>(d, "sCurrencyEdit2"), QStringLiteral("0"));
        child<QPushButton>(d, "sBitBtn1")->click();
        return d->result();
    });
    m_dispositivos->GridComputadorLiberadosDblClick();
    QVERIFY(!validaShown);
    QVERIFY(!ignoraShown);
    QCOMPARE(MessageBox::shownTexts(), QStringList{"Dispositivo atualizado com sucesso"});
    QCOMPARE(value("SELECT DIS_LIBERADO FROM DISPOSITIVOS").toString(), QStringLiteral("S"));
    QCOMPARE(value("SELECT DIS_VALIDAMEDIA FROM DISPOSITIVOS").toInt(), 1);
    QCOMPARE(value("SELECT DIS_IGNORAROTA FROM DISPOSITIVOS").toString(), QStringLiteral("S"));
    QCOMPARE(value("SELECT DIS_NROTANQUES FROM DISPOSITIVOS").toInt(), 4);
    QCOMPARE(value("SELECT DIS_PERCENTUALDIFERENCA FROM DISPOSITIVOS").toInt(), 0);
}

// The device row is removed while the dialog is open. Saving reports the missing device with a
// single message, and writes nothing back.
void TstAdmin::deviceGoneIsReportedNotSaved()
{
    addDevice({{"DIS_ID", "111"}, {"DIS_LIBERADO", "S"}, {"DIS_NROTANQUES", 1}});
    m_dispositivos->BtnAtualizarComputadoresClick();
    ui::Modal::setHandler([&](QDialog *d) {
        // The server removes the device while the dialog is open.
        testdb::exec(*m_check, QStringLiteral("DELETE FROM DISPOSITIVOS"));
        child<QPushButton>(d, "sBitBtn1")->click();
        return d->result();
    });
    m_dispositivos->GridComputadorLiberadosDblClick();
    QCOMPARE(MessageBox::shown().size(), 1);
    QVERIFY(MessageBox::lastText().startsWith(QStringLiteral("Dispositivo não encontrado")));
    QVERIFY(!MessageBox::shownTexts().contains(QStringLiteral("Dispositivo atualizado com sucesso")));
    QCOMPARE(rowCount("DISPOSITIVOS"), 0);
}

// Each round adds one device and one user through m_check and then closes the dialog in a
// different way. Whichever way it is closed, both grids must show the new rows (devices 1 + round,
// users round) and onRefreshed must fire once.
void TstAdmin::deviceDialogCloseRefreshesBothLists()
{
    addDevice({{"DIS_ID", "111"}, {"DIS_LIBERADO", "S"}, {"DIS_NROTANQUES", 1}});
    m_dispositivos->BtnAtualizarComputadoresClick();
    m_usuarios->BtnAtualizarListaUsuariosClick();
    QTableView *devices = child<QTableView>(m_host.get(), "GridComputadorLiberados");
    QTableView *users = child<QTableView>(m_host.get(), "sDBGrid1");

    int round = 0;
    for (const char *how : {"Desistir", "close box", "Salvar"}) {
        ++round;
        // Rows written elsewhere while the lists are open.
        addDevice({{"DIS_ID", QStringLiteral("N%1").arg(round)}, {"DIS_LIBERADO", "N"}});
        testdb::insertRow(*m_check, "USUARIOS", {{"USU_NOME", QStringLiteral("U%1").arg(round)}});
        devices->setCurrentIndex(devices->model()->index(0, 0));
        const int before = m_refreshed;
        ui::Modal::setHandler([&](QDialog *d) {
            // how points to a string literal, so it is compared as text rather than by pointer.
            if (QLatin1String(how) == QLatin1String("Salvar"))
                child<QPushButton>(d, "sBitBtn1")->click();
            else if (QLatin1String(how) == QLatin1String("Desistir"))
                child<QPushButton>(d, "sBitBtn2")->click();
            else
                d->close();
            return d->result();
        });
        m_dispositivos->GridComputadorLiberadosDblClick();
        QCOMPARE(column(devices, 0).size(), 1 + round);
        QCOMPARE(column(users, 0).size(), round);
        QCOMPARE(m_refreshed, before + 1);
    }
    // Only the save round shows a message.
    QCOMPARE(MessageBox::shownTexts(), QStringList{"Dispositivo atualizado com sucesso"});
}

// Enter in the name box must move focus to the routes box instead of saving, and no message may
// appear.
void TstAdmin::deviceEnterMovesFocusWithoutSaving()
{
    addDevice({{"DIS_ID", "111"}, {"DIS_LIBERADO", "S"}, {"DIS_NROTANQUES", 1}});
    m_dispositivos->BtnAtualizarComputadoresClick();
    bool moved = false;
    ui::Modal::setHandler([&](QDialog *d) {
        // Focus only takes effect in an active window. If activation fails, the handler returns 0
        // with moved still false, so the test fails rather than hangs.
        d->activateWindow();
        if (!QTest::qWaitForWindowActive(d))
            return 0;
        auto *nome = child<QLineEdit>(d, "sEdit2");
        [&] {
            // Waits up to 10 seconds, because focus changes arrive through the event loop.
            QTRY_VERIFY_WITH_TIMEOUT(nome->hasFocus(), 10000);
            QTest::keyClick(nome, Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(child<QLineEdit>(d, "sEdit3")->hasFocus(), 10000);
            moved = true;
            QTest::keyClick(child<QLineEdit>(d, "sEdit3"), Qt::Key_Return);
        }();
        d->reject();
        return d->result();
    });
    m_dispositivos->GridComputadorLiberadosDblClick();
    QVERIFY(moved);
    QVERIFY(MessageBox::shown().isEmpty());
}

// Builds the application object and runs every private slot of TstAdmin in order; the moc include
// is needed because the class is declared in this source file.
QTEST_MAIN(TstAdmin)
#include "tst_admin.moc"
