/*
 * Checks DataSetModel, the item model that shows a db::Query: rows arrive in batches as they are
 * asked for, the model's current row and the query's cursor follow each other, configured columns
 * pick, title and format query fields, and a static formatValue turns single values into text.
 * Each test builds its own DbFixture database, fills table T through fill(), wraps a Query in a
 * model and then drives one side while reading the other back. initTestCase sets the Brazilian
 * Portuguese locale before any test runs, and every expected text below depends on it.
 */
#include "DbFixture.h"

#include "platform/db/DataSetModel.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>

using db::DataSetModel;
using db::Query;

class TstDbModel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void fetchOnDemand();
    void currentRowFollowsQuery();
    void columnsAndDisplay();
    void formatValue_data();
    void formatValue();
};

static void fill(DbFixture &f, int rows)
{
    f.ddl("CREATE TABLE T (ID INTEGER, NOME VARCHAR(20), VALOR DOUBLE PRECISION, DT DATE, OBS BLOB SUB_TYPE TEXT,"
          " FOTO BLOB SUB_TYPE 0)");
    f.ddl("CREATE PROCEDURE ENCHE (N INTEGER) AS DECLARE I INTEGER = 1; BEGIN\n"
          "  WHILE (I <= N) DO BEGIN\n"
          "    INSERT INTO T VALUES (:I, 'Nome ' || :I, :I * 1000.5, DATE '2024-01-01' + :I,"
          " IIF(MOD(:I, 2) = 0, 'obs', NULL), NULL);\n"
          "    I = I + 1;\n  END\nEND");
    f.exec("EXECUTE PROCEDURE ENCHE(:N)", {{"N", rows}});
}

void TstDbModel::fetchOnDemand()
{
    DbFixture f;
    fill(f, 200);
    Query q(f.database.get());
    q.setSql("SELECT * FROM T ORDER BY ID");
    DataSetModel m(&q);
    QCOMPARE(m.rowCount(), 0);
    QVERIFY(!m.canFetchMore());
    q.open();
    // Opening reads only the record the query stands on, so the model starts with one row of the
    // 200.
    QCOMPARE(m.rowCount(), 1);
    QCOMPARE(m.columnCount(), 6);
    QVERIFY(m.canFetchMore());
    int batches = 0;
    int previous = m.rowCount();
    while (m.canFetchMore()) {
        m.fetchMore();
        // Every call must add rows; only the last may add none, when it reaches the end.
        QVERIFY(m.rowCount() > previous || !m.canFetchMore());
        previous = m.rowCount();
        ++batches;
    }
    QCOMPARE(m.rowCount(), 200);
    QVERIFY(batches >= 3); // in batches, not all at once
    // Index 199 is the 200th row, ID 200, shown unformatted since no columns were configured.
    QCOMPARE(m.data(m.index(199, 0)).toString(), QString("200"));

    // navigation of the query that fetches rows shows them in the model too
    q.open();
    // Reopening drops the fetched rows back to the one current record.
    QCOMPARE(m.rowCount(), 1);
    // Moving the query to record index 99 makes the model hold rows 0 to 99, 100 in all.
    q.moveTo(99);
    QCOMPARE(m.rowCount(), 100);
    q.last();
    QCOMPARE(m.rowCount(), 200);
    QVERIFY(!m.canFetchMore());
    q.close();
    QCOMPARE(m.rowCount(), 0);
}

void TstDbModel::currentRowFollowsQuery()
{
    DbFixture f;
    fill(f, 10);
    Query q(f.database.get());
    q.setSql("SELECT * FROM T ORDER BY ID");
    DataSetModel m(&q);
    // Counts dataChange emissions; each step below checks whether it added exactly one or none.
    QSignalSpy changes(&m, &DataSetModel::dataChange);

    q.open();
    QCOMPARE(changes.count(), 1);
    QCOMPARE(m.currentRow(), 0);

    m.setCurrentRow(5); // moves the query
    QCOMPARE(changes.count(), 2);
    // recNo counts from 1 and model rows from 0, so model row 5 is record 6, whose ID is 6 because
    // IDs start at 1 in this order.
    QCOMPARE(q.recNo(), 6);
    QCOMPARE(q.field("ID").asInteger(), 6);
    // Setting the row the model already has emits nothing.
    m.setCurrentRow(5);
    QCOMPARE(changes.count(), 2);

    q.next(); // the query moves the model
    QCOMPARE(m.currentRow(), 6);
    QCOMPARE(changes.count(), 3);
    q.last();
    QCOMPARE(changes.count(), 4);
    QCOMPARE(m.currentRow(), 9);
    q.next(); // eof, the row stays
    QCOMPARE(changes.count(), 4);
    q.first();
    QCOMPARE(changes.count(), 5);
    QCOMPARE(m.currentRow(), 0);

    q.close();
    // Closing is a change too, and it leaves no current row, -1.
    QCOMPARE(changes.count(), 6);
    QCOMPARE(m.currentRow(), -1);

    q.setSql("SELECT * FROM T WHERE ID < 0");
    q.open(); // an empty result is still a change of the data set
    QCOMPARE(changes.count(), 7);
    QCOMPARE(m.currentRow(), -1);
}

void TstDbModel::columnsAndDisplay()
{
    DbFixture f;
    fill(f, 3);
    Query q(f.database.get());
    q.setSql("SELECT * FROM T ORDER BY ID");
    // DUPLO is computed per row by the handler below, as twice VALOR.
    q.addCalcField("DUPLO", db::FieldType::Double);
    q.setCalcHandler([](Query &r) { r.setCalcValue("DUPLO", r.field("VALOR").asDouble() * 2); });
    DataSetModel m(&q);
    // Seven entries, but ID's third member is false and it is left out, so the model shows NOME,
    // VALOR, DT, OBS, DUPLO and FOTO as columns 0 to 5. DT has no title, so its header falls back
    // to the field name.
    m.setColumns({{"NOME", "Nome", true, {}, 120},
                  {"ID", "Código", false, {}, 0},
                  {"VALOR", "Valor", true, "#,##0.00", 0},
                  {"DT", {}, true, {}, 0},
                  {"OBS", "Obs", true, {}, 0},
                  {"DUPLO", "Duplo", true, "#,###,##0.00", 0},
                  {"FOTO", "Foto", true, {}, 0}});
    q.open();
    // Opening gives only row 0; this fetch brings rows 1 and 2, which the checks below read.
    m.fetchMore();
    QCOMPARE(m.columnCount(), 6);
    QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), QString("Nome"));
    QCOMPARE(m.headerData(2, Qt::Horizontal).toString(), QString("DT"));
    // Model column 1 maps back to VALOR's index in the query, not to column 1 of SELECT *.
    QCOMPARE(m.sourceColumn(1), q.fieldIndex("VALOR"));
    QCOMPARE(m.data(m.index(1, 0)).toString(), QString("Nome 2"));
    // Row 1 is ID 2, so VALOR is 2 * 1000.5 = 2001.0, shown with the column's format as 2.001,00;
    // EditRole gives the raw number.
    QCOMPARE(m.data(m.index(1, 1)).toString(), QString("2.001,00"));
    QCOMPARE(m.data(m.index(1, 1), Qt::EditRole).toDouble(), 2001.0);
    // Two days after the base day, with the day before the month.
    QCOMPARE(m.data(m.index(1, 2)).toString(), QString("03/01/2024"));
    // OBS is NULL for odd ID 1 and holds text for even ID 2; the two markers differ only in case.
    QCOMPARE(m.data(m.index(0, 3)).toString(), QString("(Memo)"));
    QCOMPARE(m.data(m.index(1, 3)).toString(), QString("(MEMO)"));
    // Row 2 is ID 3, so VALOR is 3001.5, doubled to 6003.0.
    QCOMPARE(m.data(m.index(2, 4)).toString(), QString("6.003,00"));
    // A binary blob shows as a marker, here for a NULL value.
    QCOMPARE(m.data(m.index(0, 5)).toString(), QString("(Blob)"));
}

void TstDbModel::formatValue_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    // numbers go through the shared display-format routine: doubles and
    // exact decimals both arrive there
    QTest::newRow("double with format") << QVariant(12345.6) << "#,##0.00" << "12.345,60";
    QTest::newRow("integer with format") << QVariant(1234) << "0" << "1234";
    // The # pattern writes no digit for zero, so the text is empty.
    QTest::newRow("hash of zero") << QVariant(0) << "#" << "";
    // With no format, a double shows its plain digits with no grouping and no decimals.
    QTest::newRow("no format, shortest double") << QVariant(20000.0) << "" << "20000";
    QTest::newRow("int") << QVariant(42) << "" << "42";
    QTest::newRow("date") << QVariant(QDate(2024, 3, 5)) << "" << "05/03/2024";
    QTest::newRow("timestamp") << QVariant(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9))) << "" << "05/03/2024 07:08:09";
    // A date format on a timestamp drops the time.
    QTest::newRow("timestamp formatted") << QVariant(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9))) << "dd/MM/yyyy"
                                         << "05/03/2024";
    // A null value gives empty text even when there is a format.
    QTest::newRow("null") << QVariant() << "#,##0.00" << "";
    QTest::newRow("text") << QVariant(QString("abc")) << "" << "abc";
}

void TstDbModel::formatValue()
{
    QFETCH(QVariant, value);
    QFETCH(QString, format);
    QFETCH(QString, text);
    // formatValue is static, so no query or model is needed.
    QCOMPARE(DataSetModel::formatValue(value, format), text);
}

QTEST_GUILESS_MAIN(TstDbModel)
#include "tst_db_model.moc"
