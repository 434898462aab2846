/*
 * Data-driven cases for the two number formatters, numbers::formatFloat over doubles and
 * numbers::formatDecimal over decimal text. Each _data slot fills a table of value, pattern and
 * expected text, and its paired slot fetches one row and compares. The expected texts all use a
 * comma for decimals and a point for thousands, whatever the pattern writes. Patterns split by ';'
 * pick a positive, negative or zero section.
 */
#include "platform/NumberFormat.h"

#include <QtTest>

// Every grid, number box and printed text shows numbers through one routine;
// this table holds its cases.
class TstNumberFormat : public QObject {
    Q_OBJECT
private slots:
    void formatFloat_data();
    void formatFloat();
    void formatDecimal_data();
    void formatDecimal();
};

void TstNumberFormat::formatFloat_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    // Grouping here comes from literal spaces in the pattern, and the third section "0" is what
    // any zero prints.
    const QString q2 = QStringLiteral("### ### ##0.00;-### ### ##0.00;0");
    const QString q3 = QStringLiteral("### ### ##0.000;-### ### ##0.000;0");

    // thousands with the point
    QTest::newRow("grouped") << 12345.6 << "#,##0.00" << "12.345,60";
    QTest::newRow("grouped long") << 1234567.891 << "#,###,##0.00" << "1.234.567,89";
    // The pattern holds only one group, yet every further three digits still get a separator:
    // 1234567890 gives four groups.
    QTest::newRow("grouped beyond the pattern") << 1234567890.0 << "#,##0.00" << "1.234.567.890,00";
    QTest::newRow("grouped zero") << 0.0 << "#,##0.00" << "0,00";
    QTest::newRow("grouped negative") << -1234.5 << "#,##0.00" << "-1.234,50";
    QTest::newRow("small grouped") << 999.994 << "#,##0.00" << "999,99";
    // A point with no places after it rounds to a whole number and prints no trailing comma:
    // 1234.6 gives "1.235".
    QTest::newRow("no decimal places after the point") << 1234.6 << "#,##0." << "1.235";

    // groups by a literal, on and on
    QTest::newRow("literal groups inside the pattern") << 1200.5 << q2 << "1 200,50";
    QTest::newRow("literal groups one thousand") << 1234.5 << q2 << "1 234,50";
    QTest::newRow("literal pattern, small value") << 5.5 << q2 << "5,50";
    QTest::newRow("literal groups millions") << 1234567.891 << q2 << "1 234 567,89";
    QTest::newRow("literal groups beyond the pattern") << 1234567890.0 << q2 << "1 234 567 890,00";
    QTest::newRow("twelve digits") << 999999999999.0 << q3 << "999 999 999 999,000";
    QTest::newRow("fifteen digits") << 123456789012345.0 << q2 << "123 456 789 012 345,00";
    QTest::newRow("literal without digits on its left") << 12.0 << q2 << "12,00";
    QTest::newRow("below one") << 0.25 << q2 << "0,25";

    // sections
    QTest::newRow("zero takes the third section") << 0.0 << q2 << "0";
    // Negative zero takes the zero section, not the negative one, so no minus sign appears.
    QTest::newRow("negative zero is zero") << -0.0 << q2 << "0";
    QTest::newRow("negative section carries its sign") << -200.0 << q2 << "-200,00";
    QTest::newRow("negative long") << -1234567890.0 << q2 << "-1 234 567 890,00";
    QTest::newRow("third section as text") << 0.0 << "0.0;-0.0;'nada'" << "nada";

    // rounding is decimal, half away from zero
    QTest::newRow("half away") << 2.675 << "0.00" << "2,68";
    // The double nearest 1.005 lies just below it, yet the result is "1,01", so rounding works on
    // the decimal digits, not on the binary value.
    QTest::newRow("binary just below half") << 1.005 << "0.00" << "1,01";
    QTest::newRow("negative half away") << -2.5 << "0" << "-3";
    QTest::newRow("integer rounded") << 2.5 << "0" << "3";
    QTest::newRow("integer rounds up") << 2.6 << "0" << "3";
    QTest::newRow("carry into a new digit") << 999.995 << "#,##0.00" << "1.000,00";
    // -0.001 rounds to zero, and a rounded zero drops its sign.
    QTest::newRow("negative rounds to zero, no sign") << -0.001 << "0.00" << "0,00";
    QTest::newRow("analysis three decimals") << 3.25 << q3 << "3,250";

    // optional places and literals
    QTest::newRow("hash of zero") << 0.0 << "#" << "";
    QTest::newRow("hash") << 1234.4 << "#" << "1234";
    QTest::newRow("optional decimals") << 3.5 << "0.##" << "3,5";
    QTest::newRow("optional decimals all zero") << 3.0 << "0.##" << "3";
    QTest::newRow("quoted suffix") << 12.0 << "0.0 'L'" << "12,0 L";
    // Text in double quotes is copied as is, even when it holds '#' or '0'.
    QTest::newRow("quoted digits stay text") << 7.0 << "0 \"#0\"" << "7 #0";
    QTest::newRow("leading zeros") << 57.0 << "000000000" << "000000057";
    QTest::newRow("integer format") << 57.0 << "0" << "57";

    // no format: the shortest form
    QTest::newRow("shortest") << 3834.5 << "" << "3834,5";
    QTest::newRow("shortest round thousands") << 20000.0 << "" << "20000";
    // 0.1 + 0.2 is a double just above 0.3; with 15 significant digits it prints "0,3".
    QTest::newRow("shortest 15 significant digits") << 0.1 + 0.2 << "" << "0,3";
    QTest::newRow("shortest whole") << 3.0 << "" << "3";
}

void TstNumberFormat::formatFloat()
{
    QFETCH(double, value);
    QFETCH(QString, format);
    QFETCH(QString, text);
    QCOMPARE(numbers::formatFloat(value, format), text);
}

void TstNumberFormat::formatDecimal_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    // NUMERIC(18,3) values keep every digit: no binary rounding on the way.
    QTest::newRow("exact half") << "1.005" << "0.00" << "1,01";
    QTest::newRow("eighteen digits") << "123456789012345.678" << "#,##0.00" << "123.456.789.012.345,68";
    QTest::newRow("negative") << "-6003.000" << "#,##0.00" << "-6.003,00";
    QTest::newRow("integer text") << "1234" << "0" << "1234";
    QTest::newRow("zero section") << "0.000" << "0.00;-0.00;'-'" << "-";
    // With no pattern, trailing zeros of the decimal text are dropped: "12.500" gives "12,5".
    QTest::newRow("no format keeps the digits") << "12.500" << "" << "12,5";
}

void TstNumberFormat::formatDecimal()
{
    QFETCH(QString, value);
    QFETCH(QString, format);
    QFETCH(QString, text);
    QCOMPARE(numbers::formatDecimal(value, format), text);
}

// The guiless main runs these cases with no widgets.
QTEST_GUILESS_MAIN(TstNumberFormat)
#include "tst_numberformat.moc"
