/*
 * Drives the "Relatórios" page over real collections and ERP databases in a temporary directory.
 * Every test gets a fresh AppContext and RelatoriosPage from init, while the rows inserted once in
 * initTestCase are shared by all tests, so a test that edits them restores them. generate clicks a
 * "Gerar" button while a ui::Modal handler catches the preview dialog and keeps its
 * PreparedReport. The tests then read message boxes, the statement text and its bound parameters,
 * and the drawn items, whose positions are in millimetres.
 */
#include "common/TestDb.h"
#include "data/AppContext.h"
#include "platform/bandreport/PreviewDialog.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/MaskEdit.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Modal.h"
#include "platform/ui/NumberEdit.h"
#include "reports/PeriodReports.h"
#include "reports/RelatoriosPage.h"

#include <QBuffer>
#include <QFocusEvent>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace bandreport;
using ui::MessageBox;

namespace {

// Encodes the image as PNG bytes for the FL_LOGO column; the distance report is then expected to
// show a 200 x 100 picture.
QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Every fixture time falls in May 2024; the time text is read as hours, minutes and seconds.
QDateTime at(int day, const char *time) { return QDateTime(QDate(2024, 5, day), QTime::fromString(QString::fromLatin1(time))); }

// qFatal stops the whole run rather than one test, and callers rely on getting exactly one item
// back.
DrawItem one(const PreparedPage &page, const QString &name)
{
    const QList<DrawItem> items = page.named(name);
    if (items.size() != 1)
        qFatal("expected one item named %s, found %d", qPrintable(name), int(items.size()));
    return items.first();
}

// Texts of the data lines, one string per line ("|" between the memos).
QStringList dataLines(const PreparedPage &page)
{
    QStringList lines;
    // -1 differs from any top on the page, so the first memo always opens a line.
    double y = -1;
    for (const DrawItem &item : page.items) {
        if (item.band != BandType::MasterData || item.kind != ReportObject::Memo)
            continue;
        if (item.rect.top() != y) {
            lines.append(QString());
            y = item.rect.top();
        } else {
            lines.last() += QLatin1Char('|');
        }
        lines.last() += item.text;
    }
    return lines;
}

} // namespace

// The page "Relatórios" over real databases: its controls, the statements the
// reports run, and the pages the engine lays out (texts and positions).
class TstPeriodReports : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pageControls();
    void activationResetsDistanceDates();
    void enteringEmptyLoadDatesGivesToday();
    void loadsReportRefusesInputs_data();
    void loadsReportRefusesInputs();
    void distanceReportLayout();
    void distanceReportWithoutLoads();
    void loadsReportLayout();
    void loadsReportWithoutLoads();
    void companyRowKeptBetweenRuns();
    void withoutIntegrationCompanyBlockEmpty();
    void companyRowMissing();
    void databaseErrorOpensNoPreview();
    void routeBoxTakesWholeNumbersOnly();
    void pdfExportReadBack();

private:
    // Returns null when no child has that object name.
    template <typename T> T *find(const char *name) { return m_page->findChild<T *>(QString::fromLatin1(name)); }
    // Clicks a "Gerar" and returns the previewed report (no pages when none opened).
    PreparedReport generate(const char *button, const QString &pdfPath = QString());

    // Holds both database files for the whole run, and, declared first, it is destroyed last.
    QTemporaryDir m_dir;
    QString m_coletasPath;
    QString m_erpPath;
    std::unique_ptr<db::Database> m_coletas;   // another workstation writing
    std::unique_ptr<db::Database> m_erp;
    std::unique_ptr<AppContext> m_ctx;
    std::unique_ptr<RelatoriosPage> m_page;
    // Counts the previews generate saw; init sets it back to zero.
    int m_previews = 0;
};

// Runs once; every test then reads these same rows.
void TstPeriodReports::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // Message texts are then read back through shownTexts, lastText and shown, and cleared by
    // clearShown.
    MessageBox::setTestMode(true);
    m_coletasPath = testdb::createCollections(m_dir.path());
    m_erpPath = testdb::createErp(m_dir.path());
    m_coletas = testdb::openDatabase(m_coletasPath);
    m_erp = testdb::openDatabase(m_erpPath);

    QImage logo(200, 100, QImage::Format_RGB32);
    logo.fill(QColor(0, 0, 255));
    testdb::insertRow(*m_erp, QStringLiteral("CIDADES"), {{"CID_CODIGO", 7}, {"CID_NOME", QStringLiteral("São Gotardo")}, {"CID_UF", QStringLiteral("MG")}});
    testdb::insertRow(*m_erp, QStringLiteral("FILIAIS"),
                      {{"FL_CODIGO", 1}, {"FL_DESCRICAO", QStringLiteral("Laticínio Serra Azul Ltda")},
                       {"FL_ENDERECO", QStringLiteral("Rodovia MG-050, km 12")}, {"FL_BAIRRO", QStringLiteral("Zona Rural")},
                       {"FL_FONE", QStringLiteral("(34) 3671-1000")}, {"FL_CNPJ", QStringLiteral("12.345.678/0001-90")},
                       {"FL_INSC_EST", QStringLiteral("001.234.567")}, {"FL_CIDADE", 7}, {"FL_LOGO", png(logo)}});
    // Branch 2 has only a name. The reports shown here print branch 1's data, not that of the
    // branch PAR_FILIAL names.
    testdb::insertRow(*m_erp, QStringLiteral("FILIAIS"), {{"FL_CODIGO", 2}, {"FL_DESCRICAO", QStringLiteral("Posto de Resfriamento")}});
    testdb::insertRow(*m_erp, QStringLiteral("PARAMETROS"), {{"PAR_SEQ", 1}, {"PAR_FILIAL", 2}});

    testdb::insertRow(*m_coletas, QStringLiteral("ROTAS"), {{"ROT_CODIGO", 1}, {"ROT_DESCRICAO", QStringLiteral("Linha Lagoa Formosa")}});
    testdb::insertRow(*m_coletas, QStringLiteral("ROTAS"), {{"ROT_CODIGO", 2}, {"ROT_DESCRICAO", QStringLiteral("Linha Córrego Fundo")}});
    testdb::insertRow(*m_coletas, QStringLiteral("PRODUTORES"), {{"PRO_CLIFOR", 100}, {"CLI_RAZAO", QStringLiteral("João da Silva")}});
    testdb::insertRow(*m_coletas, QStringLiteral("PRODUTORES"), {{"PRO_CLIFOR", 101}, {"CLI_RAZAO", QStringLiteral("Maria D'Ávila")}});

    // CAR_DISTANCIAPERCORRIDA is in metres; the reports print kilometres, so 75824.8 plus load
    // 11's 1000 gives route 1's "76,82".
    auto load = [&](int code, int route, int day, double total, int count, double metres) {
        testdb::insertRow(*m_coletas, QStringLiteral("CARGAS"),
                          {{"CAR_CODIGO", code}, {"CAR_ROTA", route}, {"CAR_DATA", QDate(2024, 5, day)},
                           {"CAR_TOTALCARGA", total}, {"CAR_NUMEROCOLETAS", count}, {"CAR_DISTANCIAPERCORRIDA", metres},
                           {"CAR_DATAHORAINICIO", at(day, "05:25:00")}, {"CAR_DATAHORAFIM", at(day, "08:31:47")},
                           {"CAR_ID_APARELHO", QStringLiteral("356938035643809")}, {"CAR_FINALIZADO", QStringLiteral("S")},
                           {"CAR_TRANSMITIDO", QStringLiteral("N")}});
    };
    // Loads 10 and 11 make route 1 on 6 to 7 May: totals 1234.5 + 100 = 1334.5, 2 + 0 collections
    // and 2 loads.
    load(10, 1, 6, 1234.5, 2, 75824.8);
    load(11, 1, 7, 100, 0, 1000);      // no collections
    load(12, 9, 6, 10, 1, 500);        // route without a ROTAS row
    load(13, 2, 8, 55, 1, 2000);       // after the period
    load(14, 1, 5, 77, 1, 3000);       // before the period
    // 1e20 metres cannot fit numeric(15,2), which databaseErrorOpensNoPreview uses to make the
    // statement fail.
    load(15, 1, 20, 1, 1, 1e20);       // its distance overflows numeric(15,2)
    auto collection = [&](int load, int seq, int producer, double qty, const char *cancelled, const char *time) {
        testdb::insertRow(*m_coletas, QStringLiteral("COLETAS"),
                          {{"CAR_CODIGO", load}, {"COL_SEQU", seq}, {"COL_PRODUTOR", producer}, {"COL_QTDE", qty},
                           {"COL_CANCELADA", QString::fromLatin1(cancelled)}, {"COL_DATAHORA", at(6, time)},
                           {"COL_USUARIO", QStringLiteral("CARLOS")}});
    };
    // Sequence 2 goes in before sequence 1, so the order checked in loadsReportLayout comes from
    // COL_SEQU, not from insertion.
    collection(10, 2, 101, 634, "S", "06:40:00");
    collection(10, 1, 100, 600.5, "N", "06:10:00");
}

// A fresh context and page per test keep the box contents of one test out of the next.
void TstPeriodReports::init()
{
    MessageBox::clearShown();
    m_previews = 0;
    m_ctx = std::make_unique<AppContext>();
    m_ctx->DBColetas()->setDatabaseName(m_coletasPath);
    m_ctx->DBColetas()->open();
    m_ctx->DBQuorvel()->setDatabaseName(m_erpPath);
    m_ctx->DBQuorvel()->open();
    // Integration mode is on by default here; withoutIntegrationCompanyBlockEmpty turns it off.
    m_ctx->setIntegrationMode(true);
    m_page = std::make_unique<RelatoriosPage>(*m_ctx);
    m_page->resize(1366, 700);
}

void TstPeriodReports::cleanup()
{
    // Drops any handler first; the page is then destroyed before the context it was built over.
    ui::Modal::setHandler({});
    m_page.reset();
    m_ctx.reset();
}

// Sets a ui::Modal handler that catches the dialog opened by the click and answers it with result
// 0.
PreparedReport TstPeriodReports::generate(const char *button, const QString &pdfPath)
{
    PreparedReport shown;
    // Any modal dialog other than the preview aborts the run. The handler captures locals by
    // reference, which is why it is removed right after the click.
    ui::Modal::setHandler([&](QDialog *dialog) {
        auto *preview = qobject_cast<PreviewDialog *>(dialog);
        if (!preview)
            qFatal("a dialog other than the preview opened");
        ++m_previews;
        shown = preview->report();
        // The PDF is written while the preview is still open, through the preview's own export.
        if (!pdfPath.isEmpty() && !preview->exportPdf(pdfPath))
            qFatal("PDF export failed");
        return 0;
    });
    // The handler runs during click(), so shown is filled by the time click returns.
    find<QPushButton>(button)->click();
    ui::Modal::setHandler({});
    // If no preview opened, shown is still a default report with no pages.
    return shown;
}

void TstPeriodReports::pageControls()
{
    // Both date pairs start empty, showing only the mask's separators.
    for (const char *name : {"sDateEdit2", "sDateEdit3", "sDateEdit5", "sDateEdit6"}) {
        auto *edit = find<ui::DateEdit>(name);
        QVERIFY2(edit, name);
        QCOMPARE(edit->maskedText(), QStringLiteral("  /  /    "));
    }
    QCOMPARE(find<QPushButton>("sBitBtn7")->text(), QStringLiteral("Gerar"));
    QCOMPARE(find<QPushButton>("sBitBtn8")->text(), QStringLiteral("Gerar"));
    auto *route = find<ui::NumberEdit>("sCalcEdit1");
    QVERIFY(route);
    QCOMPARE(route->displayFormat(), QStringLiteral("0"));

    // Everything fits a 1366 x 768 screen.
    m_page->show();
    QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
    // Each named, visible child must end inside 1366 x 700; calendarButton is skipped.
    for (QWidget *w : m_page->findChildren<QWidget *>()) {
        if (!w->isVisible() || w->objectName().isEmpty() || w->objectName() == QLatin1String("calendarButton"))
            continue;
        // The widget's own origin is mapped to page coordinates, so nested children are checked
        // where they really sit.
        const QRect r(w->mapTo(m_page.get(), QPoint(0, 0)), w->size());
        QVERIFY2(r.right() < 1366 && r.bottom() < 700, qPrintable(w->objectName()));
    }

    // Tab order of the second group: route, start, end, button.
    route->setFocus();
    // Tab is sent to whatever holds focus, so each step starts from the box reached before.
    for (const char *next : {"sDateEdit5", "sDateEdit6", "sBitBtn8"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(next));
    }
}

// pageActivated writes today into both distance boxes, one holding a date and one empty, and
// leaves the load boxes as they were.
void TstPeriodReports::activationResetsDistanceDates()
{
    const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    find<ui::DateEdit>("sDateEdit2")->setDate(QDate(2020, 1, 1));
    find<ui::DateEdit>("sDateEdit3")->setText(QString());
    find<ui::DateEdit>("sDateEdit5")->setDate(QDate(2020, 1, 1));
    m_page->pageActivated();
    QCOMPARE(find<ui::DateEdit>("sDateEdit2")->maskedText(), today);
    QCOMPARE(find<ui::DateEdit>("sDateEdit3")->maskedText(), today);
    QCOMPARE(find<ui::DateEdit>("sDateEdit5")->maskedText(), QStringLiteral("01/01/2020"));
    QCOMPARE(find<ui::DateEdit>("sDateEdit6")->maskedText(), QStringLiteral("  /  /    "));
}

void TstPeriodReports::enteringEmptyLoadDatesGivesToday()
{
    const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    auto *start = find<ui::DateEdit>("sDateEdit5");
    auto *end = find<ui::DateEdit>("sDateEdit6");
    end->setDate(QDate(2024, 5, 9));
    // One tab-reason focus event is reused for both boxes; an empty box gets today, a filled one
    // keeps its date.
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(start, &in);
    QApplication::sendEvent(end, &in);
    QCOMPARE(start->maskedText(), today);
    QCOMPARE(end->maskedText(), QStringLiteral("09/05/2024")); // a date stays

    // The distance start box ignores focus, so it stays empty.
    auto *kmStart = find<ui::DateEdit>("sDateEdit2");
    QApplication::sendEvent(kmStart, &in);
    QCOMPARE(kmStart->maskedText(), QStringLiteral("  /  /    ")); // only the second group does this

    // The window coming back to the front, or a pop-up menu closing over the
    // box, is no entering: an emptied box stays empty.
    start->setText(QString());
    for (Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
        QFocusEvent back(QEvent::FocusIn, reason);
        QApplication::sendEvent(start, &back);
        QCOMPARE(start->maskedText(), QStringLiteral("  /  /    "));
    }
    // A mouse click counts as entering, so the emptied box gets today again.
    QFocusEvent click(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(start, &click);
    QCOMPARE(start->maskedText(), today);
}

// Several missing fields give one message with the lines joined by '\r'.
void TstPeriodReports::loadsReportRefusesInputs_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing") << QString() << QDate() << QDate()
                             << QStringLiteral("Necessário informar o código da Rota.\rNecessário informar Data Inicial.\rNecessário informar Data Final.");
    // Route 0 counts as missing. With the route refused, the reversed dates raise no second line.
    QTest::newRow("route 0, dates reversed") << QStringLiteral("0") << QDate(2024, 5, 7) << QDate(2024, 5, 6)
                                             << QStringLiteral("Necessário informar o código da Rota.");
    // End one day before start is refused; loadsReportWithoutLoads shows that equal dates pass.
    QTest::newRow("end one day earlier") << QStringLiteral("1") << QDate(2024, 5, 7) << QDate(2024, 5, 6)
                                         << QStringLiteral("Data Inicial deve ser menor que Data Final.");
}

void TstPeriodReports::loadsReportRefusesInputs()
{
    QFETCH(QString, route);
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QFETCH(QString, message);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
    find<ui::NumberEdit>("sCalcEdit1")->setText(route);
    find<ui::DateEdit>("sDateEdit5")->setDate(start);
    find<ui::DateEdit>("sDateEdit6")->setDate(end);
    // Focus starts on the button, so focus on the route box afterwards shows the page moved it
    // there.
    find<QPushButton>("sBitBtn8")->setFocus();

    const PreparedReport shown = generate("sBitBtn8");
    QCOMPARE(m_previews, 0);
    QCOMPARE(MessageBox::shownTexts(), QStringList{message});
    QVERIFY(find<ui::NumberEdit>("sCalcEdit1")->hasFocus());
    // An empty statement shows that nothing was prepared for the refused input.
    QVERIFY(m_page->reports().sql(periodreports::Relatorio::CargasPeriodo).isEmpty());
}

void TstPeriodReports::distanceReportLayout()
{
    find<ui::DateEdit>("sDateEdit2")->setDate(QDate(2024, 5, 6));
    find<ui::DateEdit>("sDateEdit3")->setDate(QDate(2024, 5, 7));
    // sBitBtn7 is the distance button of the first group.
    const PreparedReport report = generate("sBitBtn7");
    QCOMPARE(MessageBox::shownTexts(), QStringList());
    QCOMPARE(m_previews, 1);
    // The dates are bound, never written into the statement.
    QVERIFY(m_page->reports().sql(periodreports::Relatorio::KmPercorrida).contains(
        QStringLiteral("\nwhere car_data BETWEEN :DATAINICIAL AND :DATAFINAL \n")));
    QCOMPARE(m_page->reports().parametros(periodreports::Relatorio::KmPercorrida),
             (QVariantMap{{"DATAINICIAL", QDate(2024, 5, 6)}, {"DATAFINAL", QDate(2024, 5, 7)}}));

    QCOMPARE(report.pageCount(), 1);
    // A4 in millimetres; the 10 mm margins leave 190 mm of width.
    QCOMPARE(report.pageSizeMm, QSizeF(210, 297));
    const PreparedPage &page = report.pages.at(0);

    // Page header, at the 10 mm margins.
    const DrawItem title = one(page, QStringLiteral("Titulo"));
    QCOMPARE(title.text, QStringLiteral("Relação de Visitas"));
    QCOMPARE(title.rect, QRectF(10, 10, 190, 5));
    QVERIFY(title.font.bold && title.font.underline);
    QCOMPARE(title.font.family, QStringLiteral("Arial"));
    QCOMPARE(title.font.pointSize, 9.0);
    QCOMPARE(title.alignment, HAlign::Center);
    const DrawItem pageNo = one(page, QStringLiteral("Pagina"));
    QCOMPARE(pageNo.text, QStringLiteral("Página 1 de 1"));
    // The page number ends at 150.7 + 49.1 = 199.8, just inside the right margin.
    QCOMPARE(pageNo.rect.left(), 150.7);
    QCOMPARE(pageNo.rect.width(), 49.1);
    QCOMPARE(pageNo.alignment, HAlign::Right);
    const DrawItem logo = one(page, QStringLiteral("Logo"));
    // The logo box is 26 mm square at the top-left margin, while the picture keeps its 200 x 100
    // pixels.
    QCOMPARE(logo.box, QRectF(10, 10, 26, 26));
    QCOMPARE(logo.image.size(), QSize(200, 100));
    const QList<QPair<QString, QPair<double, QString>>> company = {
        {QStringLiteral("EmpresaNome"), {15, QStringLiteral("Laticínio Serra Azul Ltda")}},
        {QStringLiteral("EmpresaEndereco"), {19, QStringLiteral("Rodovia MG-050, km 12 - Zona Rural")}},
        {QStringLiteral("EmpresaCidade"), {23.2, QStringLiteral("São Gotardo / MG")}},
        {QStringLiteral("EmpresaCnpj"), {27.3, QStringLiteral("CNPJ: 12.345.678/0001-90 - Insc. Estadual: 001.234.567")}},
        {QStringLiteral("EmpresaFone"), {31.2, QStringLiteral("Fone: (34) 3671-1000")}},
    };
    for (const auto &line : company) {
        const DrawItem item = one(page, line.first);
        QCOMPARE(item.text, line.second.second);
        // Company lines start at x 40, clear of the logo's right edge at 36.
        QCOMPARE(item.rect.topLeft(), QPointF(40, line.second.first));
        QCOMPARE(item.rect.width(), 145.0);
    }
    const DrawItem rule = one(page, QStringLiteral("LinhaCabecalho"));
    // The dotted rule sits at y 36, the logo's bottom edge.
    QCOMPARE(rule.line, QLineF(10, 36, 200, 36));
    QCOMPARE(rule.lineStyle, LineStyle::Dotted);
    const DrawItem period = one(page, QStringLiteral("Periodo"));
    QCOMPARE(period.text, QStringLiteral("Período: 06/05/2024 até 07/05/2024"));
    QCOMPARE(period.rect.topLeft(), QPointF(11, 38));
    QCOMPARE(period.rect.width(), 174.0);
    QCOMPARE(period.font.pointSize, 10.0);
    QVERIFY(!period.font.bold && !period.font.underline);

    // Caption line once, centred over its columns, below the 34 mm header.
    const QList<QPair<QString, QPair<double, double>>> captions = {
        {QStringLiteral("Rota"), {1, 86}}, {QStringLiteral("Nro Coletas"), {89, 107}},
        {QStringLiteral("Qtde Coleta"), {109, 127}}, {QStringLiteral("Distância"), {129, 147}},
        {QStringLiteral("Cargas"), {150, 168}},
    };
    for (const auto &c : captions) {
        const DrawItem item = one(page, c.first);
        QCOMPARE(item.band, BandType::ColumnHeader);
        QCOMPARE(item.text, c.first);
        QCOMPARE(item.alignment, HAlign::Center);
        // Caption offsets count from the 10 mm left margin.
        QCOMPARE(item.rect.left(), 10 + c.second.first);
        QCOMPARE(item.rect.right(), 10 + c.second.second);
        QVERIFY(item.rect.top() >= 44 && item.rect.bottom() <= 50);
    }

    // Rows by description (the route without a ROTAS row has none and comes first).
    QCOMPARE(dataLines(page), (QStringList{QStringLiteral("9||1|10|0,5|1"),
                                           QStringLiteral("1|Linha Lagoa Formosa|2|1334,5|76,82|2")}));
    const QList<QPair<QString, QPair<double, double>>> columns = {
        {QStringLiteral("CAR_ROTA"), {1, 10}}, {QStringLiteral("ROT_DESCRICAO"), {14, 72}},
        {QStringLiteral("COLETAS"), {89, 18}}, {QStringLiteral("TOTAL"), {109, 18}},
        {QStringLiteral("DISTANCIA"), {129, 18}}, {QStringLiteral("CARGAS"), {150, 18}},
    };
    for (const auto &c : columns) {
        const QList<DrawItem> items = page.named(c.first);
        QCOMPARE(items.size(), 2);
        for (int i = 0; i < 2; ++i) {
            // Row i sits at 50 + 4i: rows are 4 mm high and start below the 50 mm caption band.
            QCOMPARE(items.at(i).rect, QRectF(10 + c.second.first, 50 + 4 * i, c.second.second, 4));
            QCOMPARE(items.at(i).alignment, c.first == QLatin1String("CAR_ROTA") || c.first == QLatin1String("ROT_DESCRICAO")
                                                ? HAlign::Left : HAlign::Right);
        }
    }
}

// 2030 matches no load, so only page-header items are drawn on the single page.
void TstPeriodReports::distanceReportWithoutLoads()
{
    find<ui::DateEdit>("sDateEdit2")->setDate(QDate(2030, 1, 1));
    find<ui::DateEdit>("sDateEdit3")->setDate(QDate(2030, 1, 31));
    const PreparedReport report = generate("sBitBtn7");
    QCOMPARE(m_previews, 1);
    QCOMPARE(report.pageCount(), 1);
    for (const DrawItem &item : report.pages.at(0).items)
        QCOMPARE(item.band, BandType::PageHeader);
    QVERIFY(report.pages.at(0).named(QStringLiteral("Rota")).isEmpty());
    QCOMPARE(one(report.pages.at(0), QStringLiteral("Pagina")).text, QStringLiteral("Página 1 de 1"));

    // Empty boxes are not refused: they stand for 30/12/1899 and show as typed.
    find<ui::DateEdit>("sDateEdit2")->setText(QString());
    find<ui::DateEdit>("sDateEdit3")->setDate(QDate(2024, 5, 7));
    const PreparedReport empty = generate("sBitBtn7");
    QCOMPARE(MessageBox::shownTexts(), QStringList());
    QCOMPARE(m_previews, 2);
    QCOMPARE(one(empty.pages.at(0), QStringLiteral("Periodo")).text, QStringLiteral("Período:   /  /     até 07/05/2024"));
    QCOMPARE(m_page->reports().parametros(periodreports::Relatorio::KmPercorrida).value("DATAINICIAL"),
             QVariant(QDate(1899, 12, 30)));
    QCOMPARE(dataLines(empty.pages.at(0)).size(), 2);   // load 14, before the 6th, counts now
    QVERIFY(dataLines(empty.pages.at(0)).contains(QStringLiteral("1|Linha Lagoa Formosa|3|1411,5|79,82|3")));

    // A box that holds no date is refused before any statement.
    find<ui::DateEdit>("sDateEdit3")->setText(QStringLiteral("31/02/2024"));
    generate("sBitBtn7");
    QCOMPARE(m_previews, 2);
    QCOMPARE(MessageBox::lastText(), QStringLiteral("'31/02/2024' não é uma data válida."));
}

void TstPeriodReports::loadsReportLayout()
{
    find<ui::NumberEdit>("sCalcEdit1")->setValue(1);
    find<ui::DateEdit>("sDateEdit5")->setDate(QDate(2024, 5, 6));
    find<ui::DateEdit>("sDateEdit6")->setDate(QDate(2024, 5, 7));
    // sBitBtn8 is the load button of the second group.
    const PreparedReport report = generate("sBitBtn8");
    QCOMPARE(MessageBox::shownTexts(), QStringList());
    QCOMPARE(m_previews, 1);

    QCOMPARE(report.pageCount(), 1);
    const PreparedPage &page = report.pages.at(0);
    QCOMPARE(one(page, QStringLiteral("Titulo")).text, QStringLiteral("Cargas por Rota no Período"));
    const DrawItem period = one(page, QStringLiteral("Periodo"));
    QCOMPARE(period.text, QStringLiteral("Período: 06/05/2024 até 07/05/2024 - Rota: 1"));
    QCOMPARE(period.rect.topLeft(), QPointF(10, 38));
    QCOMPARE(period.rect.width(), 190.0);
    QVERIFY(period.font.bold && period.font.underline);
    QCOMPARE(period.font.pointSize, 9.0);

    // Two groups: load 10 with its two collections, load 11 with none.
    const QList<DrawItem> cargas = page.named(QStringLiteral("Carga"));
    QCOMPARE(cargas.size(), 2);
    QCOMPARE(cargas.at(0).text, QStringLiteral("Carga: 10"));
    QCOMPARE(cargas.at(1).text, QStringLiteral("Carga: 11"));
    // The first group header starts at 44, below the page header.
    const double g1 = 44;                   // below the page header
    // 44 + 22.7 header + 8 for two collection lines + 6 closing band gives 80.7 for the second
    // group.
    const double g2 = g1 + 22.7 + 2 * 4 + 6;  // after two lines and the closing band
    QCOMPARE(cargas.at(0).rect, QRectF(12, g1, 35, 4));
    QCOMPARE(cargas.at(1).rect.top(), g2);
    QVERIFY(cargas.at(0).font.bold);

    struct Expected { const char *name; double left, top, width; QString text; bool bold; };
    const QList<Expected> block = {
        {"Litragem", 48, 0, 57, QStringLiteral("Litragem Coletada: 1234,5"), true},
        {"Aparelho", 107, 0, 81, QStringLiteral("Número de Série do Aparelho: 356938035643809"), true},
        {"Inicio", 2, 4, 79, QStringLiteral("Data de Início: 06/05/2024 05:25:00"), true},
        {"Fim", 90, 4, 79, QStringLiteral("Data de Fim: 06/05/2024 08:31:47"), true},
        {"Detalhe", 0, 12.8, 190, QStringLiteral("Detalhe das Coletas"), false},
        {"Produtor", 10, 18, 76.5, QStringLiteral("Produtor"), false},
        {"Quantidade", 89, 18, 17.5, QStringLiteral("Quantidade"), false},
        {"Data/Hora Coleta", 108, 18, 37.5, QStringLiteral("Data/Hora Coleta"), false},
        {"Cancelada", 147, 18, 17.5, QStringLiteral("Cancelada"), false},
        {"Usuário", 166, 18, 23.5, QStringLiteral("Usuário"), false},
    };
    for (const Expected &e : block) {
        const QList<DrawItem> items = page.named(QString::fromUtf8(e.name));
        QCOMPARE(items.size(), 2);
        const DrawItem &item = items.at(0);
        QCOMPARE(item.band, BandType::GroupHeader);
        QCOMPARE(item.text, e.text);
        // Block offsets count from the left margin and from the group's top.
        QCOMPARE(item.rect.topLeft(), QPointF(10 + e.left, g1 + e.top));
        QCOMPARE(item.rect.width(), e.width);
        QCOMPARE(item.font.bold, e.bold);
    }
    const DrawItem detalhe = page.named(QStringLiteral("Detalhe")).at(0);
    QVERIFY(detalhe.font.italic && detalhe.font.underline);
    QCOMPARE(detalhe.alignment, HAlign::Center);
    // The second group takes load 11's own end date, 7 May.
    QCOMPARE(page.named(QStringLiteral("Fim")).at(1).text, QStringLiteral("Data de Fim: 07/05/2024 08:31:47"));

    // Lines in collection order; a load without collections shows only "Não".
    QCOMPARE(dataLines(page), (QStringList{
                                  QStringLiteral("1|João da Silva|600,5|06/05/2024 06:10:00|Não|CARLOS"),
                                  QStringLiteral("2|Maria D'Ávila|634|06/05/2024 06:40:00|Sim|CARLOS"),
                                  QStringLiteral("||||Não|"),
                              }));
    const QList<DrawItem> cancelled = page.named(QStringLiteral("COL_CANCELADA"));
    QCOMPARE(cancelled.size(), 3);
    QCOMPARE(cancelled.at(2).text, QStringLiteral("Não"));
    // That lone line sits right under load 11's 22.7 mm header, at x 10 + 152.
    QCOMPARE(cancelled.at(2).rect, QRectF(162, g2 + 22.7, 8, 4));
    QCOMPARE(cancelled.at(0).font.pointSize, 10.0);
    const QList<QPair<QString, QPair<double, double>>> columns = {
        {QStringLiteral("COL_SEQU"), {0, 8}}, {QStringLiteral("CLI_RAZAO"), {10, 76}},
        {QStringLiteral("COL_QTDE"), {89, 18}}, {QStringLiteral("COL_DATAHORA"), {108, 38}},
        {QStringLiteral("COL_USUARIO"), {166, 22}},
    };
    for (const auto &c : columns) {
        const QList<DrawItem> items = page.named(c.first);
        QCOMPARE(items.size(), 3);
        // The second collection line lies one 4 mm line under the first.
        QCOMPARE(items.at(1).rect, QRectF(10 + c.second.first, g1 + 22.7 + 4, c.second.second, 4));
        QVERIFY(!items.at(1).font.bold);
    }
    QCOMPARE(page.named(QStringLiteral("COL_SEQU")).at(0).alignment, HAlign::Right);
    QCOMPARE(page.named(QStringLiteral("COL_QTDE")).at(0).alignment, HAlign::Right);

    const QList<DrawItem> rules = page.named(QStringLiteral("LinhaCarga"));
    QCOMPARE(rules.size(), 2);
    // Load 10's solid rule is 3 mm below its two lines: 44 + 22.7 + 8 + 3 = 77.7.
    QCOMPARE(rules.at(0).line, QLineF(10, g1 + 22.7 + 8 + 3, 200, g1 + 22.7 + 8 + 3));
    QCOMPARE(rules.at(0).lineStyle, LineStyle::Solid);
    // Load 11 has one line, so its rule is 4 mm plus 3 below its header.
    QCOMPARE(rules.at(1).line.y1(), g2 + 22.7 + 4 + 3);
}

void TstPeriodReports::loadsReportWithoutLoads()
{
    // Route 2 has only load 13, dated 8 May, so one-day 6 May matches nothing.
    find<ui::NumberEdit>("sCalcEdit1")->setValue(2);
    find<ui::DateEdit>("sDateEdit5")->setDate(QDate(2024, 5, 6));
    find<ui::DateEdit>("sDateEdit6")->setDate(QDate(2024, 5, 6));   // the same day passes
    const PreparedReport report = generate("sBitBtn8");
    QCOMPARE(MessageBox::shownTexts(), QStringList());
    QCOMPARE(report.pageCount(), 1);
    for (const DrawItem &item : report.pages.at(0).items)
        QCOMPARE(item.band, BandType::PageHeader);
}

void TstPeriodReports::companyRowKeptBetweenRuns()
{
    find<ui::DateEdit>("sDateEdit2")->setDate(QDate(2024, 5, 6));
    find<ui::DateEdit>("sDateEdit3")->setDate(QDate(2024, 5, 6));
    generate("sBitBtn7");
    // The first run reads the company row.
    QVERIFY(m_page->reports().empresaLida());

    // After a rename in the ERP, the next report of the same page still prints the old name, so
    // the row read on the first run is kept.
    testdb::exec(*m_erp, QStringLiteral("UPDATE FILIAIS SET FL_DESCRICAO = 'Outro Nome' WHERE FL_CODIGO = 1"));
    find<ui::NumberEdit>("sCalcEdit1")->setValue(1);
    find<ui::DateEdit>("sDateEdit5")->setDate(QDate(2024, 5, 6));
    find<ui::DateEdit>("sDateEdit6")->setDate(QDate(2024, 5, 6));
    const PreparedReport report = generate("sBitBtn8");
    QCOMPARE(m_previews, 2);
    QCOMPARE(one(report.pages.at(0), QStringLiteral("EmpresaNome")).text, QStringLiteral("Laticínio Serra Azul Ltda"));
    // The rows are shared by every test, so the name is put back.
    testdb::exec(*m_erp, QStringLiteral("UPDATE FILIAIS SET FL_DESCRICAO = 'Laticínio Serra Azul Ltda' WHERE FL_CODIGO = 1"));
}

void TstPeriodReports::withoutIntegrationCompanyBlockEmpty()
{
    // With the ERP closed and integration off, the company row is not read.
    m_ctx->DBQuorvel()->close();
    m_ctx->setIntegrationMode(false);
    find<ui::DateEdit>("sDateEdit2")->setDate(QDate(2024, 5, 6));
    find<ui::DateEdit>("sDateEdit3")->setDate(QDate(2024, 5, 7));
    const PreparedReport report = generate("sBitBtn7");
    QCOMPARE(MessageBox::shownTexts(), QStringList());
    QCOMPARE(m_previews, 1);
    QVERIFY(!m_page->reports().empresaLida());
    const PreparedPage &page = report.pages.at(0);
    // Only the title, page number and period memos remain in the header, and no picture.
    QStringList header;
    for (const DrawItem &item : page.items) {
        if (item.band != BandType::PageHeader)
            continue;
        QVERIFY(item.kind != ReportObject::Picture);
        if (item.kind == ReportObject::Memo)
            header << item.text;
    }
    QCOMPARE(header, (QStringList{QStringLiteral("Relação de Visitas"), QStringLiteral("Página 1 de 1"),
                                  QStringLiteral("Período: 06/05/2024 até 07/05/2024")}));
    QCOMPARE(dataLines(page).size(), 2);
}

void TstPeriodReports::companyRowMissing()
{
    // An ERP database without branch 1: the block keeps its fixed texts only.
    const QString dir = m_dir.filePath(QStringLiteral("semfilial"));
    QVERIFY(QDir().mkpath(dir));
    const QString erp = testdb::createErp(dir);
    m_ctx->DBQuorvel()->close();
    m_ctx->DBQuorvel()->setDatabaseName(erp);
    m_ctx->DBQuorvel()->open();
    find<ui::DateEdit>("sDateEdit2")->setDate(QDate(2024, 5, 6));
    find<ui::DateEdit>("sDateEdit3")->setDate(QDate(2024, 5, 7));
    const PreparedReport report = generate("sBitBtn7");
    QCOMPARE(MessageBox::shownTexts(), QStringList());
    const PreparedPage &page = report.pages.at(0);
    QVERIFY(page.named(QStringLiteral("Logo")).isEmpty());
    QCOMPARE(one(page, QStringLiteral("EmpresaNome")).text, QString());
    // With no row, only the fixed separators and captions are left in each company line.
    QCOMPARE(one(page, QStringLiteral("EmpresaEndereco")).text, QStringLiteral(" - "));
    QCOMPARE(one(page, QStringLiteral("EmpresaCidade")).text, QStringLiteral(" / "));
    QCOMPARE(one(page, QStringLiteral("EmpresaCnpj")).text, QStringLiteral("CNPJ:  - Insc. Estadual: "));
    QCOMPARE(one(page, QStringLiteral("EmpresaFone")).text, QStringLiteral("Fone: "));
    QCOMPARE(dataLines(page).size(), 2);
}

void TstPeriodReports::databaseErrorOpensNoPreview()
{
    // Load 15's distance does not fit the statement's numeric(15,2).
    find<ui::DateEdit>("sDateEdit2")->setDate(QDate(2024, 5, 20));
    find<ui::DateEdit>("sDateEdit3")->setDate(QDate(2024, 5, 20));
    generate("sBitBtn7");
    QCOMPARE(m_previews, 0);
    // One error box, whose text mentions the overflow, and no preview.
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().at(0).kind, MessageBox::Error);
    QVERIFY2(MessageBox::lastText().contains(QStringLiteral("overflow"), Qt::CaseInsensitive), qPrintable(MessageBox::lastText()));

    // The page keeps working.
    MessageBox::clearShown();
    // A range that leaves out load 15 then runs normally.
    find<ui::DateEdit>("sDateEdit3")->setDate(QDate(2024, 5, 19));
    find<ui::DateEdit>("sDateEdit2")->setDate(QDate(2024, 5, 6));
    generate("sBitBtn7");
    QCOMPARE(m_previews, 1);
    QCOMPARE(MessageBox::shownTexts(), QStringList());
}

void TstPeriodReports::routeBoxTakesWholeNumbersOnly()
{
    m_page->show();
    QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
    auto *route = find<ui::NumberEdit>("sCalcEdit1");
    route->setFocus();
    // The validator keeps only the digits of the keys typed, so three 1s give "111".
    QTest::keyClicks(route, QStringLiteral("1 OR 1=1"));
    find<ui::DateEdit>("sDateEdit5")->setFocus();   // leaving the box shows its format
    QCOMPARE(route->text(), QStringLiteral("111"));   // only the digits were taken
    find<ui::DateEdit>("sDateEdit5")->setDate(QDate(2024, 5, 6));
    find<ui::DateEdit>("sDateEdit6")->setDate(QDate(2024, 5, 7));
    const PreparedReport report = generate("sBitBtn8");
    QCOMPARE(m_previews, 1);
    // The route is bound as :ROTA, here the number 111, and never written into the statement.
    QVERIFY(m_page->reports().sql(periodreports::Relatorio::CargasPeriodo).endsWith(
        QStringLiteral("\nAND CAR_ROTA = :ROTA\nORDER BY A.CAR_CODIGO, B.COL_SEQU")));
    QCOMPARE(m_page->reports().parametros(periodreports::Relatorio::CargasPeriodo).value("ROTA"), QVariant(111));
    QCOMPARE(one(report.pages.at(0), QStringLiteral("Periodo")).text, QStringLiteral("Período: 06/05/2024 até 07/05/2024 - Rota: 111"));

    // Text put in the box behind the validator's back never reaches the statement.
    route->clearFocus();
    // setText goes around the validator; the page still checks the text, shows a message and puts
    // focus back on the box.
    route->setText(QStringLiteral("1) OR (1=1"));
    generate("sBitBtn8");
    QCOMPARE(m_previews, 1);
    QCOMPARE(MessageBox::lastText(), QStringLiteral("O valor \"1) OR (1=1\" em \"Rota\" não é válido: informe apenas algarismos."));
    QVERIFY(route->hasFocus());

    // A decimal comma is refused, never read as route 25.
    route->setText(QStringLiteral("2,5"));
    generate("sBitBtn8");
    QCOMPARE(m_previews, 1);
    QCOMPARE(MessageBox::lastText(), QStringLiteral("O valor \"2,5\" em \"Rota\" não é válido: informe apenas algarismos."));
}

void TstPeriodReports::pdfExportReadBack()
{
    const QString pdf = m_dir.filePath(QStringLiteral("cargas.pdf"));
    find<ui::NumberEdit>("sCalcEdit1")->setValue(1);
    find<ui::DateEdit>("sDateEdit5")->setDate(QDate(2024, 5, 6));
    find<ui::DateEdit>("sDateEdit6")->setDate(QDate(2024, 5, 7));
    generate("sBitBtn8", pdf);
    QCOMPARE(m_previews, 1);

    QProcess p;
    // Needs the pdftotext tool on the path: -layout keeps the columns in place and "-" sends the
    // text to standard output. If the tool cannot start, waitForFinished returns false and the
    // test fails.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(p.waitForFinished(-1));
    QCOMPARE(p.exitCode(), 0);
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const QString &expected : {QStringLiteral("Cargas por Rota no Período"), QStringLiteral("Página 1 de 1"),
                                    QStringLiteral("Laticínio Serra Azul Ltda"), QStringLiteral("São Gotardo / MG"),
                                    QStringLiteral("Período: 06/05/2024 até 07/05/2024 - Rota: 1"),
                                    QStringLiteral("Carga: 10"), QStringLiteral("Litragem Coletada: 1234,5"),
                                    QStringLiteral("Detalhe das Coletas"), QStringLiteral("João da Silva"),
                                    QStringLiteral("Maria D'Ávila"), QStringLiteral("06/05/2024 06:40:00"),
                                    QStringLiteral("Carga: 11")})
        QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" not in:\n") + text));
    // Columns read left to right on one line.
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("1\\s+João da Silva\\s+600,5\\s+06/05/2024 06:10:00\\s+Não\\s+CARLOS"))),
             qPrintable(text));
}

QTEST_MAIN(TstPeriodReports)
#include "tst_periodreports.moc"
