/*
 * Tests convertNamedParams, which turns each :NAME in SQL text into a positional ? and lists the
 * upper-cased name of every occurrence in order, leaving colons in literals, quoted identifiers,
 * comments and q-literals alone. It then tests Query's parameter list, built from the same
 * parsing, and the pair of functions that read and write text for a connection with no character
 * set. Each _data slot feeds rows to the slot of the same name, which reads them with QFETCH.
 */
#include "platform/db/Query.h"

#include <QTest>

class TstDbParams : public QObject {
    Q_OBJECT
private slots:
    void rewrite_data();
    void rewrite();
    void firstNamesKeepOrderAndSpelling();
    void noneCharsetText_data();
    void noneCharsetText();
};

void TstDbParams::rewrite_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("positions");

    QTest::newRow("plain") << "SELECT * FROM T WHERE A = :A" << "SELECT * FROM T WHERE A = ?" << QStringList{"A"};
    // Every occurrence gets its own ? and its own upper-cased entry, so :a and :A name one
    // parameter.
    QTest::newRow("repeated, any case") << "SELECT :a + :B + :A FROM T" << "SELECT ? + ? + ? FROM T"
                                        << QStringList{"A", "B", "A"};
    // Names take letters, digits, underscore and $, and may start with an underscore.
    QTest::newRow("underscore and digits") << "WHERE CAR_CODIGO=:CAR_CODIGO2 AND X=:_y$1"
                                           << "WHERE CAR_CODIGO=? AND X=?" << QStringList{"CAR_CODIGO2", "_Y$1"};
    QTest::newRow("colon in literal") << "WHERE H = '10:30:00' AND X = ':NAO' AND Y = :SIM"
                                      << "WHERE H = '10:30:00' AND X = ':NAO' AND Y = ?" << QStringList{"SIM"};
    // A doubled quote stays inside the literal, so :NAO is not a parameter.
    QTest::newRow("escaped quote in literal") << "SELECT 'it''s :NAO' || :P FROM T"
                                              << "SELECT 'it''s :NAO' || ? FROM T" << QStringList{"P"};
    QTest::newRow("quoted identifier") << "SELECT \"A:B\", \"x\"\":Y\" FROM T WHERE C = :C"
                                       << "SELECT \"A:B\", \"x\"\":Y\" FROM T WHERE C = ?" << QStringList{"C"};
    // The comment runs to the end of its line, and its lone quote opens no literal.
    QTest::newRow("line comment") << "SELECT 1 -- :NAO 'x\nFROM T WHERE A=:A"
                                  << "SELECT 1 -- :NAO 'x\nFROM T WHERE A=?" << QStringList{"A"};
    QTest::newRow("block comment") << "/* :NAO\n 'y */ SELECT :A FROM RDB$DATABASE"
                                   << "/* :NAO\n 'y */ SELECT ? FROM RDB$DATABASE" << QStringList{"A"};
    // The q-literal ends only at }', so the apostrophe inside it does not end it.
    QTest::newRow("q literal") << "SELECT q'{a:b'c}' FROM T WHERE D=:D" << "SELECT q'{a:b'c}' FROM T WHERE D=?"
                               << QStringList{"D"};
    // A digit or a blank right after the colon starts no name, so nothing changes.
    QTest::newRow("colon before digit or blank") << "SELECT A[1:2], B FROM T WHERE X = : Y"
                                                 << "SELECT A[1:2], B FROM T WHERE X = : Y" << QStringList{};
    // An unclosed literal runs to the end of the text.
    QTest::newRow("unterminated literal") << "SELECT ':A" << "SELECT ':A" << QStringList{};
    QTest::newRow("lines") << "SELECT *\nFROM CARGAS\nWHERE CAR_CODIGO = :CAR_CODIGO\n  AND CAR_DATA >= :INI"
                           << "SELECT *\nFROM CARGAS\nWHERE CAR_CODIGO = ?\n  AND CAR_DATA >= ?"
                           << QStringList{"CAR_CODIGO", "INI"};
}

void TstDbParams::rewrite()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    QFETCH(QStringList, positions);
    QStringList got;
    QCOMPARE(db::convertNamedParams(sql, &got), expected);
    QCOMPARE(got, positions);
}

void TstDbParams::firstNamesKeepOrderAndSpelling()
{
    QStringList positions, names;
    // The third list keeps each distinct name once, in first-seen order and with its first
    // spelling, while positions stay upper-cased per occurrence.
    db::convertNamedParams("SELECT :Beta, :alpha, :BETA, :Gamma FROM T", &positions, &names);
    QCOMPARE(names, (QStringList{"Beta", "alpha", "Gamma"}));
    QCOMPARE(positions, (QStringList{"BETA", "ALPHA", "BETA", "GAMMA"}));

    // A null database is enough here, since only the SQL text is parsed.
    db::Query q(nullptr);
    q.setSql(QStringList{"SELECT *", "FROM T", "WHERE A = :A OR B = :B OR C = :a"});
    // Lines are joined with \n, and sql() keeps the named form, not the ? form.
    QCOMPARE(q.sql(), QString("SELECT *\nFROM T\nWHERE A = :A OR B = :B OR C = :a"));
    // :a repeats :A, so there are only two names.
    QCOMPARE(q.paramNames(), (QStringList{"A", "B"}));

    // PSQL bodies keep their ":VAR" references
    q.setSql("  /* x */\ncreate or alter procedure P (N INTEGER) AS BEGIN N = :N + 1; END");
    // A procedure body yields no parameters, even after leading blanks and a comment.
    QVERIFY(q.paramNames().isEmpty());
    q.setSql("SELECT :A FROM T");
    // With the check off, :A is no longer read as a parameter.
    q.setParamCheck(false);
    QVERIFY(q.paramNames().isEmpty());
}

void TstDbParams::noneCharsetText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QByteArray("Leite 123") << QString("Leite 123");
    // Text is read as UTF-8 when the bytes are valid UTF-8, and as Windows-1252 otherwise; each
    // row gives the expected text beside its bytes.
    QTest::newRow("utf-8") << QString("Ação São João").toUtf8() << QString("Ação São João");
    QTest::newRow("windows-1252") << QByteArray("A\xe7\xe3o S\xe3o Jo\xe3o") << QString("Ação São João");
    QTest::newRow("1252 high range") << QByteArray("\x80 \x93x\x94 \x96") << QString("€ “x” –");
    QTest::newRow("broken utf-8 is 1252") << QByteArray("\xc3\x28") << QString("Ã(");
    QTest::newRow("empty") << QByteArray() << QString();
}

void TstDbParams::noneCharsetText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(db::decodeNoneCharset(bytes), text);
    // what we write reads back the same
    QCOMPARE(db::decodeNoneCharset(db::encodeNoneCharset(text)), text);
}

QTEST_GUILESS_MAIN(TstDbParams)
#include "tst_db_params.moc"
