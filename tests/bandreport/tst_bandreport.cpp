/*
 * Exercises the band report engine through its public calls. Each test builds a Report from
 * MemoryDataSource rows and bands, calls prepare(), and checks the PreparedReport's pages. The
 * checks read either the joined memo texts from sequence() or DrawItem rectangles in millimetres
 * on an A4 page whose printable area starts at 10 mm and ends at 287 mm. Some tests paint a page
 * with renderPage and sample or count pixels. Others write PDFs with exportPdf and read them back
 * with poppler tools or the file system.
 */
#include "ReportFixture.h"

#include "platform/bandreport/Report.h"
#include "platform/bandreport/ReportPainter.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace bandreport;

namespace {

// A source that counts how the engine opens and closes it.
class CountingSource : public MemoryDataSource {
public:
    using MemoryDataSource::MemoryDataSource;
    // Only counts the calls, while MemoryDataSource still serves the rows. The tests compare the
    // counts with how often prepare() opens and closes each source.
    void open() override { ++opened; }
    void close() override { ++closed; }
    int opened = 0;
    int closed = 0;
};

// The result of expand(): the first laid-out text, or the ReportError message, with the other left
// null.
struct Expanded {
    QString text;
    QString error;
};

// Lays out one memo over one master row, with a second source "empresa" and
// the given variables.
Expanded expand(const QString &text, const QVariantMap &row, const QVariantMap &variables,
                const DisplayFormat &format = DisplayFormat())
{
    // The sources live on the stack for each call, so every expansion starts from a fresh report
    // and fresh rows.
    MemoryDataSource rows({row});
    MemoryDataSource empresa({fixture::company()});
    Report report;
    report.addDataSource(QStringLiteral("empresa"), &empresa);
    report.addDataSource(QStringLiteral("dados"), &rows);
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        report.setVariable(it.key(), it.value().toString());
    report.addMasterData(5, QStringLiteral("dados"))->addMemo(0, 0, 100, 5, text).setFormat(format);
    try {
        const PreparedReport prepared = report.prepare();
        // Only the first text of the first page is read, and value() gives a null text if nothing
        // printed.
        return {prepared.pages.value(0).texts().value(0), QString()};
    } catch (const ReportError &e) {
        return {QString(), e.message()};
    }
}

// Joins every page's texts with '|' in page order, so one string comparison checks both the
// content and the order of all printed memos.
QString sequence(const PreparedReport &prepared)
{
    QStringList all;
    for (const PreparedPage &page : prepared.pages)
        all += page.texts();
    return all.join(QLatin1Char('|'));
}

} // namespace

class TestBandReport : public QObject {
    Q_OBJECT

private slots:
    // The decimal commas and dd/MM/yyyy dates in the expected texts follow this locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void memoText_data();
    void memoText();
    void badExpressionStopsThePreparation_data();
    void badExpressionStopsThePreparation();
    void groupsFollowRunsOfTheGroupValue_data();
    void groupsFollowRunsOfTheGroupValue();
    void nestedGroupsCloseInnerFirst();
    void pageHeaderOnEveryPageAndTotalPages();
    void emptySourceGivesOnePageWithTheHeaderOnly();
    void pictureIsScaledIntoItsBox_data();
    void pictureIsScaledIntoItsBox();
    void pdfExportReadsBackInOrder();
    void pdfExportFailureKeepsTheExistingFile();
    void sourcesAreRewoundAndClosedEachRun();
    void groupHeaderGoesToTheNextPageWithItsFirstRow_data();
    void groupHeaderGoesToTheNextPageWithItsFirstRow();
    void columnHeaderRepeatedOnEveryPage();
    void groupHeaderRepeatedWhereItsRowsContinue();
    void growingMemoPushesWhatIsBelowIt();
};

void TestBandReport::memoText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantMap>("row");
    QTest::addColumn<QVariantMap>("variables");
    QTest::addColumn<QString>("expected");

    const QVariantMap none;
    // A row with numbers, texts and one null field, shared by most cases. The company row comes
    // from the second source that expand() adds.
    const QVariantMap load{{QStringLiteral("CAR_CODIGO"), qlonglong(42)},
                           {QStringLiteral("CID_NOME"), QStringLiteral("Formiga")},
                           {QStringLiteral("CID_UF"), QStringLiteral("MG")},
                           {QStringLiteral("A"), 2},
                           {QStringLiteral("B"), 3},
                           {QStringLiteral("NADA"), QVariant()}};

    QTest::newRow("fixed text") << "Detalhe das Coletas" << load << none << "Detalhe das Coletas";
    QTest::newRow("field among text") << "Carga: [CAR_CODIGO]!" << load << none << "Carga: 42!";
    QTest::newRow("field name in any case") << "[car_codigo]" << load << none << "42";
    QTest::newRow("field of a named source") << "[empresa.\"FL_DESCRICAO\"]" << load << none << "Laticínio Serra Azul Ltda";
    // With an empty master row, the qualified field can only come from the named source.
    QTest::newRow("angle-bracket form") << "[<empresa.\"CID_UF\">]" << QVariantMap() << none << "MG";
    // FL_BAIRRO exists only in the empresa source, so an unqualified name falls through to the
    // other sources.
    QTest::newRow("field of another source, unqualified") << "[FL_BAIRRO]" << load << none << "Zona Rural";
    // CID_NOME is in both rows, and the master row's value is the one expected.
    QTest::newRow("master row wins over another source") << "[CID_NOME]" << QVariantMap{{QStringLiteral("CID_NOME"), QStringLiteral("Arcos")}} << none << "Arcos";
    QTest::newRow("concatenation") << "[CID_NOME + ' / ' + CID_UF]" << load << none << "Formiga / MG";
    QTest::newRow("two expressions") << "[CID_NOME] / [CID_UF]" << load << none << "Formiga / MG";
    QTest::newRow("sum of numbers") << "[A + B]" << load << none << "5";
    QTest::newRow("number joined to text") << "['Nro ' + A]" << load << none << "Nro 2";
    // A null field prints as nothing and leaves the text around it in place.
    QTest::newRow("null field") << "Valor: [NADA]." << load << none << "Valor: .";
    QTest::newRow("double, decimal comma") << "[V]" << QVariantMap{{QStringLiteral("V"), 1234.5}} << none << "1234,5";
    QTest::newRow("double, whole") << "[V]" << QVariantMap{{QStringLiteral("V"), 2.0}} << none << "2";
    QTest::newRow("double, large, no grouping") << "[V]" << QVariantMap{{QStringLiteral("V"), 12345678.25}} << none << "12345678,25";
    // 0.1 + 0.2 is not stored as exactly 0.3, yet the expected text is 0,3, so the floating-point
    // noise must not reach the page.
    QTest::newRow("double, shortest form") << "[V]" << QVariantMap{{QStringLiteral("V"), 0.1 + 0.2}} << none << "0,3";
    QTest::newRow("date") << "[V]" << QVariantMap{{QStringLiteral("V"), QDate(2026, 12, 1)}} << none << "01/12/2026";
    QTest::newRow("date and time") << "[V]" << QVariantMap{{QStringLiteral("V"), QDateTime(QDate(2026, 12, 1), QTime(7, 5, 9))}} << none << "01/12/2026 07:05:09";
    // Brackets that do not form a complete, non-empty expression print as they stand instead of
    // raising an error.
    QTest::newRow("unclosed bracket stays") << "a [b" << load << none << "a [b";
    QTest::newRow("empty brackets stay") << "a [] b" << load << none << "a [] b";
    // A ']' inside a quoted literal does not close the expression.
    QTest::newRow("bracket inside a literal") << "[']' + 'x']" << load << none << "]x";
    QTest::newRow("quoted variable")
        << "[periodo]" << load
        << QVariantMap{{QStringLiteral("periodo"), QStringLiteral("'Período: 01/12/2026 até 31/12/2026 - Rota: 7'")}}
        << "Período: 01/12/2026 até 31/12/2026 - Rota: 7";
    // Variable names match regardless of case, and a doubled quote inside a literal reads as one
    // quote.
    QTest::newRow("doubled quote inside a variable")
        << "[PERIODO]" << load << QVariantMap{{QStringLiteral("periodo"), QStringLiteral("'Olho d''Água'")}} << "Olho d'Água";
    // quoteString must escape the text so that the variable evaluates back to exactly what was
    // given, quotes and brackets included.
    QTest::newRow("quoteString round trip")
        << "[t]" << load << QVariantMap{{QStringLiteral("t"), quoteString(QStringLiteral("it's ''x'' [y]"))}} << "it's ''x'' [y]";
    // A variable's value is evaluated over the current row, so it can reach fields: here it joins
    // a literal to CAR_CODIGO 42.
    QTest::newRow("variable over a field")
        << "[v]" << load << QVariantMap{{QStringLiteral("v"), QStringLiteral("'Carga ' + CAR_CODIGO")}} << "Carga 42";
    // An empty date mask, with its runs of spaces, must come through quoteString unchanged.
    QTest::newRow("empty mask in a quoted variable")
        << "[periodo]" << load << QVariantMap{{QStringLiteral("periodo"), quoteString(QStringLiteral("Período:   /  /     até   /  /    "))}}
        << "Período:   /  /     até   /  /    ";
}

void TestBandReport::memoText()
{
    QFETCH(QString, text);
    QFETCH(QVariantMap, row);
    QFETCH(QVariantMap, variables);
    QFETCH(QString, expected);
    const Expanded result = expand(text, row, variables);
    QCOMPARE(result.error, QString());
    QCOMPARE(result.text, expected);

    // Display formats apply to every expression of the memo.
    if (QByteArray(QTest::currentDataTag()) == "double, decimal comma") {
        // Both format cases reuse the "[V]" memo of that data row. 3.14159 with 0.00 gives 3,14,
        // and #,##0.00 groups thousands with dots in this locale.
        QCOMPARE(expand(text, {{QStringLiteral("V"), 3.14159}}, {}, DisplayFormat{QStringLiteral("0.00")}).text, QStringLiteral("3,14"));
        QCOMPARE(expand(text, {{QStringLiteral("V"), 1234567.891}}, {}, DisplayFormat{QStringLiteral("#,##0.00")}).text, QStringLiteral("1.234.567,89"));
    }
    // The date-only format drops the time from 01/12/2026 07:05:09.
    if (QByteArray(QTest::currentDataTag()) == "date and time")
        QCOMPARE(expand(text, row, variables, DisplayFormat{QStringLiteral("dd/MM/yyyy")}).text, QStringLiteral("01/12/2026"));
}

void TestBandReport::badExpressionStopsThePreparation_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("periodo");
    QTest::addColumn<QString>("errorPart");

    QTest::newRow("unknown field") << "[CAR_NAOEXISTE]" << "'x'" << "CAR_NAOEXISTE";
    QTest::newRow("unknown source") << "[outra.\"CAR_CODIGO\"]" << "'x'" << "outra";
    QTest::newRow("field missing from a source") << "[empresa.\"CAR_CODIGO\"]" << "'x'" << "CAR_CODIGO";
    // Text that is not a quoted literal is parsed as an expression and fails. The third column
    // holds a fragment that the message must contain.
    QTest::newRow("unquoted variable text") << "[periodo]" << "Período: 01/12/2026" << "Período";
    QTest::newRow("unterminated literal in variable") << "[periodo]" << "'Período" << "aspas";
    QTest::newRow("dangling plus") << "[CAR_CODIGO +]" << "'x'" << "fim";
    // A variable whose value is its own name must be reported as an error, not expanded without
    // end.
    QTest::newRow("self-referencing variable") << "[periodo]" << "periodo" << "periodo";
}

void TestBandReport::badExpressionStopsThePreparation()
{
    QFETCH(QString, text);
    QFETCH(QString, periodo);
    QFETCH(QString, errorPart);
    // Every case evaluates against one row holding only CAR_CODIGO, with periodo taken from the
    // data. The error text need only contain the given fragment.
    const Expanded result = expand(text, {{QStringLiteral("CAR_CODIGO"), 1}}, {{QStringLiteral("periodo"), periodo}});
    QVERIFY2(result.error.contains(errorPart), qPrintable(result.error));
}

void TestBandReport::groupsFollowRunsOfTheGroupValue_data()
{
    QTest::addColumn<QVariantList>("keys");
    QTest::addColumn<QString>("expected");

    QTest::newRow("three groups")
        << QVariantList{1, 1, 2, 3, 3, 3}
        << "Carga: 1|1|2|Fim 1 (2)|Carga: 2|1|Fim 2 (3)|Carga: 3|1|2|3|Fim 3 (6)";
    QTest::newRow("a value coming back opens a new group")
        << QVariantList{5, 6, 5}
        << "Carga: 5|1|Fim 5 (1)|Carga: 6|1|Fim 6 (2)|Carga: 5|1|Fim 5 (3)";
    QTest::newRow("nulls form one group")
        << QVariantList{QVariant(), QVariant(), 1}
        << "Carga: |1|2|Fim  (2)|Carga: 1|1|Fim 1 (3)";
    QTest::newRow("single row") << QVariantList{9} << "Carga: 9|1|Fim 9 (1)";
}

void TestBandReport::groupsFollowRunsOfTheGroupValue()
{
    QFETCH(QVariantList, keys);
    QFETCH(QString, expected);

    QList<QVariantMap> rows;
    int seq = 0;
    QVariant last;
    for (int i = 0; i < keys.size(); ++i) {
        // COL_SEQU numbers the rows within each run of equal keys and restarts at 1 when the key
        // changes. The isNull() check lets a null key continue only a run of nulls. Keys 1, 1, 2
        // give 1, 2, 1.
        seq = (i > 0 && keys.at(i) == last && keys.at(i).isNull() == last.isNull()) ? seq + 1 : 1;
        last = keys.at(i);
        rows.append({{QStringLiteral("CAR_CODIGO"), keys.at(i)}, {QStringLiteral("COL_SEQU"), seq}});
    }
    MemoryDataSource source(rows);
    Report report;
    report.addDataSource(QStringLiteral("IBXQuery1"), &source);
    // The group condition is written with brackets here. nestedGroupsCloseInnerFirst uses bare
    // names, and both forms are expected to work.
    Band *group = report.addGroupHeader(10, QStringLiteral("[CAR_CODIGO]"));
    group->addMemo(2, 0, 35, 4, QStringLiteral("Carga: [CAR_CODIGO]")).setBold();
    report.addMasterData(4, QStringLiteral("IBXQuery1"))->addMemo(0, 0, 8, 4, QStringLiteral("[COL_SEQU]"));
    Band *footer = report.addGroupFooter(group, 6);
    // [Line#] in the footer is expected to give the running count of master rows printed so far,
    // not the count within the group. Keys 1, 1, 2 give Fim 1 (2) and then Fim 2 (3).
    footer->addMemo(0, 0, 50, 3, QStringLiteral("Fim [CAR_CODIGO] ([Line#])"));
    footer->addHLine(0, 3, 190);

    const PreparedReport prepared = report.prepare();
    QCOMPARE(sequence(prepared), expected);

    // The footer's rule sits 3 mm into the band, across the printable width.
    int rules = 0;
    for (const DrawItem &item : prepared.pages.at(0).items) {
        if (item.kind != ReportObject::Line)
            continue;
        ++rules;
        QCOMPARE(item.band, BandType::GroupFooter);
        // The rule drawn from 0 to 190 within the band lands at 10 to 200 on the page, moved by
        // the 10 mm left margin.
        QCOMPARE(item.line.x1(), 10.0);
        QCOMPARE(item.line.x2(), 200.0);
        QCOMPARE(item.line.y1(), item.line.y2());
    }
    // There is one rule per footer, so the count matches the number of Fim texts, the null group's
    // "Fim  (2)" included.
    QCOMPARE(rules, int(expected.count(QStringLiteral("Fim"))));
}

void TestBandReport::nestedGroupsCloseInnerFirst()
{
    MemoryDataSource source({
        {{QStringLiteral("ROTA"), 1}, {QStringLiteral("CARGA"), 10}},
        {{QStringLiteral("ROTA"), 1}, {QStringLiteral("CARGA"), 11}},
        {{QStringLiteral("ROTA"), 2}, {QStringLiteral("CARGA"), 11}},
    });
    Report report;
    report.addDataSource(QStringLiteral("q"), &source);
    // Groups nest in the order they are added, ROTA outside and CARGA inside, and the footers
    // close the inner group before the outer one.
    Band *outer = report.addGroupHeader(5, QStringLiteral("ROTA"));
    outer->addMemo(0, 0, 50, 5, QStringLiteral("R[ROTA]"));
    Band *inner = report.addGroupHeader(5, QStringLiteral("q.\"CARGA\""));
    inner->addMemo(0, 0, 50, 5, QStringLiteral("C[CARGA]"));
    report.addMasterData(5, QStringLiteral("q"))->addMemo(0, 0, 50, 5, QStringLiteral("d"));
    report.addGroupFooter(inner, 5)->addMemo(0, 0, 50, 5, QStringLiteral("/C[CARGA]"));
    report.addGroupFooter(outer, 5)->addMemo(0, 0, 50, 5, QStringLiteral("/R[ROTA]"));

    // The same load code under another route still opens a new inner group.
    QCOMPARE(sequence(report.prepare()),
             QStringLiteral("R1|C10|d|/C10|C11|d|/C11|/R1|R2|C11|d|/C11|/R2"));
}

void TestBandReport::pageHeaderOnEveryPageAndTotalPages()
{
    // 277 mm printable less a 5 mm page footer: page 1 holds 34 + 6 + 58 x 4,
    // the next pages 34 + 59 x 4; the last row goes to a third page.
    MemoryDataSource rows(fixture::routes(58 + 59 + 1));
    MemoryDataSource company({fixture::company()});
    Report report;
    fixture::buildRouteReport(report, &rows, &company);
    Band *footer = report.addPageFooter(5);
    footer->addMemo(0, 0, 190, 5, QStringLiteral("Rodapé [Page#]/[TotalPages#]"));

    const PreparedReport prepared = report.prepare();
    QCOMPARE(prepared.pageCount(), 3);

    int dataRows = 0;
    // Every page repeats the header texts with its own page number and the final total of 3. The
    // total therefore also appears on pages laid out before the last one.
    for (int p = 0; p < prepared.pageCount(); ++p) {
        const PreparedPage &page = prepared.pages.at(p);
        const QStringList texts = page.texts();
        QCOMPARE(texts.value(0), QStringLiteral("Relação de Visitas"));
        QCOMPARE(texts.value(1), QStringLiteral("Página %1 de 3").arg(p + 1));
        QCOMPARE(texts.value(2), QStringLiteral("Laticínio Serra Azul Ltda"));
        QCOMPARE(texts.value(3), QStringLiteral("Rodovia MG-050, km 12 - Zona Rural"));
        QCOMPARE(texts.value(4), QStringLiteral("Período: 01/12/2026 até 31/12/2026"));
        QCOMPARE(texts.contains(QStringLiteral("Rota")), p == 0);
        QCOMPARE(texts.last(), QStringLiteral("Rodapé %1/3").arg(p + 1));

        double firstRowTop = -1;
        double lastRowBottom = 0;
        for (const DrawItem &item : page.items) {
            // Nothing may cross the bottom of the printable area at 287 mm. The 1e-9 absorbs
            // floating-point sums of band heights.
            QVERIFY2(item.rect.bottom() <= 287 + 1e-9, qPrintable(item.text));
            if (item.band == BandType::PageFooter)
                QCOMPARE(item.rect.top(), 297.0 - 10 - 5);
            // Picks one item per data row: the unnamed CAR_ROTA memo, the only master item whose
            // left edge is at 11 mm.
            if (item.band != BandType::MasterData || item.objectName.isEmpty() == false || item.rect.left() != 11)
                continue;
            ++dataRows;
            QCOMPARE(item.text, QString::number(dataRows)); // rows continue across pages in order
            if (firstRowTop < 0)
                firstRowTop = item.rect.top();
            lastRowBottom = item.rect.bottom();
        }
        // Rows start under the caption only on page 1. Elsewhere they follow the 34 mm page header
        // directly, because the column header does not repeat here.
        QCOMPARE(firstRowTop, p == 0 ? 10.0 + 34 + 6 : 10.0 + 34);
        QVERIFY(lastRowBottom <= 297 - 10 - 5 + 1e-9);
    }
    QCOMPARE(dataRows, 118);

    // One row fewer fits on two pages, and the count follows.
    rows.setRows(fixture::routes(58 + 59));
    // 117 rows fill pages 1 and 2 exactly (58 + 59), so no third page is made.
    QCOMPARE(report.prepare().pageCount(), 2);
}

void TestBandReport::emptySourceGivesOnePageWithTheHeaderOnly()
{
    // No rows; the column names are given separately because no row can carry them.
    MemoryDataSource rows(QList<QVariantMap>(), {QStringLiteral("CAR_ROTA"), QStringLiteral("ROT_DESCRICAO"), QStringLiteral("TOTAL")});
    MemoryDataSource company({fixture::company()});
    Report report;
    fixture::buildRouteReport(report, &rows, &company);
    report.pageHeader()->addMemo(0, 30, 50, 4, QStringLiteral("[ROT_DESCRICAO]")); // master field before any row: empty

    const PreparedReport prepared = report.prepare();
    // Only page header items are expected: neither the column header nor any data band prints when
    // there are no rows.
    QCOMPARE(prepared.pageCount(), 1);
    for (const DrawItem &item : prepared.pages.at(0).items)
        QCOMPARE(item.band, BandType::PageHeader);
    QCOMPARE(prepared.pages.at(0).texts().value(1), QStringLiteral("Página 1 de 1"));
    // The memo added last to the page header prints an empty text, and that empty text still
    // counts as an item.
    QCOMPARE(prepared.pages.at(0).texts().last(), QString());
}

void TestBandReport::pictureIsScaledIntoItsBox_data()
{
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<bool>("keepAspect");
    QTest::addColumn<bool>("center");
    QTest::addColumn<QRectF>("expected"); // on the page, mm

    // The box is 26 x 26 mm at the printable area's corner (10, 10).
    QTest::newRow("wide image, aspect kept") << QSize(200, 100) << true << false << QRectF(10, 10, 26, 13);
    // A 50 x 100 image kept in proportion in a 26 mm box is 13 mm wide. Centring moves it (26 -
    // 13) / 2 = 6.5 mm to the right, to 16.5 mm.
    QTest::newRow("tall image, aspect kept, centred") << QSize(50, 100) << true << true << QRectF(16.5, 10, 13, 26);
    // A 4 x 4 image is scaled up to fill the box, not drawn at its pixel size.
    QTest::newRow("small image grows to the box") << QSize(4, 4) << true << false << QRectF(10, 10, 26, 26);
    // Without the aspect kept, the 2:1 image is stretched to fill the whole square.
    QTest::newRow("stretched") << QSize(200, 100) << false << false << QRectF(10, 10, 26, 26);
}

void TestBandReport::pictureIsScaledIntoItsBox()
{
    QFETCH(QSize, imageSize);
    QFETCH(bool, keepAspect);
    QFETCH(bool, center);
    QFETCH(QRectF, expected);

    QImage logo(imageSize, QImage::Format_RGB32);
    logo.fill(QColor(255, 0, 0));
    MemoryDataSource company({fixture::company(fixture::png(logo))});
    Report report;
    report.addDataSource(QStringLiteral("frxDBDataset1"), &company);
    // The picture reads [FL_LOGO] from frxDBDataset1, the only source. There is no master band, so
    // only the page header prints.
    PictureObject &picture = report.addPageHeader(34)->addPicture(0, 0, 26, 26, QStringLiteral("[FL_LOGO]"));
    picture.keepAspectRatio = keepAspect;
    picture.center = center;

    const PreparedReport prepared = report.prepare();
    QCOMPARE(prepared.pages.at(0).items.size(), 1);
    const DrawItem &item = prepared.pages.at(0).items.at(0);
    // box is the object's full frame on the page, and rect is where the image itself is drawn
    // inside it.
    QCOMPARE(item.box, QRectF(10, 10, 26, 26));
    QVERIFY2(qAbs(item.rect.left() - expected.left()) < 1e-9 && qAbs(item.rect.top() - expected.top()) < 1e-9
                 && qAbs(item.rect.width() - expected.width()) < 1e-9 && qAbs(item.rect.height() - expected.height()) < 1e-9,
             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(item.rect.left()).arg(item.rect.top()).arg(item.rect.width()).arg(item.rect.height())));

    // Painted: red inside the scaled rectangle, white around it within the box.
    const double dpi = 96;
    // Pixels per millimetre at 96 dpi are about 3.78, so a point at 37 mm maps to pixel column
    // 139.
    const double k = dpi / 25.4;
    const QImage page = renderPage(prepared, 0, dpi);
    auto at = [&](double xmm, double ymm) { return page.pixelColor(int(xmm * k), int(ymm * k)); };
    QCOMPARE(at(expected.center().x(), expected.center().y()), QColor(255, 0, 0));
    // The samples sit 0.5 mm inside the corners, so rounding at the edges can't move them off the
    // image.
    QCOMPARE(at(expected.left() + 0.5, expected.bottom() - 0.5), QColor(255, 0, 0));
    QCOMPARE(at(expected.right() - 0.5, expected.top() + 0.5), QColor(255, 0, 0));
    // Only the wide image leaves room below it inside the box (its bottom is at 23 mm). Only the
    // centred one leaves room to its left (it starts at 16.5 mm).
    if (expected.bottom() < 35)
        QCOMPARE(at(expected.left() + 1, expected.bottom() + 1), QColor(Qt::white));
    if (expected.left() > 11)
        QCOMPARE(at(expected.left() - 1, expected.top() + 1), QColor(Qt::white));
    QCOMPARE(at(37, 20), QColor(Qt::white)); // right of the box

    // A blob that is no picture draws nothing and does not stop the report.
    company.setRows({fixture::company("not a picture")});
    // The same report is prepared again after the row is replaced. The bytes can't be decoded as
    // an image, so no item is made and no error is raised.
    QVERIFY(report.prepare().pages.at(0).items.isEmpty());
}

void TestBandReport::pdfExportReadsBackInOrder()
{
    if (fixture::pdfTool(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QImage logo(40, 40, QImage::Format_RGB32);
    logo.fill(Qt::blue);
    // 62 rows: with no page footer, 34 + 6 + 59 x 4 = 276 mm fills page 1, which leaves rows 60 to
    // 62 for page 2.
    MemoryDataSource rows(fixture::routes(59 + 3));
    MemoryDataSource company({fixture::company(fixture::png(logo))});
    Report report;
    fixture::buildRouteReport(report, &rows, &company);
    const PreparedReport prepared = report.prepare();
    QCOMPARE(prepared.pageCount(), 2);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("visitas.pdf"));
    QString error;
    QVERIFY2(exportPdf(prepared, path, &error), qPrintable(error));

    // -layout keeps the page's reading order, and the trailing "-" sends the text to stdout.
    const QString text = fixture::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    QString missing;
    // pdftotext marks each page break with a form feed, so the page 2 texts must come after it.
    QVERIFY2(fixture::inOrder(text, {QStringLiteral("Relação de Visitas"), QStringLiteral("Página 1 de 2"),
                                     QStringLiteral("Laticínio Serra Azul Ltda"), QStringLiteral("Rodovia MG-050, km 12 - Zona Rural"),
                                     QStringLiteral("Período: 01/12/2026 até 31/12/2026"), QStringLiteral("Rota"),
                                     QStringLiteral("Qtde Coleta"), QStringLiteral("Rota 1"), QStringLiteral("1000,5"),
                                     QStringLiteral("Rota 59"), QStringLiteral("59029,5"), QStringLiteral("\f"),
                                     QStringLiteral("Relação de Visitas"), QStringLiteral("Página 2 de 2"),
                                     QStringLiteral("Rota 60"), QStringLiteral("Rota 62")},
                             &missing),
             qPrintable(QStringLiteral("missing or out of order: %1\n%2").arg(missing, text)));

    const QString info = fixture::runTool(QStringLiteral("pdfinfo"), {path});
    // pdfinfo and pdffonts are optional, and a null result means the tool did not run, so its
    // checks are left out. The title must reach the document info, and the font list must name
    // LiberationSans or Arial.
    if (!info.isNull()) {
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))), qPrintable(info));
        QVERIFY2(info.contains(QStringLiteral("(A4)")), qPrintable(info));
        QVERIFY2(info.contains(QStringLiteral("Relação de Visitas")), qPrintable(info));
    }
    const QString fonts = fixture::runTool(QStringLiteral("pdffonts"), {path});
    if (!fonts.isNull())
        QVERIFY2(fonts.contains(QStringLiteral("LiberationSans")) || fonts.contains(QStringLiteral("Arial")), qPrintable(fonts));

    // A folder that does not exist: refused with a reason, nothing pretended.
    QVERIFY(!exportPdf(prepared, dir.filePath(QStringLiteral("nao/existe.pdf")), &error));
    // The refused export must also leave a message in error.
    QVERIFY(!error.isEmpty());
}

void TestBandReport::sourcesAreRewoundAndClosedEachRun()
{
    CountingSource rows(fixture::routes(3));
    CountingSource company({fixture::company()});
    Report report;
    fixture::buildRouteReport(report, &rows, &company);

    // Moves the source off its first row before prepare(). The count of 3 routes then shows that
    // each run rewinds it.
    rows.first();
    rows.next();
    rows.next(); // left mid-way by someone else
    QCOMPARE(sequence(report.prepare()).count(QStringLiteral("Rota ")), 3);
    QCOMPARE(sequence(report.prepare()).count(QStringLiteral("Rota ")), 3);
    // Each of the two runs opens both sources once but closes only the master rows.
    QCOMPARE(rows.opened, 2);
    QCOMPARE(rows.closed, 2);
    QCOMPARE(company.opened, 2);
    QCOMPARE(company.closed, 0); // the company row stays open between runs

    // A failing run still closes what it opened.
    report.masterData()->addMemo(0, 0, 5, 4, QStringLiteral("[SEM_CAMPO]"));
    // The unknown field makes evaluation throw. The master source is still closed on the way out,
    // so its count goes from 2 to 3.
    QVERIFY_THROWS_EXCEPTION(ReportError, report.prepare());
    QCOMPARE(rows.closed, 3);
}

void TestBandReport::pdfExportFailureKeepsTheExistingFile()
{
    MemoryDataSource rows(fixture::routes(70));
    MemoryDataSource company({fixture::company()});
    Report report;
    fixture::buildRouteReport(report, &rows, &company);
    const PreparedReport prepared = report.prepare();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("visitas.pdf"));
    // The bytes of an earlier export, compared byte for byte after the failed write.
    const QByteArray before("%PDF-1.4 an earlier export\n");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    fixture::ReadOnlyFolder lock(dir.path());
    // When neither permissions nor chattr can lock the folder, the failure can't be provoked, so
    // the test is skipped.
    if (!lock.ok())
        QSKIP("this user can write into any folder");
    QString error;
    QVERIFY(!exportPdf(prepared, path, &error));
    QVERIFY(!error.isEmpty());
    // Unlocked before the second export, which needs to write into the folder.
    lock.release();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    // Hidden files are listed too, so any temporary file left behind would raise the count above
    // 1.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary left over

    // Written: the new report replaces the old file whole.
    QVERIFY2(exportPdf(prepared, path, &error), qPrintable(error));
    file.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    QVERIFY(after.startsWith("%PDF-"));
    // A full report is larger than the short earlier content, which shows the new report replaced
    // the old file and did not leave it in place.
    QVERIFY(after.size() > before.size());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestBandReport::groupHeaderGoesToTheNextPageWithItsFirstRow_data()
{
    QTest::addColumn<int>("firstGroupRows");
    QTest::addColumn<int>("secondHeaderPage");
    QTest::addColumn<double>("secondHeaderTop");

    // 277 mm of paper: the first group takes 20 + rows x 10 + 7.
    QTest::newRow("header and row fit exactly") << 22 << 0 << 257.0;
    // With 22 rows, group 1 ends at 10 + 20 + 220 + 7 = 257 mm, and the header and its row end
    // exactly at 287. With 23 rows it ends at 267: the header alone would end at 287, but its 10
    // mm row would not fit, so both move to page 2 at 10 mm.
    QTest::newRow("only the header would fit") << 23 << 1 << 10.0;
    // With 24 rows, group 1 ends at 277 mm, and even the header alone would reach 297.
    QTest::newRow("not even the header fits") << 24 << 1 << 10.0;
}

void TestBandReport::groupHeaderGoesToTheNextPageWithItsFirstRow()
{
    QFETCH(int, firstGroupRows);
    QFETCH(int, secondHeaderPage);
    QFETCH(double, secondHeaderTop);

    // Group 1 takes its row count from the data column, while group 2 always has 3 rows, so only
    // the second header's place varies.
    QList<QVariantMap> rows;
    for (int i = 1; i <= firstGroupRows; ++i)
        rows.append({{QStringLiteral("CARGA"), 1}, {QStringLiteral("SEQ"), i}});
    for (int i = 1; i <= 3; ++i)
        rows.append({{QStringLiteral("CARGA"), 2}, {QStringLiteral("SEQ"), i}});
    MemoryDataSource source(rows);
    Report report;
    report.addDataSource(QStringLiteral("q"), &source);
    Band *group = report.addGroupHeader(20, QStringLiteral("CARGA"));
    group->addMemo(0, 0, 50, 5, QStringLiteral("Carga [CARGA]"));
    report.addMasterData(10, QStringLiteral("q"))->addMemo(0, 0, 50, 5, QStringLiteral("[CARGA].[SEQ]"));
    report.addGroupFooter(group, 7)->addHLine(0, 3, 190);

    const PreparedReport prepared = report.prepare();
    bool found = false;
    for (int p = 0; p < prepared.pageCount(); ++p) {
        const QList<DrawItem> &items = prepared.pages.at(p).items;
        for (int i = 0; i < items.size(); ++i) {
            if (items.at(i).band != BandType::GroupHeader)
                continue;
            // Every header has its first row right below it, on its own page.
            QVERIFY2(i + 1 < items.size(), qPrintable(QStringLiteral("header alone at the foot of page %1").arg(p + 1)));
            QCOMPARE(items.at(i + 1).band, BandType::MasterData);
            // The first row starts right where the 20 mm header ends, on the same page.
            QCOMPARE(items.at(i + 1).rect.top(), items.at(i).rect.top() + 20);
            if (items.at(i).text == QLatin1String("Carga 2")) {
                found = true;
                QCOMPARE(p, secondHeaderPage);
                QCOMPARE(items.at(i).rect.top(), secondHeaderTop);
                QCOMPARE(items.at(i + 1).text, QStringLiteral("2.1"));
            }
        }
    }
    QVERIFY(found);
}

void TestBandReport::columnHeaderRepeatedOnEveryPage()
{
    MemoryDataSource rows(fixture::routes(59 + 59 + 1));
    MemoryDataSource company({fixture::company()});
    Report report;
    fixture::buildRouteReport(report, &rows, &company);
    report.columnHeader()->repeatOnEveryPage = true;

    // 34 + 6 + 59 x 4 fills each page to the millimetre.
    const PreparedReport prepared = report.prepare();
    // No page footer here: 34 + 6 + 59 x 4 = 276 of the 277 mm, so the 119 rows take pages of 59,
    // 59 and 1.
    QCOMPARE(prepared.pageCount(), 3);
    int row = 0;
    for (int p = 0; p < prepared.pageCount(); ++p) {
        const QStringList texts = prepared.pages.at(p).texts();
        QCOMPARE(texts.count(QStringLiteral("Qtde Coleta")), 1);
        // The two caption memos stay next to each other, in their band order, on every page.
        QCOMPARE(texts.indexOf(QStringLiteral("Rota")), texts.indexOf(QStringLiteral("Qtde Coleta")) - 1);
        for (const DrawItem &item : prepared.pages.at(p).items) {
            if (item.band == BandType::ColumnHeader)
                QCOMPARE(item.rect.top(), 10.0 + 34);
            if (item.band == BandType::MasterData && item.rect.left() == 11) {
                // Rows 1, 60 and 119 are the first on their pages, and each must start at 50 mm,
                // under the 34 mm header and the 6 mm caption.
                if (item.text == QString::number(row + 1) && (row % 59) == 0)
                    QCOMPARE(item.rect.top(), 10.0 + 34 + 6); // first row of each page below the captions
                ++row;
            }
        }
    }
    QCOMPARE(row, 119);

    // No data, no captions: the page shows its header only.
    rows.setRows({});
    // Without rows the column header is left out too, even when it is set to repeat.
    QVERIFY(!report.prepare().pages.at(0).texts().contains(QStringLiteral("Qtde Coleta")));
}

void TestBandReport::groupHeaderRepeatedWhereItsRowsContinue()
{
    // 277 mm: page 1 holds header 20 + 25 rows; group 1's 30 rows go on over page 2.
    QList<QVariantMap> rows;
    for (int i = 1; i <= 30; ++i)
        rows.append({{QStringLiteral("CARGA"), 1}, {QStringLiteral("SEQ"), i}, {QStringLiteral("OUTRO"), i * 10}});
    for (int i = 1; i <= 2; ++i)
        rows.append({{QStringLiteral("CARGA"), 2}, {QStringLiteral("SEQ"), i}, {QStringLiteral("OUTRO"), 0}});
    MemoryDataSource source(rows);
    Report report;
    report.addDataSource(QStringLiteral("q"), &source);
    Band *group = report.addGroupHeader(20, QStringLiteral("CARGA"));
    group->addMemo(0, 0, 50, 5, QStringLiteral("Carga [CARGA] ([OUTRO])"));
    group->repeatOnEveryPage = true;
    report.addMasterData(10, QStringLiteral("q"))->addMemo(0, 0, 50, 5, QStringLiteral("[CARGA].[SEQ]"));
    report.addGroupFooter(group, 7)->addMemo(0, 0, 50, 5, QStringLiteral("Fim [CARGA]"));

    const PreparedReport prepared = report.prepare();
    QCOMPARE(prepared.pageCount(), 2);
    const QStringList page1 = prepared.pages.at(0).texts();
    const QStringList page2 = prepared.pages.at(1).texts();
    QCOMPARE(page1.first(), QStringLiteral("Carga 1 (10)"));
    // Page 1 ends at row 25: 20 + 25 x 10 = 270 mm, and a 26th row would reach 280 of 277.
    QCOMPARE(page1.last(), QStringLiteral("1.25"));
    // Page 2 opens with the group's header as it first printed, then its next row.
    QCOMPARE(page2.mid(0, 3), (QStringList{QStringLiteral("Carga 1 (10)"), QStringLiteral("1.26"), QStringLiteral("1.27")}));
    // The (10) is OUTRO from the group's first row, where row 26 would give 260. The header text
    // occurs only once on page 2.
    QCOMPARE(page2.count(QStringLiteral("Carga 1 (10)")), 1);
    QCOMPARE(page2.mid(page2.indexOf(QStringLiteral("Fim 1"))),
             (QStringList{QStringLiteral("Fim 1"), QStringLiteral("Carga 2 (0)"), QStringLiteral("2.1"), QStringLiteral("2.2"),
                          QStringLiteral("Fim 2")}));
    // Item 1 on page 2 is row 1.26, placed at 30 mm, under the reprinted 20 mm header.
    QCOMPARE(prepared.pages.at(1).items.at(1).rect.top(), 10.0 + 20);

    // Off (the default): the rows continue at the top of the page.
    group->repeatOnEveryPage = false;
    // The same report is prepared again with the flag off, and row 1.26 becomes the first text of
    // page 2.
    QCOMPARE(report.prepare().pages.at(1).texts().first(), QStringLiteral("1.26"));
}

void TestBandReport::growingMemoPushesWhatIsBelowIt()
{
    const QString longName = QStringLiteral("Cooperativa Agropecuária dos Produtores de Leite do Alto Paranaíba e "
                                            "Triângulo Mineiro Limitada - Unidade de Recebimento Zona Rural Norte");
    MemoryDataSource source({
        {{QStringLiteral("NOME"), longName}, {QStringLiteral("QTDE"), 10}},
        {{QStringLiteral("NOME"), QStringLiteral("Curto")}, {QStringLiteral("QTDE"), 20}},
    });
    Report report;
    report.addDataSource(QStringLiteral("q"), &source);
    Band *data = report.addMasterData(6, QStringLiteral("q"));
    // Only the name memo may grow. The Qtde memo beside it and the rule 5 mm down are fixed, and
    // the checks below tell their moves apart.
    data->addMemo(10, 0, 76, 4, QStringLiteral("[NOME]")).setCanGrow().setName(QStringLiteral("Nome"));
    data->addMemo(89, 0, 18, 4, QStringLiteral("[QTDE]")).setName(QStringLiteral("Qtde"));
    data->addHLine(0, 5, 190).setName(QStringLiteral("Regua"));

    const PreparedReport prepared = report.prepare();
    QMap<QString, QList<QRectF>> at;
    for (const DrawItem &item : prepared.pages.at(0).items)
        at[item.objectName].append(item.rect);
    // Items are grouped by object name in print order, so at(0) belongs to the first row and at(1)
    // to the second.
    const QRectF grown = at.value(QStringLiteral("Nome")).at(0);
    QVERIFY2(grown.height() >= 8, qPrintable(QString::number(grown.height())));  // two lines at least
    QCOMPARE(grown.width(), 76.0);
    // The growth added to the band shifts the rule and the whole next band by the same amount. If
    // the name takes 8 mm, that growth is 4 mm.
    const double extra = grown.height() - 4;
    QCOMPARE(at.value(QStringLiteral("Qtde")).at(0).top(), 10.0);               // beside it: stays
    QCOMPARE(at.value(QStringLiteral("Regua")).at(0).top(), 10.0 + 5 + extra);  // below it: moves down
    // The band's 6 mm height grows by the same extra amount, so row 2 starts at 16 mm plus that
    // extra.
    QCOMPARE(at.value(QStringLiteral("Nome")).at(1).top(), 10.0 + 6 + extra);   // the band grew
    QCOMPARE(at.value(QStringLiteral("Nome")).at(1).height(), 4.0);             // a short text keeps its box
    QCOMPARE(at.value(QStringLiteral("Regua")).at(1).top(), 10.0 + 6 + extra + 5);

    // The last line of the wrapped text is painted, not clipped away: ink in
    // the lower half of the grown box.
    const double dpi = 150;
    // Rendered at 150 dpi, about 5.9 pixels per millimetre, so the lower half of the grown box
    // spans enough pixels to count ink in.
    const QImage image = renderPage(prepared, 0, dpi);
    const double k = dpi / 25.4;
    const QRect lower = QRectF(grown.left() * k, (grown.top() + grown.height() / 2) * k, grown.width() * k,
                               grown.height() / 2 * k).toAlignedRect();
    int ink = 0;
    for (int y = lower.top(); y <= lower.bottom(); ++y)
        for (int x = lower.left(); x <= lower.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ++ink;
    // More than 50 dark pixels, with gray below 128, count as a line of text painted in the lower
    // half.
    QVERIFY2(ink > 50, qPrintable(QString::number(ink)));
}

QTEST_MAIN(TestBandReport)
#include "tst_bandreport.moc"
