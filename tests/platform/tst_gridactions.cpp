// The grid context menu over a real list: "Copiar" and "Exportar para
// planilha…" (every row, Brazilian CSV, nothing left behind when cancelled).
#include "DbFixture.h"

#include "platform/db/CsvExport.h"
#include "platform/db/DataSetModel.h"
#include "platform/ui/GridActions.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UserSettings.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QProgressDialog>
#include <QTableView>
#include <QtTest>

using ui::GridActions;

namespace {
constexpr int Rows = 3000;

// Splits one CSV text into records of fields (";" separated, quotes doubled).
QList<QStringList> parseCsv(const QString &text)
{
    QList<QStringList> out;
    QStringList rec;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(';')) {
            rec << field;
            field.clear();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            rec << field;
            out << rec;
            rec.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    if (!field.isEmpty() || !rec.isEmpty())
        out << (rec << field);
    return out;
}
} // namespace

class TstGridActions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void valueText_data();
    void valueText();
    void exportWritesEveryRowReadBack();
    void exportFollowsTheGridsColumnOrder();
    void cancelledExportLeavesNoFile();
    void exportAsksForTheFile();
    void copyPutsSelectedCellsOnClipboard();
    void contextMenuShowsOwnActionsFirst();

private:
    QString readFile(const QString &path);

    std::unique_ptr<DbFixture> m_db;
    QTemporaryDir m_out;
    db::Query *m_query = nullptr;
    db::DataSetModel *m_model = nullptr;
    std::unique_ptr<QTableView> m_view;
};

void TstGridActions::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    ui::MessageBox::setTestMode(true);
    ui::setUserSettingsFile(m_out.filePath(QStringLiteral("user.ini")));
    m_db = std::make_unique<DbFixture>();
    m_db->ddl(QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(60), VALOR DOUBLE PRECISION, "
                             "DIA DATE, MOMENTO TIMESTAMP, QTD NUMERIC(18,3), NADA VARCHAR(10))"));
    db::Query fill(m_db->database.get());
    fill.setParamCheck(false);
    fill.setSql(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
        "INSERT INTO T VALUES (:I, 'Produtor ' || :I, :I + 0.25, DATEADD(:I DAY TO DATE '2026-01-01'), "
        "DATEADD(:I MINUTE TO TIMESTAMP '2026-03-04 05:06:07'), :I * 1.5, NULL); I = I + 1; END END")
                     .arg(Rows));
    fill.execSql();
    m_db->exec(QStringLiteral("UPDATE T SET NOME = 'Sítio \"Boa Vista\"; Ltda.' WHERE ID = 2"));
}

void TstGridActions::init()
{
    ui::MessageBox::clearShown();
    m_view = std::make_unique<QTableView>();
    m_view->setObjectName(QStringLiteral("GradeTeste"));
    m_query = new db::Query(m_db->database.get(), nullptr, m_view.get());
    m_query->setSql(QStringLiteral("SELECT ID, NOME, VALOR, DIA, MOMENTO, QTD, NADA FROM T ORDER BY ID"));
    m_model = new db::DataSetModel(m_query, m_view.get());
    m_model->setColumns({{QStringLiteral("ID"), QStringLiteral("Código")},
                         {QStringLiteral("NOME"), QStringLiteral("Nome")},
                         {QStringLiteral("VALOR"), QStringLiteral("Valor"), true, QStringLiteral("0")},
                         {QStringLiteral("DIA"), QStringLiteral("Dia")},
                         {QStringLiteral("MOMENTO"), QStringLiteral("Momento")},
                         {QStringLiteral("QTD"), QString()},
                         {QStringLiteral("NADA"), QStringLiteral("Nada"), false}});
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->resize(600, 300);
    m_view->show();
    m_query->open();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    GridActions::install(m_view.get());
}

void TstGridActions::cleanup()
{
    GridActions::setProgressHook({});
    GridActions::setFileNameProvider({});
    m_view.reset();
}

QString TstGridActions::readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = f.readAll();
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return QStringLiteral("<no BOM>");
    return QString::fromUtf8(bytes.mid(3));
}

void TstGridActions::valueText_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::newRow("null") << QVariant() << int(db::FieldType::Text) << QString();
    QTest::newRow("integer") << QVariant(1234567) << int(db::FieldType::Integer) << "1234567";
    QTest::newRow("decimal comma, no grouping") << QVariant(1234.5) << int(db::FieldType::Double) << "1234,5";
    QTest::newRow("shortest double") << QVariant(0.1 + 0.2) << int(db::FieldType::Double) << "0,3";
    QTest::newRow("negative zero") << QVariant(-0.0) << int(db::FieldType::Double) << "0";
    QTest::newRow("date") << QVariant(QDate(2026, 3, 4)) << int(db::FieldType::Date) << "04/03/2026";
    QTest::newRow("date and time") << QVariant(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))) << int(db::FieldType::Timestamp)
                                   << "04/03/2026 05:06:07";
    QTest::newRow("binary blob") << QVariant(QByteArray("\x01\x02")) << int(db::FieldType::BinaryBlob) << QString();
    QTest::newRow("raw Windows-1252 text") << QVariant(QByteArray("Jos\xE9")) << int(db::FieldType::Text) << "José";
}

void TstGridActions::valueText()
{
    QFETCH(QVariant, value);
    QFETCH(int, type);
    QFETCH(QString, text);
    QCOMPARE(db::csv::valueText(value, db::FieldType(type)), text);
}

void TstGridActions::exportWritesEveryRowReadBack()
{
    QVERIFY(m_query->fetchedCount() < Rows); // the grid has read only its first screen
    const QString path = m_out.filePath(QStringLiteral("todas.csv"));
    QVERIFY(GridActions::of(m_view.get())->exportTo(path));
    QCOMPARE(ui::MessageBox::shownTexts(), QStringList{QStringLiteral("Planilha gravada com %1 linhas:\r%2").arg(Rows).arg(path)});

    const QList<QStringList> recs = parseCsv(readFile(path));
    QCOMPARE(recs.size(), Rows + 1);
    QCOMPARE(recs[0], (QStringList{"Código", "Nome", "Valor", "Dia", "Momento", "QTD"}));
    // The value itself, not the grid's display format "0"; no hidden column.
    QCOMPARE(recs[1], (QStringList{"1", "Produtor 1", "1,25", "02/01/2026", "04/03/2026 05:07:07", "1,5"}));
    QCOMPARE(recs[2][1], QStringLiteral("Sítio \"Boa Vista\"; Ltda."));
    QCOMPARE(recs[Rows], (QStringList{"3000", "Produtor 3000", "3000,25", "20/03/2034", "06/03/2026 07:06:07", "4500"}));
    for (int i = 1; i <= Rows; ++i)
        QCOMPARE(recs[i][0].toInt(), i);
    // The list itself has been read to its end, as after "Último".
    QVERIFY(m_query->allFetched());
    QCOMPARE(m_model->rowCount(), Rows);
}

void TstGridActions::exportFollowsTheGridsColumnOrder()
{
    QHeaderView *h = m_view->horizontalHeader();
    h->moveSection(h->visualIndex(1), 0); // "Nome" first
    h->hideSection(2);                    // "Valor" hidden by the user
    const QString path = m_out.filePath(QStringLiteral("ordem.csv"));
    QVERIFY(GridActions::of(m_view.get())->exportTo(path));
    const QList<QStringList> recs = parseCsv(readFile(path));
    QCOMPARE(recs[0], (QStringList{"Nome", "Código", "Dia", "Momento", "QTD"}));
    QCOMPARE(recs[1].mid(0, 2), (QStringList{"Produtor 1", "1"}));
}

void TstGridActions::cancelledExportLeavesNoFile()
{
    QDir dir(m_out.filePath(QStringLiteral("cancelada")));
    QVERIFY(QDir().mkpath(dir.path()));
    int steps = 0;
    GridActions::setProgressHook([&](QProgressDialog *p) {
        if (++steps == 3)
            p->cancel();
    });
    QVERIFY(!GridActions::of(m_view.get())->exportTo(dir.filePath(QStringLiteral("lista.csv"))));
    QCOMPARE(steps, 3);
    QVERIFY(!m_query->allFetched()); // stopped in the middle
    QCOMPARE(dir.entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    QVERIFY(ui::MessageBox::shown().isEmpty());

    // An existing file of that name is left as it was.
    QFile old(dir.filePath(QStringLiteral("lista.csv")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("antigo");
    old.close();
    steps = 0;
    QVERIFY(!GridActions::of(m_view.get())->exportTo(old.fileName()));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("antigo"));
    QCOMPARE(dir.entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"lista.csv"});
}

void TstGridActions::exportAsksForTheFile()
{
    QString suggested;
    const QString chosen = m_out.filePath(QStringLiteral("escolhida"));
    GridActions::setFileNameProvider([&](QWidget *, const QString &s) {
        suggested = s;
        return chosen;
    });
    GridActions::of(m_view.get())->exportAction()->trigger();
    QVERIFY(suggested.endsWith(QStringLiteral("/GradeTeste.csv")));
    QCOMPARE(parseCsv(readFile(chosen + QStringLiteral(".csv"))).size(), Rows + 1);

    // The next export suggests the folder used last.
    GridActions::setFileNameProvider([&](QWidget *, const QString &s) {
        suggested = s;
        return QString(); // cancelled
    });
    GridActions::of(m_view.get())->exportAction()->trigger();
    QCOMPARE(QFileInfo(suggested).absolutePath(), QFileInfo(chosen).absolutePath());
}

void TstGridActions::copyPutsSelectedCellsOnClipboard()
{
    m_view->selectRow(1);
    GridActions *ga = GridActions::of(m_view.get());
    QCOMPARE(ga->selectionText(), QStringLiteral("2\tSítio \"Boa Vista\"; Ltda.\t2\t03/01/2026\t04/03/2026 05:08:07\t3"));
    ga->copyAction()->trigger();
    QCOMPARE(QApplication::clipboard()->text(), ga->selectionText());
}

void TstGridActions::contextMenuShowsOwnActionsFirst()
{
    auto *mine = new QAction(QStringLiteral("Liberar Carga"), m_view.get());
    GridActions::of(m_view.get())->addAction(mine);
    QCOMPARE(GridActions::install(m_view.get()), GridActions::of(m_view.get())); // once per grid

    const QRect cell = m_view->visualRect(m_model->index(3, 1));
    QContextMenuEvent e(QContextMenuEvent::Mouse, cell.center(), m_view->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(m_view->viewport(), &e);
    QMenu *menu = GridActions::of(m_view.get())->lastMenu();
    QVERIFY(menu);
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(texts, (QStringList{"Liberar Carga", "-", "Copiar", "Exportar para planilha…"}));
    QCOMPARE(m_view->currentIndex().row(), 3); // the row under the mouse
    QVERIFY(menu->actions()[2]->isEnabled());
    menu->close();
}

QTEST_MAIN(TstGridActions)
#include "tst_gridactions.moc"
