// What the users and devices dialogs refuse before anything is written: the
// database row stays as it was, the dialog stays open and names the box.

#include "admin/AdminLogic.h"
#include "platform/ui/UpperCaseEdit.h"
#include "admin/ULiberaDispositivo.h"
#include "admin/UUsuarios.h"
#include "common/TestDb.h"
#include "data/AppContext.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using ui::MessageBox;

namespace {

// Sends one key event per character, text only, so the box's own input handling runs on each one.
void keyText(QWidget *w, const QString &text)
{
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Puts text in a box as a user would: typed, or pasted ("paste:" prefix),
// which is how tabs, line breaks and emoji usually arrive.
void enter(QLineEdit *edit, const QString &text)
{
    // Focus comes first, so that paste lands in this box and the refusal tests can check where
    // focus ends up.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    // "paste:" has six characters, which mid(6) strips; the rest goes through the clipboard and
    // the box's own paste.
    if (text.startsWith(QLatin1String("paste:"))) {
        QApplication::clipboard()->setText(text.mid(6));
        edit->paste();
    } else {
        keyText(edit, text);
    }
}

// Takes a QString so that box names coming from test data, such as caixa, can be looked up.
template <typename T>
T *child(QWidget *w, const QString &name)
{
    T *c = w->findChild<T *>(name);
    if (!c)
        qFatal("no child %s", qPrintable(name));
    return c;
}

} // namespace

class TstAdminEntradas : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        m_path = testdb::createCollections(m_dir.path());
        m_check = testdb::openDatabase(m_path);
    }

    void init()
    {
        MessageBox::setTestMode(true);
        MessageBox::clearShown();
        testdb::exec(*m_check, QStringLiteral("DELETE FROM USUARIOS"));
        testdb::exec(*m_check, QStringLiteral("DELETE FROM DISPOSITIVOS"));
        // Each test starts from the known user ANA/A1 and device 111. A refusal must leave exactly
        // these values, which are the "ANA/A1" and "ANTES/1/2/10/N" baselines below.
        testdb::insertRow(*m_check, "USUARIOS",
                          {{"USU_NOME", "ANA"}, {"USU_SENHA", "A1"}, {"USU_ATIVO", 1}, {"USU_MASTER", 0}});
        testdb::insertRow(*m_check, "DISPOSITIVOS",
                          {{"DIS_ID", "111"}, {"DIS_LIBERADO", "N"}, {"DIS_ROTAS", "1"}, {"DIS_NOMEAMIGAVEL", "ANTES"},
                           {"DIS_NROTANQUES", 2}, {"DIS_VALIDAMEDIA", 0}, {"DIS_PERCENTUALDIFERENCA", 10},
                           {"DIS_IGNORAROTA", "N"}});
        m_ctx = std::make_unique<AppContext>();
        m_ctx->DBColetas()->setDatabaseName(m_path);
        m_ctx->DBColetas()->open();
    }

    // Only the context is recreated per test; the dialogs here are locals of each test.
    void cleanup() { m_ctx.reset(); }

    void novoUsuario_data();
    void novoUsuario();
    void usuarioAntigoComTabulacao();
    void dispositivo_data();
    void dispositivo();
    void maiusculasGuardamDesfazer();

private:
    // The rows as a text, read through a fresh attachment (what is committed).
    QString ler(const QString &sql)
    {
        // A new connection for each read, separate from the app's.
        auto d = testdb::openDatabase(m_path);
        db::Query q(d.get());
        q.setSql(sql);
        q.open();
        QStringList rows;
        while (!q.eof()) {
            QStringList cols;
            for (int i = 0; i < q.fieldCount(); ++i)
                cols << q.value(q.recNo() - 1, i).toString();
            rows << cols.join(QLatin1Char('/'));
            q.next();
        }
        q.close();
        return rows.join(QLatin1Char('|'));
    }
    QString usuarios() { return ler(QStringLiteral("SELECT USU_NOME, USU_SENHA FROM USUARIOS ORDER BY USU_NOME")); }
    QString linhaDispositivo()
    {
        return ler(QStringLiteral("SELECT DIS_NOMEAMIGAVEL, DIS_ROTAS, DIS_NROTANQUES, DIS_PERCENTUALDIFERENCA, "
                                  "DIS_LIBERADO FROM DISPOSITIVOS"));
    }

    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<AppContext> m_ctx;
    std::unique_ptr<db::Database> m_check;
};

void TstAdminEntradas::novoUsuario_data()
{
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QString>("senha");
    QTest::addColumn<QString>("mensagem"); // the start of the message; empty = saved
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("foco");
    QTest::addColumn<QString>("depois");   // the users table afterwards

    // A name that already exists is refused with an Information message built by
    // admin::usuarioJaExiste, and focus returns to the name box.
    QTest::newRow("existing name")
        << " ana " << "x" << admin::usuarioJaExiste(QStringLiteral("ANA")) << int(MessageBox::Information)
        << "EdtUsuario" << "ANA/A1";
    QTest::newRow("emoji in the name")
        << QStringLiteral("paste:JOÃO 😀") << "x" << QStringLiteral("\"Usuário\" contém o caractere \"😀\"")
        << int(MessageBox::Information) << "EdtUsuario" << "ANA/A1";
    QTest::newRow("character outside Windows-1252 in the password")
        << "MARIA" << QStringLiteral("paste:SENHA✓") << QStringLiteral("\"Senha\" contém o caractere \"✓\"")
        << int(MessageBox::Information) << "EdtSenha" << "ANA/A1";
    // Too long for its column: an Error message follows, with the sentence first and the server's
    // text after it.
    QTest::newRow("password longer than its column: a sentence, then the server's text")
        << "MARIA" << QString(35, QLatin1Char('s')) << QStringLiteral("Não foi possível gravar o usuário.\r")
        << int(MessageBox::Error) << "" << "ANA/A1";
    // The tab and the "\r\n" each become one space, giving "MARIA DA SILVA", and the trailing line
    // break of the password does not reach the stored "S1".
    QTest::newRow("pasted tab and line break become spaces")
        << "paste:MARIA\tDA\r\nSILVA" << "paste:S1\n" << "" << 0 << "" << "ANA/A1|MARIA DA SILVA/S1";
    // The box stops at 30 characters and upper-cases them, so 35 'b's are stored as 30 'B's and
    // "x" as "X".
    QTest::newRow("35 characters: the box takes the column's 30")
        << QString(35, QLatin1Char('b')) << "x" << "" << 0 << "" << "ANA/A1|" + QString(30, QLatin1Char('B')) + "/X";
}

void TstAdminEntradas::novoUsuario()
{
    QFETCH(QString, nome);
    QFETCH(QString, senha);
    QFETCH(QString, mensagem);
    QFETCH(int, kind);
    QFETCH(QString, foco);
    QFETCH(QString, depois);

    // The dialog is driven directly, without a panel; prepareNew sets it up for a new user.
    TFrmUsuarios dlg(*m_ctx);
    dlg.prepareNew();
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    enter(child<QLineEdit>(&dlg, "EdtUsuario"), nome);
    enter(child<QLineEdit>(&dlg, "EdtSenha"), senha);
    child<QPushButton>(&dlg, "sBitBtn1")->click();

    // The table is checked before the message, so a refusal also proves that nothing was written.
    QCOMPARE(usuarios(), depois);
    if (mensagem.isEmpty()) {
        QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("Usuário Cadastrado com sucesso.")});
        QVERIFY(!dlg.isVisible());
        return;
    }
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(int(MessageBox::shown().first().kind), kind);
    const QString shown = MessageBox::lastText();
    QVERIFY2(shown.startsWith(mensagem), qPrintable(shown));
    // For an Error, more than ten characters must follow the sentence, which shows the technical
    // text was appended.
    if (kind == MessageBox::Error) // the technical text follows the sentence
        QVERIFY2(shown.size() > mensagem.size() + 10, qPrintable(shown));
    QVERIFY(dlg.isVisible());
    if (!foco.isEmpty())
        QCOMPARE(QApplication::focusWidget()->objectName(), foco);
}

void TstAdminEntradas::usuarioAntigoComTabulacao()
{
    // A name stored with a tab before the boxes filtered them is the row's
    // key: the edit keeps it, so the update still finds the row.
    testdb::insertRow(*m_check, "USUARIOS",
                      {{"USU_NOME", "JOSE\tSILVA"}, {"USU_SENHA", "J1"}, {"USU_ATIVO", 1}, {"USU_MASTER", 0}});
    TFrmUsuarios dlg(*m_ctx);
    // The stored name with its tab is the row's key, so the dialog must keep it unchanged.
    dlg.prepareEdit(QStringLiteral("JOSE\tSILVA"), QStringLiteral("J1"), true, false);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(child<QLineEdit>(&dlg, "EdtUsuario")->text(), QStringLiteral("JOSE\tSILVA"));
    // The pasted "J2\t" is saved as "J2", while the tab inside the name stays.
    enter(child<QLineEdit>(&dlg, "EdtSenha"), QStringLiteral("paste:J2\t"));
    child<QPushButton>(&dlg, "sBitBtn1")->click();
    QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("Usuário atualizado com sucesso.")});
    QCOMPARE(usuarios(), QStringLiteral("ANA/A1|JOSE\tSILVA/J2"));
}

void TstAdminEntradas::dispositivo_data()
{
    QTest::addColumn<QString>("caixa");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("mensagem"); // part of the message; empty = saved
    QTest::addColumn<QString>("depois");   // name/routes/tanks/percentage/released

    const QString antes = QStringLiteral("ANTES/1/2/10/N");
    // Integers beyond the column's range are refused before writing. For 2^32 + 1 = 4294967297,
    // cutting it to 32 bits would leave 1, so the test expects a refusal rather than a wrapped
    // value.
    QTest::newRow("tanks beyond the integer column")
        << "sCurrencyEdit1" << "99999999999" << "\"Tanques\" está fora dos limites" << antes;
    QTest::newRow("tanks of three billion")
        << "sCurrencyEdit1" << "3000000000" << "\"Tanques\" está fora dos limites" << antes;
    QTest::newRow("percentage of 2^32 + 1")
        << "sCurrencyEdit2" << "4294967297" << "\"% Diferença da média nas coletas\" está fora dos limites" << antes;
    QTest::newRow("tanks with a decimal comma")
        << "sCurrencyEdit1" << "paste:2,5" << "\"Tanques\" não é válido" << antes;
    QTest::newRow("emoji in the friendly name")
        << "sEdit2" << QStringLiteral("paste:CAMINHÃO 🚚") << "\"Nome Amigável\" contém o caractere \"🚚\"" << antes;
    QTest::newRow("character outside Windows-1252 in the routes")
        << "sEdit3" << QStringLiteral("paste:1,2→3") << "\"Rotas\" contém o caractere \"→\"" << antes;
    // 2147483647, the top of a signed 32-bit integer, is accepted and stored as typed.
    QTest::newRow("the integer column's top is taken")
        << "sCurrencyEdit2" << "2147483647" << "" << "ANTES/1/2/2147483647/S";
    QTest::newRow("pasted line break in the name becomes a space")
        << "sEdit2" << "paste:CAMINHÃO\r\n01" << "" << "CAMINHÃO 01/1/2/10/S";
}

void TstAdminEntradas::dispositivo()
{
    QFETCH(QString, caixa);
    QFETCH(QString, texto);
    QFETCH(QString, mensagem);
    QFETCH(QString, depois);

    TFrmLibera dlg(*m_ctx);
    // The dialog is filled with the same values as the row created in init, so a save that changes
    // one box leaves all the others equal.
    admin::DispositivoValores v;
    v.id = QStringLiteral("111");
    v.nomeAmigavel = QStringLiteral("ANTES");
    v.rotas = QStringLiteral("1");
    v.tanques = 2;
    v.percentual = 10;
    dlg.fill(v);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Ticked so that a successful save shows "S", while a refusal keeps the stored "N".
    child<QCheckBox>(&dlg, "sCheckBox1")->setChecked(true);
    enter(child<QLineEdit>(&dlg, caixa), texto);
    child<QPushButton>(&dlg, "sBitBtn1")->click();

    QCOMPARE(linhaDispositivo(), depois);
    if (mensagem.isEmpty()) {
        QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("Dispositivo atualizado com sucesso")});
        return;
    }
    QCOMPARE(MessageBox::shown().size(), 1);
    QVERIFY2(MessageBox::lastText().contains(mensagem), qPrintable(MessageBox::lastText()));
    QVERIFY(dlg.isVisible());
    // After a refusal, focus goes back to the box that was refused.
    QCOMPARE(QApplication::focusWidget()->objectName(), caixa);
}

// Upper case as typed, without losing Ctrl+Z: typed letters are ordinary
// insertions; pasted or set text is turned whole.
void TstAdminEntradas::maiusculasGuardamDesfazer()
{
    QLineEdit edit;
    // Turns a plain QLineEdit into an upper-case box; no subclass is needed.
    ui::makeUpperCase(&edit);
    edit.show();
    edit.setFocus();
    keyText(&edit, QStringLiteral("joão"));
    QCOMPARE(edit.text(), QStringLiteral("JOÃO"));
    // Typed letters form an ordinary undoable insertion, so a single undo empties the box again.
    QVERIFY(edit.isUndoAvailable());
    edit.undo();
    QCOMPARE(edit.text(), QString());

    // Pasted text and text set from code are upper-cased as well.
    QApplication::clipboard()->setText(QStringLiteral("ze"));
    edit.paste();
    QCOMPARE(edit.text(), QStringLiteral("ZE"));
    edit.setText(QStringLiteral("maria"));
    QCOMPARE(edit.text(), QStringLiteral("MARIA"));
}

QTEST_MAIN(TstAdminEntradas)
#include "tst_admin_entradas.moc"
