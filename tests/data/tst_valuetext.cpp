// One value, one text: the grid, the band reports, the spreadsheet export,
// the printed load summary, Field::asString and the number boxes give the
// same text for the values on which they once disagreed.
#include "data/URotinas.h"
#include "platform/bandreport/Expression.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/ValueText.h"
#include "platform/sheet/SheetExport.h"
#include "platform/ui/NumberEdit.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TstValueText : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everywhere_data();
    void everywhere();

private:
    QString fieldText(const QString &expression);
    QTemporaryDir m_dir;
    std::unique_ptr<db::Database> m_db;
};

void TstValueText::initTestCase()
{
    // A machine whose own locale is not Brazilian must not change the texts.
    QLocale::setDefault(QLocale::c());
    const QString path = m_dir.filePath(QStringLiteral("valores.fdb"));
    db::Database::createDatabase(path);
    m_db = std::make_unique<db::Database>();
    m_db->setDatabaseName(path);
    m_db->open();
}

void TstValueText::cleanupTestCase() { m_db.reset(); }

// The value as a column of a real row gives it.
QString TstValueText::fieldText(const QString &expression)
{
    db::Query q(m_db.get());
    q.setSql(QStringLiteral("SELECT ") + expression + QStringLiteral(" FROM RDB$DATABASE"));
    q.open();
    return q.field(0).asString();
}

void TstValueText::everywhere_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("column");  // the same value read from the database
    QTest::addColumn<QString>("format");  // a column's display format
    QTest::addColumn<QString>("text");    // everywhere
    QTest::addColumn<QString>("summary"); // the printed summary, where it differs

    // Once "True", "true" or "S".
    QTest::newRow("boolean") << QVariant(true) << "TRUE" << "" << "True" << "";
    QTest::newRow("boolean false") << QVariant(false) << "FALSE" << "" << "False" << "";
    // Once kept or dropped; the printed summary leaves it out.
    QTest::newRow("midnight") << QVariant(QDateTime(QDate(2026, 3, 5), QTime(0, 0)))
                              << "CAST('2026-03-05 00:00:00' AS TIMESTAMP)" << "" << "05/03/2026 00:00:00"
                              << "05/03/2026";
    // Once ISO or with a point in Field::asString and the band reports.
    QTest::newRow("timestamp") << QVariant(QDateTime(QDate(2026, 3, 5), QTime(7, 8, 9)))
                               << "CAST('2026-03-05 07:08:09' AS TIMESTAMP)" << "" << "05/03/2026 07:08:09" << "";
    QTest::newRow("date") << QVariant(QDate(2026, 3, 5)) << "CAST('2026-03-05' AS DATE)" << "" << "05/03/2026" << "";
    QTest::newRow("decimal comma") << QVariant(3834.5) << "CAST(3834.5 AS DOUBLE PRECISION)" << "" << "3834,5" << "";
    QTest::newRow("fifteen digits") << QVariant(0.1 + 0.2) << "CAST(0.1 AS DOUBLE PRECISION) + 0.2" << ""
                                    << "0,3" << "";
    // Once read as UTF-8 in the band reports.
    QTest::newRow("Windows-1252 bytes") << QVariant(QByteArray("Jo\xe3o")) << "CAST(x'4A6FE36F' AS VARCHAR(4) CHARACTER SET OCTETS)"
                                        << "" << "João" << "";
    // Once rounded in binary by the band reports and the number boxes.
    QTest::newRow("2.675 to two places") << QVariant(2.675) << "" << "0.00" << "2,68" << "";
    QTest::newRow("1.005 to two places") << QVariant(1.005) << "" << "#,##0.00" << "1,01" << "";
    QTest::newRow("grouped") << QVariant(1234567.891) << "" << "#,##0.00" << "1.234.567,89" << "";
}

void TstValueText::everywhere()
{
    QFETCH(QVariant, value);
    QFETCH(QString, column);
    QFETCH(QString, format);
    QFETCH(QString, text);
    QFETCH(QString, summary);

    QCOMPARE(db::valueText(value, format), text);
    QCOMPARE(db::DataSetModel::formatValue(value, format), text);
    QCOMPARE(bandreport::displayText(value, bandreport::DisplayFormat{format}), text);
    if (format.isEmpty()) {
        QCOMPARE(sheet::csv::valueText(value, db::FieldType::Unknown), text);
        QCOMPARE(valueAsText(value), summary.isEmpty() ? text : summary);
        QCOMPARE(fieldText(column), text);
    } else {
        // A number box of as many decimals as the format shows.
        ui::NumberEdit box;
        box.setDecimals(int(format.size() - format.indexOf(QLatin1Char('.')) - 1));
        box.setDisplayFormat(format);
        box.setValue(value.toDouble());
        QCOMPARE(box.text(), text);
        QCOMPARE(db::valueText(box.value(), format), text);
    }
}

QTEST_MAIN(TstValueText)
#include "tst_valuetext.moc"
