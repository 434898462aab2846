/*
 * Tests the db layer's Query, Transaction and Database classes against a fresh database built by a
 * DbFixture in each test function. Each test creates its tables with ddl, fills them through exec
 * or a Query, then reads them back through Query fields. The areas covered are parameter binding,
 * type conversion, character sets, cursor navigation, calculated fields, retaining commits and
 * rollbacks, and error reporting. Queries take the fixture's database pointer and share its
 * default transaction, which starts by itself on first use and is ended by commit or by closing
 * the database. Failures arrive as DbError exceptions.
 */
#include "DbFixture.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"

#include <QSignalSpy>
#include <QTest>

using db::DbError;
using db::Query;

// Qt Test runs each private slot as one test; a slot named X_data supplies rows, and the slot X
// then runs once per row.
class TstDb : public QObject {
    Q_OBJECT
private slots:
    void namedParamsRoundTrip();
    void typesRoundTrip();
    void numericScaling_data();
    void numericScaling();
    void stringsConvertToParameterTypes();
    void accentedText();
    void navigation();
    void unidirectional();
    void calculatedFields();
    void rowsKeepTheirOwnValues_data();
    void rowsKeepTheirOwnValues();
    void commitRetainingSeenByOtherAttachment();
    void readCommittedSeesOtherCommit();
    void rollbackRetainingDiscards();
    void commitClosesQueries();
    void procedureAndGenerator();
    void errorsCarryServerText_data();
    void errorsCarryServerText();
    void closeDatabaseClosesQueries();
    void rowsAffectedBelongsToLastExecution();
    void parameterMistakesAreRefused();
    void failedPrepareLeavesNothingHalfMade();
};

// Parameter names match ignoring case and with or without a leading colon, and colons inside
// literals or comments are not parameters.
void TstDb::namedParamsRoundTrip()
{
    DbFixture f;
    f.ddl("CREATE TABLE T (A INTEGER, B VARCHAR(20), C VARCHAR(20))");
    Query q(f.database.get());
    // ':NAO' is inside a string literal, :X is in a block comment and :Y is in a line comment, so
    // only a and B count. B appears twice but is listed once, with the spelling first seen.
    q.setSql(QStringList{"INSERT INTO T (A, B, C)", "VALUES (:a, ':NAO' || :B, /* :X */ :B) -- :Y"});
    QCOMPARE(q.paramNames(), (QStringList{"a", "B"}));
    // "A" reaches the declared a because lookup ignores case.
    q.setParam("A", 7);
    // ":b" reaches B, since the leading colon is optional; the colon in the value x:y is plain
    // data.
    q.setParam(":b", "x:y");
    q.execSql();
    QCOMPARE(q.rowsAffected(), 1);

    Query r(f.database.get());
    // Both :C occurrences share one value, so setting c once fills them. The row matches because B
    // was stored as ':NAO' joined to x:y.
    r.setSql("SELECT A, B, C FROM T WHERE A = :A AND C = :C AND B = ':NAO' || :C");
    r.setParam("a", 7);
    r.setParam("c", "x:y");
    r.open();
    QVERIFY(!r.isEmpty());
    QCOMPARE(r.field("b").asString(), QString(":NAOx:y"));
    QCOMPARE(r.field("C").asString(), QString("x:y"));

    // values stay across close/open; null binds as null
    r.close();
    // Parameter a keeps 7 across close. C now binds NULL, and C = NULL is never true in SQL, so no
    // row matches.
    r.setParamNull("C");
    r.open();
    QVERIFY(r.isEmpty());
}

// Writes one row with a value in every column type and one row of nulls, then checks each field's
// reported type and each conversion accessor.
void TstDb::typesRoundTrip()
{
    DbFixture f;
    f.ddl("CREATE TABLE T (ID INTEGER, S SMALLINT, I INTEGER, L BIGINT, D DOUBLE PRECISION, F FLOAT,"
          " N NUMERIC(18,3), N2 NUMERIC(9,2), CH CHAR(5), VC VARCHAR(20), DT DATE, TM TIME, TS TIMESTAMP,"
          " MEMO BLOB SUB_TYPE TEXT, PIC BLOB SUB_TYPE 0, B BOOLEAN)");
    // Because 7 and 256 share no factor, the first 256 steps of i * 7 % 256 already give every
    // byte value.
    QByteArray picture;
    for (int i = 0; i < 100000; ++i)
        picture.append(char(i * 7 % 256));
    // Accented text repeated 2000 times goes into the text blob column.
    const QString memo = QString("Linha 1\nLinha 2 com acentuação: ç ã é\n").repeated(2000);
    // A leap day with milliseconds checks both date validity and sub-second precision.
    const QDateTime ts(QDate(2024, 2, 29), QTime(23, 59, 58, 120));

    Query ins(f.database.get());
    ins.setSql("INSERT INTO T VALUES (:ID, :S, :I, :L, :D, :F, :N, :N2, :CH, :VC, :DT, :TM, :TS, :MEMO, :PIC, :B)");
    ins.setParam("ID", 1);
    // These are the lowest SMALLINT value and the highest INTEGER value.
    ins.setParam("S", -32768);
    ins.setParam("I", 2147483647);
    // This value exceeds 2^53, so it would lose its last digit if it passed through a double.
    ins.setParam("L", qlonglong(9000000000000000001LL));
    // 0.1 + 0.2 is not exactly 0.3 in binary, so reading back the identical double shows no
    // decimal rounding on the way.
    ins.setParam("D", 0.1 + 0.2);
    ins.setParam("F", 1.5);
    ins.setParam("N", 123456789012.345);
    // Three decimals go into a two-decimal column, so rounding happens on write.
    ins.setParam("N2", -0.125);
    ins.setParam("CH", "ab");
    // A VARCHAR keeps both its leading and its trailing spaces.
    ins.setParam("VC", "  espaços  ");
    ins.setParam("DT", QDate(1999, 12, 31));
    ins.setParam("TM", QTime(7, 8, 9, 500));
    ins.setParam("TS", ts);
    ins.setParam("MEMO", memo);
    ins.setParam("PIC", picture);
    ins.setParam("B", true);
    ins.execSql();
    // Row 2 reuses the prepared insert with a new ID, and every one of the 15 other columns is set
    // to an explicit null.
    ins.setParam("ID", 2);
    for (const char *n : {"S", "I", "L", "D", "F", "N", "N2", "CH", "VC", "DT", "TM", "TS", "MEMO", "PIC", "B"})
        ins.setParamNull(n);
    ins.execSql();
    // This makes both rows durable while the transaction keeps running for the select below.
    f.database->defaultTransaction()->commitRetaining();

    Query q(f.database.get());
    q.setSql("SELECT * FROM T ORDER BY ID");
    q.open();
    QCOMPARE(q.field("S").type(), db::FieldType::SmallInt);
    QCOMPARE(q.field("S").value(), QVariant(-32768));
    QCOMPARE(q.field("I").asInteger(), 2147483647);
    QCOMPARE(q.field("L").type(), db::FieldType::BigInt);
    QCOMPARE(q.field("L").asInt64(), 9000000000000000001LL);
    QCOMPARE(q.field("D").asDouble(), 0.1 + 0.2);
    QCOMPARE(q.field("F").asDouble(), 1.5);
    QCOMPARE(q.field("N").type(), db::FieldType::Numeric);
    QCOMPARE(q.field("N").asDouble(), 123456789012.345);
    QCOMPARE(q.field("N2").asDouble(), -0.13); // half away from zero
    QCOMPARE(q.field("CH").asString(), QString("ab   ")); // CHAR keeps its padding
    QCOMPARE(q.field("VC").asString(), QString("  espaços  "));
    QCOMPARE(q.field("DT").asDate(), QDate(1999, 12, 31));
    QCOMPARE(q.field("DT").asString(), QString("31/12/1999")); // as the grid shows it
    QCOMPARE(q.field("TM").value().toTime(), QTime(7, 8, 9, 500));
    QCOMPARE(q.field("TS").asDateTime(), ts);
    QCOMPARE(q.field("MEMO").type(), db::FieldType::TextBlob);
    QCOMPARE(q.field("MEMO").asString(), memo);
    QCOMPARE(q.field("PIC").type(), db::FieldType::BinaryBlob);
    QCOMPARE(q.field("PIC").asBytes(), picture);
    QCOMPARE(q.field("B").value(), QVariant(true));

    QVERIFY(q.next());
    // Starting at 1 skips ID, the only non-null column in row 2.
    for (int i = 1; i < q.fieldCount(); ++i) {
        QVERIFY2(q.field(i).isNull(), qPrintable(q.fieldName(i)));
        QCOMPARE(q.field(i).asString(), QString());
    }
    // A null field reads as zero, an empty string or an invalid date.
    QCOMPARE(q.field("I").asInteger(), 0);
    QVERIFY(!q.field("DT").asDate().isValid());
}

// Each row pairs an input with the text the server gives after a CAST to VARCHAR. Rounding is
// therefore checked on the stored decimal, not on a double read back.
void TstDb::numericScaling_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("stored");
    // 2.6755 has no exact binary form. The expected 2.676 shows that rounding to three places
    // works on the decimal value, half away from zero.
    QTest::newRow("double half up") << QVariant(2.6755) << "2.676";
    QTest::newRow("double negative half") << QVariant(-1.0005) << "-1.001";
    QTest::newRow("double binary 1.0005") << QVariant(1.0005) << "1.001";
    // 999999999999999.999 needs more digits than a double holds. The nearest double is 1e15, which
    // is what gets stored.
    QTest::newRow("double large") << QVariant(999999999999999.999) << "1000000000000000.000";
    QTest::newRow("int") << QVariant(42) << "42.000";
    // Text is rounded as a decimal: 1234.5675 becomes 1234.568 at the third place.
    QTest::newRow("text dot") << QVariant(QString("1234.5675")) << "1234.568";
    // A leading space is ignored, and a lone comma is the decimal separator.
    QTest::newRow("text comma") << QVariant(QString(" 1234,5")) << "1234.500";
    // With both marks present, dots group thousands and the comma separates decimals.
    QTest::newRow("text grouped") << QVariant(QString("1.234.567,891")) << "1234567.891";
    // Empty text binds NULL, not zero.
    QTest::newRow("empty text is null") << QVariant(QString("")) << QString();
}

void TstDb::numericScaling()
{
    QFETCH(QVariant, value);
    QFETCH(QString, stored);
    DbFixture f;
    f.ddl("CREATE TABLE T (N NUMERIC(18,3))");
    f.exec("INSERT INTO T VALUES (:N)", {{"N", value}});
    QCOMPARE(f.scalar("SELECT CAST(N AS VARCHAR(30)) FROM T").toString(), stored);
}

// A parameter of another type is converted to its column's type: text to numbers, dates and times,
// and numbers to text. Values that cannot convert or do not fit raise DbError.
void TstDb::stringsConvertToParameterTypes()
{
    DbFixture f;
    f.ddl("CREATE TABLE T (I INTEGER, D DOUBLE PRECISION, DT DATE, TS TIMESTAMP, TM TIME, V VARCHAR(30), SM SMALLINT)");
    // D takes a comma decimal, DT a day/month/year date and TM a time without seconds. V receives
    // a double and SM a fraction.
    f.exec("INSERT INTO T VALUES (:I, :D, :DT, :TS, :TM, :V, :SM)",
           {{"I", "12"}, {"D", "3,25"}, {"DT", "31/01/2024"}, {"TS", "2024-01-31 10:20:30"}, {"TM", "08:15"},
            {"V", 2.5}, {"SM", 12.5}});
    Query q(f.database.get());
    q.setSql("SELECT * FROM T");
    q.open();
    QCOMPARE(q.field("I").asInteger(), 12);
    QCOMPARE(q.field("D").asDouble(), 3.25);
    QCOMPARE(q.field("DT").asDate(), QDate(2024, 1, 31));
    QCOMPARE(q.field("TS").asDateTime(), QDateTime(QDate(2024, 1, 31), QTime(10, 20, 30)));
    QCOMPARE(q.field("TM").value().toTime(), QTime(8, 15));
    QCOMPARE(q.field("V").asString(), QString("2.5"));
    // 12.5 rounds half away from zero to 13; it is not truncated to 12.
    QCOMPARE(q.field("SM").asInteger(), 13);
    // text columns read as numbers and dates when they hold them
    QCOMPARE(q.field("V").asDouble(), 2.5);

    // values that do not fit are refused, not cut
    Query bad(f.database.get());
    bad.setSql("INSERT INTO T (SM, V) VALUES (:SM, :V)");
    // 40000 is above SMALLINT's maximum of 32767.
    bad.setParam("SM", 40000);
    QVERIFY_THROWS_EXCEPTION(DbError, bad.execSql());
    bad.setParam("SM", 1);
    // 31 characters are one more than VARCHAR(30) holds.
    bad.setParam("V", QString(31, 'x'));
    try {
        bad.execSql();
        QFAIL("a too long text was accepted");
    } catch (const DbError &e) {
        QVERIFY2(e.message().contains("truncation"), qPrintable(e.message()));
    }
    bad.setParam("V", "ok");
    // V is valid again, so the only fault left is abc, which is not a number.
    bad.setParam("SM", "abc");
    QVERIFY_THROWS_EXCEPTION(DbError, bad.execSql());
}

// The same text goes into UTF8, WIN1252 and NONE columns and must read back unchanged. The NONE
// columns also accept raw Windows-1252 bytes.
void TstDb::accentedText()
{
    DbFixture f;
    f.ddl("CREATE TABLE T (ID INTEGER, U VARCHAR(20) CHARACTER SET UTF8, W VARCHAR(20) CHARACTER SET WIN1252,"
          " N VARCHAR(20) CHARACTER SET NONE, C CHAR(12) CHARACTER SET NONE, M BLOB SUB_TYPE TEXT CHARACTER SET NONE)");
    // The text is 10 characters long, which the NLEN check below relies on.
    const QString text("Ação € São");
    // One parameter T fills all five text columns.
    f.exec("INSERT INTO T VALUES (1, :T, :T, :T, :T, :T)", {{"T", text}});
    // older workstations stored Windows-1252 bytes into the NONE columns
    f.exec("INSERT INTO T (ID, N, C, M) VALUES (2, :N, :N, :N)", {{"N", QByteArray("Jo\xe3o \x80")}});

    Query q(f.database.get());
    q.setSql("SELECT ID, U, W, N, C, M, OCTET_LENGTH(N) AS NLEN FROM T ORDER BY ID");
    q.open();
    QCOMPARE(q.field("U").asString(), text);
    QCOMPARE(q.field("W").asString(), text);
    QCOMPARE(q.field("N").asString(), text);
    // CHAR(12) pads the 10 characters with 2 spaces.
    QCOMPARE(q.field("C").asString(), QString("Ação € São  "));
    QCOMPARE(q.field("M").asString(), text);
    QCOMPARE(q.field("NLEN").asInteger(), 10); // written as Windows-1252: one byte per letter
    QVERIFY(q.next());
    QCOMPARE(q.field("N").asString(), QString("João €"));
    // The 6 characters read back are padded with 6 spaces to fill CHAR(12).
    QCOMPARE(q.field("C").asString(), QString("João €      "));
    QCOMPARE(q.field("M").asString(), QString("João €"));

    // searching a NONE column with accented text finds the Windows-1252 row
    QCOMPARE(f.scalar("SELECT ID FROM T WHERE N = :N", {{"N", QString("João €")}}).toInt(), 2);
}

// Walks a five-row result with every move method. It checks the bof and eof flags, recNo,
// on-demand fetching and the currentRowChanged signal.
void TstDb::navigation()
{
    DbFixture f;
    f.ddl("CREATE TABLE T (ID INTEGER)");
    for (int i = 1; i <= 5; ++i)
        f.exec("INSERT INTO T VALUES (:ID)", {{"ID", i}});
    Query q(f.database.get());
    q.setSql("SELECT ID FROM T ORDER BY ID");
    q.open();
    // Here bof means the first row is current, not that the cursor is before it; row 1 is already
    // readable.
    QVERIFY(q.bof());
    QVERIFY(!q.eof());
    QCOMPARE(q.recNo(), 1);
    QCOMPARE(q.fetchedCount(), 1); // fetched on demand
    QVERIFY(!q.allFetched());

    QSignalSpy moved(&q, &Query::currentRowChanged);
    int sum = 0;
    // The loop adds 1+2+3+4+5 = 15. The next call on row 5 finds no later row, so it returns
    // false, sets eof and leaves row 5 current.
    while (!q.eof()) {
        sum += q.field("ID").asInteger();
        q.next();
    }
    QCOMPARE(sum, 15);
    QVERIFY(q.eof());
    QVERIFY(!q.bof());
    QCOMPARE(q.recNo(), 5); // the last row stays current
    QCOMPARE(q.field("ID").asInteger(), 5);
    // There are four moves, from row 1 up to row 5; the failed next does not count as a move and
    // emits nothing.
    QCOMPARE(moved.count(), 4);
    QVERIFY(!q.next());
    QCOMPARE(moved.count(), 4);

    // Moving back off the last row clears eof.
    QVERIFY(q.prior());
    QCOMPARE(q.recNo(), 4);
    QVERIFY(!q.eof());
    QVERIFY(q.first());
    QVERIFY(q.bof());
    QCOMPARE(q.field("ID").asInteger(), 1);
    // prior on the first row fails and leaves row 1 current.
    QVERIFY(!q.prior());
    QVERIFY(q.bof());
    QCOMPARE(q.recNo(), 1);
    QVERIFY(q.last());
    QVERIFY(q.eof());
    QCOMPARE(q.recNo(), 5);
    // moveTo takes a 0-based index while recNo is 1-based: index 2 holds ID 3.
    QVERIFY(q.moveTo(2));
    QVERIFY(!q.bof() && !q.eof());
    QCOMPARE(q.field("ID").asInteger(), 3);
    // Index 5 is past the last of five rows, so the move is refused and row 3 stays current.
    QVERIFY(!q.moveTo(5));
    QCOMPARE(q.recNo(), 3);
    // value reads a buffered cell by 0-based row and column without moving: row 4, column 0 holds
    // 5.
    QCOMPARE(q.value(4, 0), QVariant(5));

    // Whoever reacts to a move sees the end flags as they are after it.
    QList<QPair<bool, bool>> seen;
    // The handler records the flags while the signal is being emitted, so the flags must already
    // be updated at that point.
    auto conn = connect(&q, &Query::currentRowChanged, this, [&] { seen.append({q.bof(), q.eof()}); });
    q.last();
    q.prior();
    q.first();
    q.next();
    disconnect(conn);
    // The four moves give, in order: last on the final row, prior in the middle, first on the
    // first row, and next in the middle.
    const QList<QPair<bool, bool>> expected{{false, true}, {false, false}, {true, false}, {false, false}};
    QCOMPARE(seen, expected);

    // reopening fetches again from the first row
    q.open();
    QCOMPARE(q.recNo(), 1);
    QCOMPARE(q.fetchedCount(), 1);

    Query empty(f.database.get());
    empty.setSql("SELECT ID FROM T WHERE ID < 0");
    empty.open();
    QVERIFY(empty.isOpen());
    // An empty result is open yet sits at both ends at once, with recNo 0. Every move fails and
    // fields read as null.
    QVERIFY(empty.isEmpty() && empty.eof() && empty.bof());
    QCOMPARE(empty.recNo(), 0);
    QVERIFY(!empty.next() && !empty.first() && !empty.last());
    QVERIFY(empty.field("ID").isNull());
}

// A forward-only query keeps only the current row: next still works, but earlier rows are gone and
// moving backwards throws.
void TstDb::unidirectional()
{
    DbFixture f;
    f.ddl("CREATE TABLE T (ID INTEGER)");
    for (int i = 1; i <= 3; ++i)
        f.exec("INSERT INTO T VALUES (:ID)", {{"ID", i}});
    Query q(f.database.get());
    q.setUnidirectional(true);
    q.setSql("SELECT ID FROM T ORDER BY ID");
    q.open();
    QStringList seen;
    for (; !q.eof(); q.next())
        seen << q.field("ID").asString();
    QCOMPARE(seen, (QStringList{"1", "2", "3"}));
    // fetchedCount counts every row fetched, all 3, even though only the current one is kept.
    QCOMPARE(q.fetchedCount(), 3);
    QCOMPARE(q.recNo(), 3);
    QVERIFY(q.value(0, 0).isNull()); // earlier rows are not kept
    QVERIFY_THROWS_EXCEPTION(DbError, q.prior());
    QVERIFY_THROWS_EXCEPTION(DbError, q.first());
}

// Two client-side columns are filled by a handler that Query calls once for each fetched row.
void TstDb::calculatedFields()
{
    DbFixture f;
    f.ddl("CREATE TABLE T (ID INTEGER, QTD DOUBLE PRECISION)");
    for (int i = 1; i <= 4; ++i)
        f.exec("INSERT INTO T VALUES (:ID, :Q)", {{"ID", i}, {"Q", i * 1.5}});
    Query q(f.database.get());
    q.setSql("SELECT ID, QTD FROM T ORDER BY ID");
    // Calculated fields come after the selected columns, so DOBRO is index 2 and Rotulo index 3;
    // Rotulo is given no type.
    q.addCalcField("DOBRO", db::FieldType::Double);
    q.addCalcField("Rotulo");
    int calls = 0;
    q.setCalcHandler([&](Query &row) {
        ++calls;
        row.setCalcValue("DOBRO", row.field("QTD").asDouble() * 2);
        // ROTULO finds the field declared as Rotulo, because calculated names also match ignoring
        // case.
        row.setCalcValue("ROTULO", QString("Carga %1").arg(row.field("ID").asInteger()));
    });
    q.open();
    // 2 selected plus 2 calculated columns make 4; fieldName keeps the declared spelling.
    QCOMPARE(q.fieldCount(), 4);
    QCOMPARE(q.fieldName(3), QString("Rotulo"));
    // Row 1 has QTD 1.5, so DOBRO is 3.0.
    QCOMPARE(q.field("dobro").asDouble(), 3.0);
    QCOMPARE(q.field("ROTULO").asString(), QString("Carga 1"));
    q.last();
    // last fetches rows 2 to 4; row 4 has QTD 6.0, so DOBRO is 12.0.
    QCOMPARE(q.field("DOBRO").asDouble(), 12.0);
    QCOMPARE(q.field("Rotulo").asString(), QString("Carga 4"));
    // Revisiting rows that are already buffered reuses their stored calculated values.
    q.first();
    q.next();
    QCOMPARE(q.field("ROTULO").asString(), QString("Carga 2"));
    QCOMPARE(calls, 4); // once per fetched row, not per visit
    // Called outside the handler, setCalcValue throws DbError.
    QVERIFY_THROWS_EXCEPTION(DbError, q.setCalcValue("DOBRO", 1));
}

// Rows are kept as the client returned them and decoded when read: every
// buffered row, far apart in the buffer, must give back its own text, blob
// and calculated value, read in any order and after later rows arrived.
void TstDb::rowsKeepTheirOwnValues_data()
{
    QTest::addColumn<bool>("forwardOnly");
    QTest::newRow("buffered") << false;
    QTest::newRow("forward only") << true;
}

void TstDb::rowsKeepTheirOwnValues()
{
    QFETCH(bool, forwardOnly);
    DbFixture f;
    // a wide column makes each row's message large, so the rows span many blocks
    f.ddl("CREATE TABLE T (ID INTEGER, NOME VARCHAR(8000), OBS BLOB SUB_TYPE TEXT, FOTO BLOB)");
    // Rows must equal the 300 in the block's loop below.
    constexpr int Rows = 300;
    {
        Query fill(f.database.get());
        fill.setParamCheck(false); // ":I" is the block's own variable
        // The block inserts IDs 1 to 300. OBS is null for multiples of 3 and FOTO is null for odd
        // IDs.
        fill.setSql("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 300) DO BEGIN"
                    " INSERT INTO T VALUES (:I, 'Produtor ' || :I, IIF(MOD(:I, 3) = 0, NULL, 'Observação ' || :I),"
                    " IIF(MOD(:I, 2) = 0, 'bin' || :I, NULL)); I = I + 1; END END");
        fill.execSql();
        // The rows become durable, and the same transaction goes on to read them.
        fill.transaction()->commitRetaining();
    }
    Query q(f.database.get());
    q.setUnidirectional(forwardOnly);
    q.setSql("SELECT ID, NOME, OBS, FOTO FROM T ORDER BY ID");
    q.addCalcField("ROTULO");
    q.setCalcHandler([](Query &row) {
        // the handler reads the row being fetched, blob included
        row.setCalcValue("ROTULO", row.field("NOME").asString() + " / " + row.field("OBS").asString());
    });
    // check mirrors the block's rules. Row 6 has null OBS, FOTO bin6 and ROTULO "Produtor 6 / ".
    // Row 7 has no FOTO and ROTULO "Produtor 7 / Observação 7".
    auto check = [&](int id) {
        const QString obs = id % 3 == 0 ? QString() : QStringLiteral("Observação %1").arg(id);
        QCOMPARE(q.field("ID").asInteger(), id);
        QCOMPARE(q.field("NOME").asString(), QStringLiteral("Produtor %1").arg(id));
        QCOMPARE(q.field("OBS").isNull(), id % 3 == 0);
        QCOMPARE(q.field("OBS").asString(), obs);
        QCOMPARE(q.field("FOTO").asBytes(), id % 2 ? QByteArray() : "bin" + QByteArray::number(id));
        QCOMPARE(q.field("ROTULO").asString(), QStringLiteral("Produtor %1 / %2").arg(id).arg(obs));
    };
    q.open();
    // Forward-only mode checks each row as it arrives, so id must reach exactly 300.
    if (forwardOnly) {
        int id = 0;
        for (; !q.eof(); q.next())
            check(++id);
        QCOMPARE(id, Rows);
        return;
    }
    // Rows are fetched in two batches, so rows buffered at different times must all read
    // correctly.
    q.fetchMore(37);
    q.fetchAll();
    QCOMPARE(q.fetchedCount(), Rows);
    // moveTo is 0-based, so index r holds ID r+1. The order jumps between both ends and across
    // neighbouring indexes.
    for (int row : {Rows - 1, 0, 150, 17, 16, 15, 299, 1, 255, 256}) {
        QVERIFY(q.moveTo(row));
        check(row + 1);
        check(row + 1); // a blob read twice reads the same
    }
    const int nome = q.fieldIndex("NOME");
    QCOMPARE(q.value(42, nome).toString(), QStringLiteral("Produtor 43"));
    // Index 300 is one past the last row, so value gives an invalid QVariant.
    QCOMPARE(q.value(Rows, nome), QVariant());
    // closing gives the rows up
    q.close();
    QCOMPARE(q.value(42, nome), QVariant());
    QVERIFY(q.field("NOME").isNull());
}

// commitRetaining makes a write visible to another attachment, keeps the transaction running, and
// leaves an already open cursor readable.
void TstDb::commitRetainingSeenByOtherAttachment()
{
    DbFixture f;
    f.ddl("CREATE TABLE T (ID INTEGER)");
    for (int i = 1; i <= 3; ++i)
        f.exec("INSERT INTO T VALUES (:ID)", {{"ID", i}});

    Query cursor(f.database.get());
    cursor.setSql("SELECT ID FROM T ORDER BY ID");
    cursor.open(); // first row only: the server cursor stays open

    Query write(f.database.get());
    write.setSql("INSERT INTO T VALUES (:ID)");
    write.setParam("ID", 99);
    write.execSql();
    db::Transaction *tr = f.database->defaultTransaction();
    tr->commitRetaining();
    QVERIFY(tr->inTransaction());

    db::Database &other = f.secondAttachment();
    // The third argument runs the count on the second attachment.
    QCOMPARE(f.scalar("SELECT COUNT(*) FROM T WHERE ID = 99", {}, &other).toInt(), 1);

    // the first attachment's cursor went on working
    QVERIFY(cursor.isOpen());
    // The cursor continues from row 1 to row 2.
    QVERIFY(cursor.next());
    QCOMPARE(cursor.field("ID").asInteger(), 2);
}

// Inside one running transaction, the count goes from 0 to 1 after a row is inserted through the
// second attachment.
void TstDb::readCommittedSeesOtherCommit()
{
    DbFixture f;
    f.ddl("CREATE TABLE T (ID INTEGER)");
    QCOMPARE(f.scalar("SELECT COUNT(*) FROM T").toInt(), 0); // our transaction is now running
    QVERIFY(f.database->defaultTransaction()->inTransaction());

    db::Database &other = f.secondAttachment();
    f.exec("INSERT INTO T VALUES (5)", {}, &other);
    QCOMPARE(f.scalar("SELECT COUNT(*) FROM T").toInt(), 1);
}

void TstDb::rollbackRetainingDiscards()
{
    DbFixture f;
    f.ddl("CREATE TABLE T (ID INTEGER)");
    f.exec("INSERT INTO T VALUES (1)");
    Query q(f.database.get());
    q.setSql("UPDATE T SET ID = 2");
    q.execSql();
    QCOMPARE(q.rowsAffected(), 1);
    Query ins(f.database.get());
    ins.setSql("INSERT INTO T VALUES (3)");
    ins.execSql();
    // The sum is 2 from the update plus 3 from the insert.
    QCOMPARE(f.scalar("SELECT SUM(ID) FROM T").toInt(), 5);
    db::Transaction *tr = f.database->defaultTransaction();
    tr->rollbackRetaining();
    QVERIFY(tr->inTransaction());
    // Both the update and the insert are undone. What is left is the row 1 written before them,
    // which survived the rollback, and the second attachment sees the same.
    QCOMPARE(f.scalar("SELECT SUM(ID) FROM T").toInt(), 1);
    db::Database &other = f.secondAttachment();
    QCOMPARE(f.scalar("SELECT SUM(ID) FROM T", {}, &other).toInt(), 1);
}

// Committing ends the default transaction and closes its open queries, emitting closed once.
void TstDb::commitClosesQueries()
{
    DbFixture f;
    f.ddl("CREATE TABLE T (ID INTEGER)");
    f.exec("INSERT INTO T VALUES (1)");
    f.exec("INSERT INTO T VALUES (2)");
    Query q(f.database.get());
    q.setSql("SELECT ID FROM T");
    q.open();
    QSignalSpy closed(&q, &Query::closed);
    f.database->defaultTransaction()->commit();
    QVERIFY(!f.database->defaultTransaction()->inTransaction());
    QVERIFY(!q.isOpen());
    // Exactly one closed signal is emitted per closed query.
    QCOMPARE(closed.count(), 1);
    q.open(); // starts a new transaction by itself
    QVERIFY(f.database->defaultTransaction()->inTransaction());
    QCOMPARE(q.recNo(), 1);
}

void TstDb::procedureAndGenerator()
{
    DbFixture f;
    f.ddl("CREATE GENERATOR GEN_T");
    f.ddl("CREATE PROCEDURE SERIE (N INTEGER) RETURNS (I INTEGER, DESCR VARCHAR(10)) AS\n"
          "BEGIN\n  I = 1;\n  WHILE (I <= N) DO BEGIN\n    DESCR = 'n:' || I;\n    SUSPEND;\n    I = I + 1;\n  END\nEND");
    Query gen(f.database.get());
    // Each open runs the select again, so the generator advances from 1 to 2.
    gen.setSql("SELECT GEN_ID(GEN_T, 1) FROM RDB$DATABASE");
    gen.open();
    QCOMPARE(gen.field(0).asInteger(), 1);
    gen.open();
    QCOMPARE(gen.field(0).asInt64(), 2LL);

    Query p(f.database.get());
    // For P = 3, each SUSPEND yields one row, so the rows are I 1 to 3 with DESCR n:1 to n:3.
    p.setSql("SELECT * FROM SERIE(:P)");
    p.setParam("P", 3);
    p.open();
    p.last();
    QCOMPARE(p.recNo(), 3);
    QCOMPARE(p.field("DESCR").asString(), QString("n:3"));

    Query ex(f.database.get());
    // With N = 0 the loop body never runs, and execSql returns without an error.
    ex.setSql("EXECUTE PROCEDURE SERIE(:P)");
    ex.setParam("P", 0);
    ex.execSql();
}

// Each row gives a statement, a fragment of the server's message and the expected SQLCODE.
void TstDb::errorsCarryServerText_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("sqlCode");
    QTest::newRow("syntax") << "SELEC * FROM T" << "Token unknown" << -104;
    QTest::newRow("unknown table") << "SELECT * FROM NAO_EXISTE" << "Table unknown\n-NAO_EXISTE" << -204;
    // The test inserts ID 1 before running this, so the second insert breaks the primary key.
    QTest::newRow("primary key") << "INSERT INTO T VALUES (1)" << "violation of PRIMARY or UNIQUE KEY constraint" << -803;
}

void TstDb::errorsCarryServerText()
{
    QFETCH(QString, sql);
    QFETCH(QString, text);
    QFETCH(int, sqlCode);
    DbFixture f;
    f.ddl("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY)");
    f.exec("INSERT INTO T VALUES (1)");
    Query q(f.database.get());
    q.setSql(sql);
    try {
        q.execSql();
        QFAIL("no error");
    } catch (const DbError &e) {
        QVERIFY2(e.message().contains(text), qPrintable(e.message()));
        // what() returns the same message, encoded as UTF-8.
        QCOMPARE(QString::fromUtf8(e.what()), e.message());
        QCOMPARE(e.sqlCode(), sqlCode);
    }
    // the connection and transaction stay usable
    QCOMPARE(f.scalar("SELECT COUNT(*) FROM T").toInt(), 1);

    // This separate Database points at a file that does not exist in the fixture's directory.
    db::Database missing;
    missing.setDatabaseName(f.dir.filePath("nao_existe.fdb"));
    try {
        missing.open();
        QFAIL("opened a missing file");
    } catch (const DbError &e) {
        QVERIFY2(!e.message().isEmpty(), "no message");
    }
}

// A misspelt or forgotten name once bound NULL silently: a typo then read
// nothing or wrote NULL.
void TstDb::parameterMistakesAreRefused()
{
    DbFixture f;
    f.ddl("CREATE TABLE T (ID INTEGER, NOME VARCHAR(20))");
    Query ins(f.database.get());
    ins.setSql("INSERT INTO T (ID, NOME) VALUES (:ID, :Nome)");
    try {
        // NMOE matches no name. The message also lists the parameters still without values, in
        // statement order and in their declared spelling.
        ins.setParam("NMOE", "x");
        QFAIL("a name the statement does not have was taken");
    } catch (const DbError &e) {
        QCOMPARE(e.message(), QString("O comando não tem o parâmetro NMOE. Parâmetros sem valor: ID, Nome."));
    }
    // ":id" sets ID, because lookup ignores case and the colon.
    ins.setParam(":id", 1);
    try {
        // Running with Nome unset throws and names only Nome; the count below shows nothing was
        // inserted.
        ins.execSql();
        QFAIL("ran with a parameter never set");
    } catch (const DbError &e) {
        QCOMPARE(e.message(), QString("Parâmetro sem valor: Nome."));
    }
    QCOMPARE(f.scalar("SELECT COUNT(*) FROM T").toInt(), 0);
    ins.setParamNull("NOME"); // an explicit null is a value
    ins.execSql();
    QCOMPARE(f.scalar("SELECT COUNT(*) FROM T WHERE NOME IS NULL").toInt(), 1);

    // Refused before it reaches the server: the statement was never prepared.
    Query sel(f.database.get());
    // Only B is set, so opening names the two missing parameters, A and C.
    sel.setSql("SELECT ID FROM T WHERE ID = :A OR ID = :B OR ID = :C");
    sel.setParam("B", 1);
    try {
        sel.open();
        QFAIL("opened with parameters never set");
    } catch (const DbError &e) {
        QCOMPARE(e.message(), QString("Parâmetros sem valor: A, C."));
    }
    // The refused open leaves no columns.
    QCOMPARE(sel.fieldCount(), 0);

    // A new text keeps the values of the names it has too, and only those.
    sel.setSql("SELECT ID FROM T WHERE ID = :B");
    // setSql kept B's value because the new text also has :B.
    QCOMPARE(sel.param("B"), QVariant(1));
    sel.open();
    QCOMPARE(sel.field("ID").asInteger(), 1);
    // The new text drops B, so B's value is discarded, setting B is refused, and the unset A makes
    // open throw.
    sel.setSql("SELECT ID FROM T WHERE ID = :A");
    QVERIFY_THROWS_EXCEPTION(DbError, sel.open());
    QVERIFY(!sel.param("B").isValid());
    QVERIFY_THROWS_EXCEPTION(DbError, sel.setParam("B", 1));
}

// A statement the server refuses leaves no columns behind, and fieldIndex,
// a getter, neither prepares nor hides the error.
void TstDb::failedPrepareLeavesNothingHalfMade()
{
    DbFixture f;
    f.ddl("CREATE TABLE T (ID INTEGER)");
    f.exec("INSERT INTO T VALUES (5)");
    Query q(f.database.get());
    q.setSql("SELECT ID FROM T");
    QCOMPARE(q.fieldIndex("ID"), -1); // not run yet: nothing went to the server
    q.open();
    QCOMPARE(q.fieldIndex("id"), 0);
    // setSql drops the previous statement's columns at once, before any prepare.
    q.setSql("SELECT ID, NAO_EXISTE FROM T");
    QCOMPARE(q.fieldCount(), 0);
    // NAO_EXISTE is not a column, so the server refuses the statement.
    QVERIFY_THROWS_EXCEPTION(DbError, q.open());
    QCOMPARE(q.fieldCount(), 0);
    QCOMPARE(q.fieldIndex("ID"), -1);
    QVERIFY(!q.isOpen());
    q.setSql("SELECT ID FROM T");
    q.open();
    QCOMPARE(q.field("ID").asInteger(), 5);
}

void TstDb::closeDatabaseClosesQueries()
{
    DbFixture f;
    f.ddl("CREATE TABLE T (ID INTEGER)");
    f.exec("INSERT INTO T VALUES (1)");
    f.exec("INSERT INTO T VALUES (2)");
    Query q(f.database.get());
    q.setSql("SELECT ID FROM T");
    q.open();
    Query w(f.database.get());
    w.setSql("INSERT INTO T VALUES (3)");
    w.execSql(); // not committed: close discards it
    // aboutToClose is emitted once, before the database closes.
    QSignalSpy about(f.database.get(), &db::Database::aboutToClose);
    f.database->close();
    QCOMPARE(about.count(), 1);
    QVERIFY(!f.database->isOpen());
    QVERIFY(!q.isOpen());
    QVERIFY(!f.database->defaultTransaction()->inTransaction());
    // A query does not reopen its closed database; open throws instead.
    QVERIFY_THROWS_EXCEPTION(DbError, q.open());

    f.database->open();
    q.open(); // prepares again on the new attachment
    q.last();
    // Only 2 rows remain, because the uncommitted insert of 3 was discarded on close.
    QCOMPARE(q.recNo(), 2);
}

// This builds main to run every TstDb slot without a GUI application. The moc include is needed
// because this Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TstDb)
#include "tst_db.moc"

void TstDb::rowsAffectedBelongsToLastExecution()
{
    DbFixture f;
    f.ddl("CREATE TABLE T (ID INTEGER, G INTEGER)");
    for (int i = 1; i <= 5; ++i)
        f.exec("INSERT INTO T VALUES (:ID, :G)", {{"ID", i}, {"G", i % 2}});
    Query q(f.database.get());
    q.setSql("UPDATE T SET ID = ID WHERE G = :G");
    q.setParam("G", 1);
    q.execSql();
    q.setParam("G", 0);
    q.execSql(); // the same prepared statement runs again
    // The second execution matched the 2 rows with G 0; reading the count twice gives the same
    // value.
    QCOMPARE(q.rowsAffected(), 2);
    QCOMPARE(q.rowsAffected(), 2);
    q.setParam("G", 1);
    q.execSql();
    f.database->defaultTransaction()->commitRetaining();
    // The third execution matched 3 rows, and commitRetaining does not change the count.
    QCOMPARE(q.rowsAffected(), 3); // still the count of that execution
    q.setParam("G", 7);
    // G 7 matches no row, so this execution counts 0.
    q.execSql();
    q.setSql("DELETE FROM T WHERE ID = 1"); // a new statement: the count read before
    QCOMPARE(q.rowsAffected(), 0);
}
