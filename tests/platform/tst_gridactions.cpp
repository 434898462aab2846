// The grid context menu over a real list: "Copiar" and "Exportar para
// planilha…" (every row, an .xlsx workbook with typed cells or a Brazilian
// CSV that runs no formula, nothing left behind when cancelled or failed).
#include "DbFixture.h"
#include "common/SheetReadBack.h"
#include "common/WaitDialog.h"

#include "platform/db/DataSetModel.h"
#include "platform/db/Job.h"
#include "platform/sheet/SheetExport.h"
#include "platform/ui/GridActions.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Modal.h"
#include "platform/ui/UserSettings.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QtTest>

#include <thread>

using ui::GridActions;

namespace {

// Answers the export's file dialog as an operator would: reads the name it
// proposes, picks a filter and types a path (an empty path cancels).
void answerExport(QString *suggested, const QString &filter, const QString &path)
{
    // The handler answers each modal dialog in place of the operator and returns its result code.
    // [=] copies filter and path into it, because it runs later, when the export opens its dialog;
    // only the QString behind suggested must still exist then.
    ui::Modal::setHandler([=](QDialog *d) {
        auto *fd = qobject_cast<QFileDialog *>(d);
        // Any other dialog, or a file dialog with another object name, is rejected.
        if (!fd || fd->objectName() != QLatin1String("DlgArquivo"))
            return int(QDialog::Rejected);
        *suggested = fd->selectedFiles().value(0);
        if (path.isEmpty())
            return int(QDialog::Rejected);
        // An empty filter leaves the one the dialog chose.
        if (!filter.isEmpty())
            fd->selectNameFilter(filter);
        fd->selectFile(path);
        return int(QDialog::Accepted);
    });
}
// More rows than the grid reads for its first screen, which exportWritesEveryRowReadBack checks
// first.
constexpr int Rows = 3000;

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array, just as an empty file does.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Hidden, system and folder entries count too, so any leftover file or folder shows up.
QStringList filesIn(const QDir &dir) { return dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot); }
} // namespace

class TstGridActions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void valueText_data();
    void valueText();
    void names_data();
    void names();
    void awkwardValuesReadBackExactly();
    void exportWritesEveryRowReadBack_data();
    void exportWritesEveryRowReadBack();
    void exportFollowsTheGridsColumnOrder();
    void listReadAgainOnItsOwnAttachmentInAWorker();
    void cancelledExportLeavesNoFile_data();
    void cancelledExportLeavesNoFile();
    void failedExportSaysSoAndLeavesNoFile_data();
    void failedExportSaysSoAndLeavesNoFile();
    void exportAsksForTheFileAndFormat();
    void copyKeepsOneRowPerLineAndWithholdsFields();
    void contextMenuShowsOwnActionsFirst();

private:
    // One database serves the whole run; it is created and filled once in initTestCase.
    std::unique_ptr<DbFixture> m_db;
    // Holds the settings file and every exported file, and is removed along with the object.
    QTemporaryDir m_out;
    // m_query and m_model are children of m_view, so resetting m_view in cleanup deletes them too.
    db::Query *m_query = nullptr;
    db::DataSetModel *m_model = nullptr;
    std::unique_ptr<QTableView> m_view;
};

void TstGridActions::initTestCase()
{
    // Expected CSV and copy texts depend on this locale: comma decimals, and the day before the
    // month.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    ui::MessageBox::setTestMode(true);
    ui::setUserSettingsFile(m_out.filePath(QStringLiteral("user.ini")));
    m_db = std::make_unique<DbFixture>();
    // NADA is never filled, so it is NULL on every row.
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
    // Row 2's name carries quotes and a semicolon, which is the CSV separator here.
    m_db->exec(QStringLiteral("UPDATE T SET NOME = 'Sítio \"Boa Vista\"; Ltda.' WHERE ID = 2"));
    // Row 3's name carries a CR LF and a tab.
    m_db->exec(QStringLiteral("UPDATE T SET NOME = 'Linha 1' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'Linha 2' || "
                              "ASCII_CHAR(9) || 'fim' WHERE ID = 3"));
    // W is filled by awkwardValuesReadBackExactly, with one row per case.
    m_db->ddl(QStringLiteral("CREATE TABLE W (ID INTEGER NOT NULL PRIMARY KEY, TEXTO VARCHAR(200), NUM DOUBLE PRECISION, "
                             "DIA DATE, MOMENTO TIMESTAMP, MEMO BLOB SUB_TYPE TEXT, GRANDE BIGINT, INTEIRO INTEGER)"));
}

void TstGridActions::init()
{
    ui::MessageBox::clearShown();
    m_view = std::make_unique<QTableView>();
    m_view->setObjectName(QStringLiteral("GradeTeste"));
    m_query = new db::Query(m_db->database.get(), nullptr, m_view.get());
    m_query->setSql(QStringLiteral("SELECT ID, NOME, VALOR, DIA, MOMENTO, QTD, NADA FROM T ORDER BY ID"));
    m_model = new db::DataSetModel(m_query, m_view.get());
    // VALOR shows with format 0, QTD has no title and falls back to its field name, and NADA is
    // hidden by its false third member, so exports have six columns.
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
    // The second member lists withheld fields and is empty here;
    // copyKeepsOneRowPerLineAndWithholdsFields installs again with one.
    GridActions::install(m_view.get(), {QStringLiteral("Lista de Teste"), {}});
}

void TstGridActions::cleanup()
{
    // Clearing the attach hook and the dialog handler keeps one test's answers out of the next.
    db::JobControl::setAttachHook({});
    ui::Modal::setHandler({});
    m_view.reset();
}

void TstGridActions::valueText_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::newRow("null") << QVariant() << int(db::FieldType::Text) << QString();
    QTest::newRow("integer") << QVariant(1234567) << int(db::FieldType::Integer) << "1234567";
    // Decimal comma and no thousands grouping, unlike the grid's display.
    QTest::newRow("decimal comma, no grouping") << QVariant(1234.5) << int(db::FieldType::Double) << "1234,5";
    // 0.1 + 0.2 is not exactly 0.3 in binary, yet the text shows 0,3.
    QTest::newRow("shortest double") << QVariant(0.1 + 0.2) << int(db::FieldType::Double) << "0,3";
    // Negative zero loses its sign.
    QTest::newRow("negative zero") << QVariant(-0.0) << int(db::FieldType::Double) << "0";
    QTest::newRow("date") << QVariant(QDate(2026, 3, 4)) << int(db::FieldType::Date) << "04/03/2026";
    QTest::newRow("date and time") << QVariant(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))) << int(db::FieldType::Timestamp)
                                   << "04/03/2026 05:06:07";
    // Binary content gives empty text.
    QTest::newRow("binary blob") << QVariant(QByteArray("\x89PNG\r\n\x1a\n\0\0", 10)) << int(db::FieldType::BinaryBlob) << QString();
    // A binary blob that holds readable text is written as that text, decoded as the expected
    // column shows.
    QTest::newRow("text in a binary blob") << QVariant(QByteArray("Tanque 2\r\nlavado \xE0s 9h")) << int(db::FieldType::BinaryBlob)
                                           << "Tanque 2\r\nlavado às 9h";
    // Bytes in a text field are decoded too; the expected text stands beside them.
    QTest::newRow("raw Windows-1252 text") << QVariant(QByteArray("Jos\xE9")) << int(db::FieldType::Text) << "José";
}

void TstGridActions::valueText()
{
    QFETCH(QVariant, value);
    QFETCH(int, type);
    QFETCH(QString, text);
    QCOMPARE(sheet::csv::valueText(value, db::FieldType(type)), text);
}

void TstGridActions::names_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("file");
    // The file name is the caption, a blank, the day as yyyy-MM-dd and the extension.
    QTest::newRow("plain") << "Cargas" << "Cargas" << "Cargas 2026-12-13.xlsx";
    QTest::newRow("accents") << "Usuários" << "Usuários" << "Usuários 2026-12-13.xlsx";
    // Characters a sheet name may not hold are gone from it; in the file name, each character a
    // file name may not hold becomes -, while the brackets stay.
    QTest::newRow("forbidden characters") << "Coletas [1/2]: *?" << "Coletas 1 2" << "Coletas [1-2]- -- 2026-12-13.xlsx";
    // Apostrophes at the ends are dropped from the sheet name only.
    QTest::newRow("apostrophes at the ends") << "'Rotas'" << "Rotas" << "'Rotas' 2026-12-13.xlsx";
    // A sheet name is cut to 31 characters, and Dispositivos liberados para tra is exactly 31.
    QTest::newRow("longer than 31") << "Dispositivos liberados para transmitir" << "Dispositivos liberados para tra"
                                    << "Dispositivos liberados para transmitir 2026-12-13.xlsx";
    // An empty caption falls back to Planilha.
    QTest::newRow("none") << "" << "Planilha" << "Planilha 2026-12-13.xlsx";
}

void TstGridActions::names()
{
    QFETCH(QString, caption);
    QFETCH(QString, sheet);
    QFETCH(QString, file);
    QCOMPARE(sheet::sheetName(caption), sheet);
    QCOMPARE(sheet::suggestedFileName(caption, QDate(2026, 12, 13), sheet::Format::Xlsx), file);
}

// Awkward values through both formats, read back: in the workbook each cell
// has its exact type and value and no cell is a formula; in the CSV text
// that looks like a formula is neutralised, numbers stay numbers.
void TstGridActions::awkwardValuesReadBackExactly()
{
    // The enum values match indexes in fields below: 0 is ID, so Texto is 1.
    enum Col { Texto = 1, Num, Dia, Momento, Memo, Grande, Inteiro };
    // Each case puts one value in one column of its own row and says how each format must read it
    // back.
    struct Case {
        const char *name;
        int column;
        QVariant value;
        QString xlsxType;  // openpyxl's: s text, n number, d date
        QVariant xlsxValue;
        QString csvField;  // as the parser reads it back
    };
    const QString hyperlink = QStringLiteral("=HYPERLINK(\"http://x\";\"clique\")");
    const QString dde = QStringLiteral("=cmd|' /C calc'!A0");
    // Text starting with =, +, -, @, a tab or a CR gets a leading apostrophe in the CSV only,
    // while the workbook keeps it as a plain text cell. 1,3 and the 15-digit code stay text rather
    // than numbers, and the 19-digit integer, more digits than a double keeps exactly, goes into
    // the workbook as text.
    const QList<Case> cases = {
        {"formula =", Texto, hyperlink, "s", hyperlink, "'" + hyperlink},
        {"formula DDE", Texto, dde, "s", dde, "'" + dde},
        {"formula +", Texto, "+55 11 5555-0000", "s", "+55 11 5555-0000", "'+55 11 5555-0000"},
        {"formula -", Texto, "-10+20", "s", "-10+20", "'-10+20"},
        {"formula @", Texto, "@SUM(A1:A2)", "s", "@SUM(A1:A2)", "'@SUM(A1:A2)"},
        {"leading tab", Texto, "\t=1+1", "s", "\t=1+1", "'\t=1+1"},
        {"leading carriage return", Texto, "\r=1+1", "s", "\r=1+1", "'\r=1+1"},
        {"route list", Texto, "1,3", "s", "1,3", "1,3"},
        {"IMEI", Texto, "356938035643809", "s", "356938035643809", "356938035643809"},
        {"quotes and semicolon", Texto, "Sítio \"Boa Vista\"; Ltda.", "s", "Sítio \"Boa Vista\"; Ltda.",
         "Sítio \"Boa Vista\"; Ltda."},
        {"line breaks", Texto, "Linha 1\r\nLinha 2\nLinha 3", "s", "Linha 1\r\nLinha 2\nLinha 3", "Linha 1\r\nLinha 2\nLinha 3"},
        {"accents", Texto, "João Antônio Ação Çé", "s", "João Antônio Ação Çé", "João Antônio Ação Çé"},
        {"apostrophe first", Texto, "'aspas'", "s", "'aspas'", "'aspas'"},
        {"escape-like text", Texto, "_x0041_ e _x005F_x0042_", "s", "_x0041_ e _x005F_x0042_", "_x0041_ e _x005F_x0042_"},
        {"control character", Texto, QStringLiteral("sino\x07fim"), "s", QStringLiteral("sino\x07fim"), QStringLiteral("sino\x07fim")},
        {"null text", Texto, QVariant(), "n", QVariant(), ""},
        {"negative number", Num, -1234.5, "n", -1234.5, "-1234,5"},
        {"null number", Num, QVariant(), "n", QVariant(), ""},
        {"date", Dia, QDate(2026, 12, 13), "d", "2026-12-13T00:00:00", "13/12/2026"},
        {"date and time", Momento, QDateTime(QDate(2026, 12, 13), QTime(8, 9, 10)), "d", "2026-12-13T08:09:10",
         "13/12/2026 08:09:10"},
        {"memo", Memo, "Observação: =1+1\nsegunda linha", "s", "Observação: =1+1\nsegunda linha",
         "Observação: =1+1\nsegunda linha"},
        {"memo as formula", Memo, "=1+1", "s", "=1+1", "'=1+1"},
        {"more digits than a number keeps", Grande, qlonglong(1234567890123456789), "s", "1234567890123456789",
         "1234567890123456789"},
        {"negative integer", Inteiro, -42, "n", -42, "-42"},
    };
    // W is emptied first, so rows and IDs match the cases one to one.
    m_db->exec(QStringLiteral("DELETE FROM W"));
    const QStringList fields = {"ID", "TEXTO", "NUM", "DIA", "MOMENTO", "MEMO", "GRANDE", "INTEIRO"};
    for (int i = 0; i < cases.size(); ++i) {
        db::Query ins(m_db->database.get());
        // Only the case's column is set; every other column of the row stays NULL.
        ins.setSql(QStringLiteral("INSERT INTO W (ID, %1) VALUES (:ID, :V)").arg(fields[cases[i].column]));
        ins.setParam(QStringLiteral("ID"), i + 1);
        ins.setParam(QStringLiteral("V"), cases[i].value);
        ins.execSql();
        // Commits the insert and keeps the transaction going for the next one.
        ins.transaction()->commitRetaining();
    }

    QTableView view;
    db::Query query(m_db->database.get());
    query.setSql(QStringLiteral("SELECT * FROM W ORDER BY ID"));
    db::DataSetModel model(&query);
    model.setColumns({{"ID", "Nº"},
                      {"TEXTO", "Texto"},
                      {"NUM", "Número", true, "#,##0.00"},
                      {"DIA", "Dia"},
                      {"MOMENTO", "Data/Hora"},
                      {"MEMO", "Observação"},
                      {"GRANDE", "Grande"},
                      {"INTEIRO", "Inteiro"}});
    view.setModel(&model);
    view.setColumnWidth(1, 210);
    query.open();
    // A colon and a slash may not appear in a sheet name, so the sheet comes out as Valores
    // difíceis estranhos.
    GridActions *actions = GridActions::install(&view, {QStringLiteral("Valores: difíceis/estranhos"), {}});
    const QString xlsx = m_out.filePath(QStringLiteral("dificeis.xlsx"));
    const QString csv = m_out.filePath(QStringLiteral("dificeis.csv"));
    // exportTo picks the format from the file's extension.
    QVERIFY(actions->exportTo(xlsx));
    QVERIFY(actions->exportTo(csv));

    const readback::Workbook wb = readback::readXlsx(xlsx);
    QVERIFY2(wb.error.isEmpty(), qPrintable(wb.error));
    QCOMPARE(wb.sheets, QStringList{QStringLiteral("Valores difíceis estranhos")});
    QCOMPARE(wb.formulas, 0);
    // The header plus one row per case.
    QCOMPARE(wb.rows.size(), cases.size() + 1);
    const QStringList header = {"Nº", "Texto", "Número", "Dia", "Data/Hora", "Observação", "Grande", "Inteiro"};
    QCOMPARE(wb.texts(0), header);
    // Every header cell is bold.
    QCOMPARE(wb.bold, QList<bool>(header.size(), true));
    // Freezing at A2 keeps the header row in view.
    QCOMPARE(wb.freeze, QStringLiteral("A2"));
    // Eight columns end at H, and 24 cases plus the header end at row 25, so the filter spans
    // A1:H25.
    QCOMPARE(wb.filter, QStringLiteral("A1:H%1").arg(cases.size() + 1));
    // 210 pixels are about 29 characters of the spreadsheet's default font.
    QVERIFY2(qAbs(wb.widths.value(QStringLiteral("B")).toDouble() - 29.3) < 1.5,
             qPrintable(QString::number(wb.widths.value(QStringLiteral("B")).toDouble())));

    const QList<QStringList> recs = readback::readCsv(csv);
    QCOMPARE(recs.size(), cases.size() + 1);
    QCOMPARE(recs[0], header);

    for (int i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        const QByteArray what = c.name;
        const QList<readback::Cell> &row = wb.rows[i + 1];
        QCOMPARE(row.size(), header.size());
        // Column 0 is ID and is not checked.
        for (int col = 1; col < header.size(); ++col) {
            const readback::Cell &cell = row[col];
            if (col != c.column) { // every other cell of the row is null, and empty
                QVERIFY2(cell.isEmpty(), what + " column " + QByteArray::number(col));
                QVERIFY2(recs[i + 1][col].isEmpty(), what + " column " + QByteArray::number(col));
                continue;
            }
            QVERIFY2(cell.type == c.xlsxType, what + ": type " + cell.type.toUtf8());
            // Numbers may come back as int or double, so both sides are compared as double.
            if (c.xlsxValue.typeId() == QMetaType::Double || c.xlsxValue.typeId() == QMetaType::Int)
                QVERIFY2(cell.value.toDouble() == c.xlsxValue.toDouble(), what + ": " + cell.value.toString().toUtf8());
            else
                QVERIFY2(cell.value == c.xlsxValue, what + ": " + cell.value.toString().toUtf8());
            // The CSV field as the parser returns it, with quoting undone but the apostrophe kept.
            QVERIFY2(recs[i + 1][col] == c.csvField, what + ": " + recs[i + 1][col].toUtf8());
        }
    }
    // Typed cells carry the grid's number format and date formats.
    auto formatOf = [&](const char *name, int col) {
        for (int i = 0; i < cases.size(); ++i)
            if (qstrcmp(cases[i].name, name) == 0)
                return wb.rows[i + 1][col].format;
        return QString();
    };
    QCOMPARE(formatOf("negative number", Num), QStringLiteral("#,##0.00"));
    // Date cells use spreadsheet format codes, with lower-case mm for the month.
    QCOMPARE(formatOf("date", Dia), QStringLiteral("dd/mm/yyyy"));
    QCOMPARE(formatOf("date and time", Momento), QStringLiteral("dd/mm/yyyy hh:mm:ss"));
    // INTEIRO had no format in setColumns, yet its cells carry 0.
    QCOMPARE(formatOf("negative integer", Inteiro), QStringLiteral("0"));

    // In the CSV text itself: text that reads as a number is quoted, numbers
    // and dates are not; the apostrophe goes inside the quotes.
    const QString raw = QString::fromUtf8(fileBytes(csv));
    QVERIFY(raw.contains(QLatin1String(";\"1,3\";")));
    QVERIFY(raw.contains(QLatin1String(";\"356938035643809\";")));
    QVERIFY(raw.contains(QLatin1String(";-1234,5;")));
    QVERIFY(raw.contains(QLatin1String(";13/12/2026;")));
    // The HYPERLINK text holds quotes and a semicolon, so it is quoted with its quotes doubled and
    // the apostrophe inside.
    QVERIFY(raw.contains(QLatin1String(";\"'=HYPERLINK(\"\"http://x\"\";\"\"clique\"\")\";")));
    // The DDE text holds neither, so it goes unquoted and only prefixed.
    QVERIFY(raw.contains(QLatin1String(";'=cmd|' /C calc'!A0;")));
    // The 19-digit integer is unquoted in the CSV, though it is text in the workbook.
    QVERIFY(raw.contains(QLatin1String(";1234567890123456789;")));
}

void TstGridActions::exportWritesEveryRowReadBack_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("xlsx") << "todas.xlsx";
    QTest::newRow("csv") << "todas.csv";
}

void TstGridActions::exportWritesEveryRowReadBack()
{
    QFETCH(QString, file);
    QVERIFY(m_query->fetchedCount() < Rows); // the grid has read only its first screen
    const QString path = m_out.filePath(file);
    // exportTo reads the whole list, not just the rows the grid has fetched.
    QVERIFY(GridActions::of(m_view.get())->exportTo(path));
    // One message gives the row count, 3000, and the path, separated by a CR.
    QCOMPARE(ui::MessageBox::shownTexts(), QStringList{QStringLiteral("Planilha gravada com %1 linhas:\r%2").arg(Rows).arg(path)});

    QList<QStringList> recs;
    if (file.endsWith(QLatin1String(".csv"))) {
        recs = readback::readCsv(path);
        // The value itself, not the grid's display format "0"; no hidden column.
        QCOMPARE(recs.value(1), (QStringList{"1", "Produtor 1", "1,25", "02/01/2026", "04/03/2026 05:07:07", "1,5"}));
        // For row 3000, QTD is 3000 * 1.5 = 4500.
        QCOMPARE(recs.value(Rows), (QStringList{"3000", "Produtor 3000", "3000,25", "20/03/2034", "06/03/2026 07:06:07", "4500"}));
    } else {
        const readback::Workbook wb = readback::readXlsx(path);
        QVERIFY2(wb.error.isEmpty(), qPrintable(wb.error));
        QCOMPARE(wb.title, QStringLiteral("Lista de Teste"));
        // texts() gives each cell as text, with dates in ISO form and numbers with a point.
        for (int r = 0; r < wb.rows.size(); ++r)
            recs << wb.texts(r);
        // Numbers keep their value (the grid's format "0" only shows them rounded).
        QCOMPARE(recs.value(1), (QStringList{"1", "Produtor 1", "1.25", "2026-01-02T00:00:00", "2026-03-04T05:07:07", "1.5"}));
        // Column 2 keeps the grid's format 0 while its value is 1.25.
        QCOMPARE(wb.rows[1][2].format, QStringLiteral("0"));
        QCOMPARE(recs.value(Rows).value(0), QStringLiteral("3000"));
        QCOMPARE(wb.formulas, 0);
    }
    QCOMPARE(recs.size(), Rows + 1);
    QCOMPARE(recs[0], (QStringList{"Código", "Nome", "Valor", "Dia", "Momento", "QTD"}));
    // The quotes and semicolon survive both formats.
    QCOMPARE(recs[2][1], QStringLiteral("Sítio \"Boa Vista\"; Ltda."));
    // The CR LF and tab survive too, unlike in Copiar, which turns them into blanks.
    QCOMPARE(recs[3][1], QStringLiteral("Linha 1\r\nLinha 2\tfim"));
    // IDs run from 1 to 3000 in order, so no row was lost or repeated.
    for (int i = 1; i <= Rows; ++i)
        QCOMPARE(recs[i][0].toInt(), i);
    // The export read the list on its own: the grid's rows are as they were.
    QVERIFY(!m_query->allFetched());
    QVERIFY(m_model->rowCount() < Rows);
}

void TstGridActions::exportFollowsTheGridsColumnOrder()
{
    QHeaderView *h = m_view->horizontalHeader();
    // Sections keep their logical indexes; only the visual order changes.
    h->moveSection(h->visualIndex(1), 0); // "Nome" first
    h->hideSection(2);                    // "Valor" hidden by the user
    const QString path = m_out.filePath(QStringLiteral("ordem.xlsx"));
    QVERIFY(GridActions::of(m_view.get())->exportTo(path));
    const readback::Workbook wb = readback::readXlsx(path);
    QVERIFY2(wb.error.isEmpty(), qPrintable(wb.error));
    // The workbook follows the visual order and skips hidden columns, giving Nome and Código, then
    // Dia, Momento and QTD; NADA stays out as before.
    QCOMPARE(wb.texts(0), (QStringList{"Nome", "Código", "Dia", "Momento", "QTD"}));
    QCOMPARE(wb.texts(1).mid(0, 2), (QStringList{"Produtor 1", "1"}));
}

// What a background export does: a thread of its own, an attachment of its
// own, the list's statement and calculated fields prepared again there.
void TstGridActions::listReadAgainOnItsOwnAttachmentInAWorker()
{
    const int fetchedBefore = m_query->fetchedCount();
    sheet::Layout layout{QStringLiteral("Lista de Teste"), GridActions::of(m_view.get())->exportColumns(), sheet::Format::Xlsx};
    // The extra column has -1 as its first member and names the calculated field DOBRO, which only
    // the worker's query defines.
    layout.columns.append({-1, QStringLiteral("DOBRO"), QStringLiteral("Dobro"), QString(), 0});
    // Runs on the worker's own Query and sets up the grid's statement plus the calculated field
    // DOBRO = ID * 2.
    const sheet::QueryPreparer prepare = [](db::Query &q) {
        q.setSql(QStringLiteral("SELECT ID, NOME, VALOR, DIA, MOMENTO, QTD, NADA FROM T ORDER BY ID"));
        q.addCalcField(QStringLiteral("DOBRO"), db::FieldType::Integer);
        q.setCalcHandler([](db::Query &row) { row.setCalcValue(QStringLiteral("DOBRO"), row.field(QStringLiteral("ID")).asInteger() * 2); });
    };
    auto runInWorker = [&](const QString &path, const sheet::Feedback &feedback) {
        sheet::Result result = sheet::Result::Failed;
        QString error;
        // The worker opens its own Database on the fixture's file, so it shares no connection
        // object with the grid.
        std::thread worker([&] {
            db::Database own;
            own.setDatabaseName(m_db->path);
            own.open();
            result = sheet::writeList(own, prepare, layout, path, feedback, &error);
            own.close();
        });
        // join() waits for writeList to finish, so result and error are read after the worker
        // wrote them, and the captured references outlive the thread.
        worker.join();
        return std::make_pair(result, error);
    };

    int progressed = 0;
    const QString path = m_out.filePath(QStringLiteral("propria.xlsx"));
    // The feedback's first member receives progress; its last call reports all 3000 rows.
    const auto [result, error] = runInWorker(path, {[&](int rows, bool) { progressed = rows; }, {}});
    QVERIFY2(result == sheet::Result::Written, qPrintable(error));
    QCOMPARE(progressed, Rows);
    QCOMPARE(m_query->fetchedCount(), fetchedBefore); // the grid's query did not move
    const readback::Workbook wb = readback::readXlsx(path);
    QVERIFY2(wb.error.isEmpty(), qPrintable(wb.error));
    QCOMPARE(wb.rows.size(), Rows + 1);
    QCOMPARE(wb.texts(0), (QStringList{"Código", "Nome", "Valor", "Dia", "Momento", "QTD", "Dobro"}));
    // Row 3000 gives DOBRO 6000, and the dates come back in ISO form.
    QCOMPARE(wb.texts(Rows), (QStringList{"3000", "Produtor 3000", "3000.25", "2034-03-20T00:00:00", "2026-03-06T07:06:07", "4500", "6000"}));

    // Cancelled by the one who waits: no file.
    const QString cancelled = m_out.filePath(QStringLiteral("propria-cancelada.xlsx"));
    // The second member asks whether to stop, and always answering yes cancels the write.
    const auto stopped = runInWorker(cancelled, {{}, [] { return true; }});
    QCOMPARE(stopped.first, sheet::Result::Cancelled);
    // A cancelled write leaves no file.
    QVERIFY(!QFileInfo::exists(cancelled));
}

void TstGridActions::cancelledExportLeavesNoFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("xlsx") << "lista.xlsx";
    QTest::newRow("csv") << "lista.csv";
}

void TstGridActions::cancelledExportLeavesNoFile()
{
    QFETCH(QString, file);
    // One folder per format, so filesIn sees only this export's leftovers.
    QDir dir(m_out.filePath(QStringLiteral("cancelada-") + file));
    QVERIFY(QDir().mkpath(dir.path()));
    // The job, attached, waits for "Cancelar" on the wait dialog, then goes on
    // into the list and stops there.
    std::atomic<bool> pressed{false};
    // The hook loops until the cancel click, so the job cannot finish before it. The click happens
    // while the hook is waiting, so the flag is atomic between the two.
    db::JobControl::setAttachHook([&](db::Database &) {
        while (!pressed)
            QThread::msleep(5);
    });
    auto cancelOnTheWaitDialog = [&] {
        pressed = false;
        // Armed before each export below; arming again also resets the flag.
        testui::whenWaitDialogShows([&](QDialog *d) {
            d->findChild<QPushButton *>(QStringLiteral("BtnCancelarAguarde"))->click();
            pressed = true;
        });
    };
    cancelOnTheWaitDialog();
    // exportTo reports false for a cancelled export.
    QVERIFY(!GridActions::of(m_view.get())->exportTo(dir.filePath(file)));
    QVERIFY(pressed);
    // The job may still be running when exportTo returns, so the test waits up to 30 s for it
    // before looking at the folder.
    QTRY_COMPARE_WITH_TIMEOUT(db::Job::running(), 0, 30000);
    // There is no temporary file or folder either.
    QCOMPARE(filesIn(dir), QStringList());
    // A cancel shows no message.
    QVERIFY(ui::MessageBox::shown().isEmpty());

    // An existing file of that name is left as it was.
    QFile old(dir.filePath(file));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("antigo");
    old.close();
    cancelOnTheWaitDialog();
    QVERIFY(!GridActions::of(m_view.get())->exportTo(old.fileName()));
    QTRY_COMPARE_WITH_TIMEOUT(db::Job::running(), 0, 30000);
    // The old file's bytes are untouched, and it is the only entry.
    QCOMPARE(fileBytes(old.fileName()), QByteArray("antigo"));
    QCOMPARE(filesIn(dir), QStringList{file});
    QVERIFY(ui::MessageBox::shown().isEmpty());
}

void TstGridActions::failedExportSaysSoAndLeavesNoFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("xlsx") << "lista.xlsx";
    QTest::newRow("csv") << "lista.csv";
}

void TstGridActions::failedExportSaysSoAndLeavesNoFile()
{
    QFETCH(QString, file);
    // A folder that cannot exist: its parent is a file.
    QFile blocker(m_out.filePath(QStringLiteral("nao-e-pasta")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = blocker.fileName() + QStringLiteral("/") + file;
    QVERIFY(!GridActions::of(m_view.get())->exportTo(path));
    QCOMPARE(ui::MessageBox::shown().size(), 1);
    // There is one error message, starting with the path and a CR.
    QCOMPARE(ui::MessageBox::shown().first().kind, ui::MessageBox::Error);
    QVERIFY(ui::MessageBox::lastText().startsWith(QStringLiteral("Não foi possível gravar a planilha %1.\r").arg(path)));
    QVERIFY(!QFileInfo::exists(path));
    // The file standing in the way was not written to.
    QCOMPARE(fileBytes(blocker.fileName()), QByteArray());
}

void TstGridActions::exportAsksForTheFileAndFormat()
{
    struct Case {
        const char *typed;
        QString filter;
        const char *written; // the file that appears
        bool xlsx;
    };
    const QList<Case> cases = {
        {"sem-extensao", GridActions::xlsxFilter(), "sem-extensao.xlsx", true},
        {"sem-extensao-csv", GridActions::csvFilter(), "sem-extensao-csv.csv", false},
        {"escolhida.CSV", GridActions::xlsxFilter(), "escolhida.CSV", false}, // the typed extension decides
        {"escolhida.xlsx", GridActions::csvFilter(), "escolhida.xlsx", true},
        {"cargas 13.12", GridActions::xlsxFilter(), "cargas 13.12.xlsx", true},
    };
    const QDir folder(m_out.filePath(QStringLiteral("escolhas")));
    QVERIFY(QDir().mkpath(folder.path()));
    for (const Case &c : cases) {
        QString suggested;
        answerExport(&suggested, c.filter, folder.filePath(QString::fromUtf8(c.typed)));
        // Triggering the action opens the file dialog, which answerExport answers.
        GridActions::of(m_view.get())->exportAction()->trigger();
        // In every case the proposed name is for xlsx: the caption, today's date and .xlsx.
        QCOMPARE(QFileInfo(suggested).fileName(),
                 QStringLiteral("Lista de Teste %1.xlsx").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
        const QString path = folder.filePath(QString::fromUtf8(c.written));
        QVERIFY2(QFileInfo::exists(path), c.written);
        // An xlsx workbook is a zip file, which starts with PK; the CSV does not.
        QCOMPARE(fileBytes(path).startsWith("PK"), c.xlsx); // a zip container, or text
    }
    // Five cases, five files: nothing else was left in the folder.
    QCOMPARE(filesIn(folder).size(), cases.size());

    // The next export suggests the folder used last.
    QString suggested;
    answerExport(&suggested, QString(), QString()); // cancelled
    GridActions::of(m_view.get())->exportAction()->trigger();
    // The cancelled dialog proposed a name in the folder of the last export.
    QCOMPARE(QFileInfo(suggested).absolutePath(), folder.absolutePath());
}

void TstGridActions::copyKeepsOneRowPerLineAndWithholdsFields()
{
    // Extended selection allows two rows at once.
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->selectRow(1);
    // Adds row 2 to row 1, which are IDs 2 and 3.
    m_view->selectionModel()->select(m_model->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    GridActions *ga = GridActions::of(m_view.get());
    // Fields are joined by tabs and rows by \n, with none after the last row. Values use the
    // grid's display, so VALOR 2.25 and 3.25 show as 2 and 3 under format 0, and QTD 4.5 as 4,5.
    // Row 3's CR LF and tab become blanks, and the hidden NADA is left out.
    QCOMPARE(ga->selectionText(), QStringLiteral("2\tSítio \"Boa Vista\"; Ltda.\t2\t03/01/2026\t04/03/2026 05:08:07\t3\n"
                                                 "3\tLinha 1 Linha 2 fim\t3\t04/01/2026\t04/03/2026 05:09:07\t4,5"));
    ga->copyAction()->trigger();
    QCOMPARE(QApplication::clipboard()->text(), ga->selectionText());

    // A withheld field leaves neither by "Copiar" nor by the export.
    GridActions::install(m_view.get(), {QStringLiteral("Lista de Teste"), {QStringLiteral("nome")}});
    QCOMPARE(ga->selectionText(), QStringLiteral("2\t2\t03/01/2026\t04/03/2026 05:08:07\t3\n"
                                                 "3\t3\t04/01/2026\t04/03/2026 05:09:07\t4,5"));
    QStringList titles;
    for (const sheet::Column &c : ga->exportColumns())
        titles << c.title;
    // The export columns lose Nome too.
    QCOMPARE(titles, (QStringList{"Código", "Valor", "Dia", "Momento", "QTD"}));
}

void TstGridActions::contextMenuShowsOwnActionsFirst()
{
    // The view owns the action.
    auto *mine = new QAction(QStringLiteral("Liberar Carga"), m_view.get());
    GridActions::of(m_view.get())->addAction(mine);
    // A second install without options returns the existing object and keeps its caption.
    QCOMPARE(GridActions::install(m_view.get()), GridActions::of(m_view.get())); // once per grid
    QCOMPARE(GridActions::of(m_view.get())->options().caption, QStringLiteral("Lista de Teste"));

    // The event goes to the viewport at the centre of row 3's second cell.
    const QRect cell = m_view->visualRect(m_model->index(3, 1));
    QContextMenuEvent e(QContextMenuEvent::Mouse, cell.center(), m_view->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(m_view->viewport(), &e);
    QMenu *menu = GridActions::of(m_view.get())->lastMenu();
    QVERIFY(menu);
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // The grid's own actions come first, then a separator, then Copiar and the export.
    QCOMPARE(texts, (QStringList{"Liberar Carga", "-", "Copiar", "Exportar para planilha…"}));
    // The right-click makes the row under the mouse current.
    QCOMPARE(m_view->currentIndex().row(), 3); // the row under the mouse
    // Index 2 is Copiar, and it is enabled.
    QVERIFY(menu->actions()[2]->isEnabled());
    menu->close();
}

QTEST_MAIN(TstGridActions)
#include "tst_gridactions.moc"
