// The rules of the boxes whose text goes into a database: number boxes, time
// boxes, one-line text boxes and the Windows-1252 rule.

#include "platform/ui/EntryRules.h"
#include "platform/ui/MaskEdit.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/NumberEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QtTest>

using ui::NumberReading;

class TstEntries : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        // windows1252 reads the shown messages back through MessageBox::shown() and lastText()
        // under this mode.
        ui::MessageBox::setTestMode(true);
    }

    void numberBox_data();
    void numberBox();
    void numberBoxKeypadAndDisplay();

    void timeBox_data();
    void timeBox();
    void timeBoxTypedKeyByKey_data();
    void timeBoxTypedKeyByKey();

    void lineFilter_data();
    void lineFilter();
    void lineBoxTakesNoControlsOnPaste();
    void windows1252_data();
    void windows1252();
};

// What the operator types, in a box of given decimals and range, and what
// the box makes of it.
void TstEntries::numberBox_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<int>("problem");
    // The expected value is checked only for rows whose value is not 0; see numberBox.
    QTest::addColumn<double>("value");

    // The range is wide enough that only the reading rules, not the limits, decide these rows.
    const double big = 999999999.99;
    QTest::newRow("comma decimals") << "1230,5" << 2 << -big << big << int(NumberReading::None) << 1230.5;
    // A point is read as grouping only before a group of exactly three digits: 1.230,5 is 1230.5,
    // while 1.23,5 and 1.2345 below are refused.
    QTest::newRow("points in their places") << "1.230,5" << 2 << -big << big << int(NumberReading::None) << 1230.5;
    QTest::newRow("many groups") << "12.345.678,25" << 2 << -big << big << int(NumberReading::None) << 12345678.25;
    QTest::newRow("groups without decimals") << "1.230" << 2 << -big << big << int(NumberReading::None) << 1230.0;
    QTest::newRow("negative") << "-2,5" << 2 << -big << big << int(NumberReading::None) << -2.5;
    QTest::newRow("comma first") << ",5" << 2 << -big << big << int(NumberReading::None) << 0.5;
    QTest::newRow("empty") << "  " << 2 << -big << big << int(NumberReading::None) << 0.0;
    // The keypad's point is never read by dropping it.
    QTest::newRow("point as decimal") << "1230.5" << 2 << -big << big << int(NumberReading::Point) << 0.0;
    // Even where three decimals would fit, 3.45 is refused, because the group after the point has
    // two digits.
    QTest::newRow("fat with a point") << "3.45" << 3 << 0.0 << 100.0 << int(NumberReading::Point) << 0.0;
    QTest::newRow("group of two") << "1.23,5" << 2 << -big << big << int(NumberReading::Point) << 0.0;
    QTest::newRow("group of four") << "1.2345" << 2 << -big << big << int(NumberReading::Point) << 0.0;
    QTest::newRow("leading point") << ".5" << 2 << -big << big << int(NumberReading::Point) << 0.0;
    // A point after the comma can never group.
    QTest::newRow("point after comma") << "1,2.5" << 2 << -big << big << int(NumberReading::Point) << 0.0;
    QTest::newRow("two commas") << "1,2,5" << 2 << -big << big << int(NumberReading::NotANumber) << 0.0;
    QTest::newRow("inf") << "inf" << 2 << -big << big << int(NumberReading::NotANumber) << 0.0;
    QTest::newRow("nan") << "nan" << 2 << -big << big << int(NumberReading::NotANumber) << 0.0;
    // Exponents, inf, nan and a plus sign are not accepted number forms.
    QTest::newRow("exponent") << "1e308" << 2 << -big << big << int(NumberReading::NotANumber) << 0.0;
    QTest::newRow("plus sign") << "+5" << 2 << -big << big << int(NumberReading::NotANumber) << 0.0;
    QTest::newRow("sign alone") << "-" << 2 << -big << big << int(NumberReading::NotANumber) << 0.0;
    // Rounded to the decimals the box shows: what is seen is what is kept.
    QTest::newRow("rounds half up") << "1200,555" << 2 << -big << big << int(NumberReading::None) << 1200.56;
    QTest::newRow("rounds down") << "1200,554" << 2 << -big << big << int(NumberReading::None) << 1200.55;
    // With three decimals, 9,9996 rounds to 10.000, carrying into the whole part.
    QTest::newRow("rounds with carry") << "9,9996" << 3 << -big << big << int(NumberReading::None) << 10.0;
    // -0,125 rounds to -0.13, away from zero.
    QTest::newRow("negative rounds away") << "-0,125" << 2 << -big << big << int(NumberReading::None) << -0.13;
    // Ranges: nothing wraps around.
    QTest::newRow("integer column top") << "2147483647" << 0 << ui::IntegerColumnMin << ui::IntegerColumnMax
                                        << int(NumberReading::None) << 2147483647.0;
    // The value read is kept even when refused, so out-of-range rows compare it.
    QTest::newRow("beyond integer column") << "99999999999" << 0 << ui::IntegerColumnMin << ui::IntegerColumnMax
                                           << int(NumberReading::OutOfRange) << 99999999999.0;
    // 2^32 + 1 would be 1 if it wrapped to 32 bits; instead it is read whole and refused.
    QTest::newRow("2^32 + 1") << "4294967297" << 0 << ui::IntegerColumnMin << ui::IntegerColumnMax
                              << int(NumberReading::OutOfRange) << 4294967297.0;
    QTest::newRow("3 billion") << "3.000.000.000" << 0 << ui::IntegerColumnMin << ui::IntegerColumnMax
                               << int(NumberReading::OutOfRange) << 3000000000.0;
    QTest::newRow("below the range") << "-1" << 3 << 0.0 << 100.0 << int(NumberReading::OutOfRange) << -1.0;
    // The range is checked after rounding: 100,0004 rounds to 100.000, which fits 0 to 100.
    QTest::newRow("rounding leaves the range") << "100,0004" << 3 << 0.0 << 100.0 << int(NumberReading::None) << 100.0;
    // 100,0005 rounds up to 100.001, which is past 100, so it is refused.
    QTest::newRow("rounding into the range") << "100,0005" << 3 << 0.0 << 100.0 << int(NumberReading::OutOfRange) << 100.001;
    // 400 nines are refused as out of range; their value is not compared, since the expected value
    // here is 0.
    QTest::newRow("hundreds of digits") << QString(400, QLatin1Char('9')) << 2 << -big << big
                                        << int(NumberReading::OutOfRange) << 0.0;
    // A comma in a box with no decimals is its own problem, Fraction, not a rounding to 2 or 3.
    QTest::newRow("comma in a whole-number box") << "2,5" << 0 << 0.0 << 999999999.0 << int(NumberReading::Fraction) << 0.0;
    // Groups are still allowed with no decimals, so 1.000 is 1000.
    QTest::newRow("whole number with groups") << "1.000" << 0 << 0.0 << 999999999.0 << int(NumberReading::None) << 1000.0;
}

void TstEntries::numberBox()
{
    QFETCH(QString, typed);
    QFETCH(int, decimals);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(int, problem);
    QFETCH(double, value);

    // readNumber is the rule on its own; the box below must agree with it.
    const NumberReading r = ui::readNumber(typed, decimals, minimum, maximum);
    QCOMPARE(int(r.problem), problem);
    // Rows whose expected value is 0 skip this check, which covers the refused texts and the empty
    // box.
    if (r.problem == NumberReading::None || r.problem == NumberReading::OutOfRange)
        if (value != 0)
            QCOMPARE(r.value, value);

    // The box: a refused text stays as typed, reads 0, and its message names
    // the box and the text; an accepted one shows its display format.
    QWidget host;
    // The box gets the caption that its refusal messages quote.
    ui::NumberEdit box(&host);
    ui::setEntryCaption(&box, QStringLiteral("Gordura"));
    box.setDecimals(decimals);
    box.setRange(minimum, maximum);
    box.setDisplayFormat(QStringLiteral("#,##0.000"));
    box.setText(typed);
    if (problem == NumberReading::None) {
        QVERIFY(box.check().isEmpty());
        QCOMPARE(box.value(), r.value);
    } else {
        // A refused text reads as 0, whatever readNumber made of it.
        QCOMPARE(box.value(), 0.0);
        QVERIFY2(box.check().contains(QStringLiteral("\"Gordura\"")), qPrintable(box.check()));
        // The message quotes the text trimmed, so blanks around it do not matter.
        QVERIFY2(box.check().contains(typed.trimmed()), qPrintable(box.check()));
        // checkEntries over a list of one box returns that box's message.
        QCOMPARE(ui::checkEntries({&box}), box.check());
        QCOMPARE(box.text(), typed);
    }
}

void TstEntries::numberBoxKeypadAndDisplay()
{
    QWidget host;
    auto *box = new ui::NumberEdit(&host);
    auto *other = new QLineEdit(&host);
    box->setDecimals(2);
    box->setDisplayFormat(QStringLiteral("### ### ##0.00;-### ### ##0.00;0"));
    // Focus only moves inside a shown window, and leaving the box is what applies the display
    // format, so the host must be exposed first.
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("1230"));
    // The keypad's decimal key types the locale's comma.
    QTest::keyClick(box, Qt::Key_Period, Qt::KeypadModifier);
    QTest::keyClicks(box, QStringLiteral("5"));
    QCOMPARE(box->text(), QStringLiteral("1230,5"));
    // The main keyboard's point is the thousands separator, kept as typed.
    QTest::keyClick(box, Qt::Key_Period);
    QCOMPARE(box->text(), QStringLiteral("1230,5."));
    // Removes the point that was just kept.
    QTest::keyClick(box, Qt::Key_Backspace);
    // Letters never get in.
    QTest::keyClicks(box, QStringLiteral("e9"));
    // The e is dropped and the 9 is kept.
    QCOMPARE(box->text(), QStringLiteral("1230,59"));
    other->setFocus();
    // On leaving, the positive part of the format groups thousands with blanks, so 1230.59 shows
    // as 1 230,59.
    QCOMPARE(box->text(), QStringLiteral("1 230,59"));
    QCOMPARE(box->value(), 1230.59);
    // Back in the box, plain digits again.
    box->setFocus();
    QCOMPARE(box->text(), QStringLiteral("1230,59"));

    // A whole-number box ignores the keypad's decimal key.
    auto *whole = new ui::NumberEdit(&host);
    whole->setDecimals(0);
    whole->setFocus();
    QTest::keyClicks(whole, QStringLiteral("2"));
    // With no decimals the keypad's comma key types nothing, so 2 and 5 join as 25.
    QTest::keyClick(whole, Qt::Key_Comma, Qt::KeypadModifier);
    QTest::keyClicks(whole, QStringLiteral("5"));
    QCOMPARE(whole->text(), QStringLiteral("25"));

    // A refused text is left as typed when the box is left.
    box->setFocus();
    box->selectAll();
    // 3.45 has two digits after the point, which cannot be a group of thousands.
    QTest::keyClicks(box, QStringLiteral("3.45"));
    other->setFocus();
    QCOMPARE(box->text(), QStringLiteral("3.45"));
    QVERIFY(!box->isAcceptable());
    // While the text is refused, the tooltip repeats the refusal message.
    QCOMPARE(box->toolTip(), box->check());
    // setValue gives an accepted text, and the tooltip clears.
    box->setValue(3.45);
    QVERIFY(box->toolTip().isEmpty());
}

void TstEntries::timeBox_data()
{
    QTest::addColumn<QString>("text"); // as the box shows it
    QTest::addColumn<int>("problem");
    QTest::addColumn<QString>("normalized");
    // problem is the TimeProblem the checker must report; normalized is what normalizeTime
    // returns.
    QTest::newRow("valid") << "07:30" << int(ui::TimeProblem::None) << "07:30";
    QTest::newRow("midnight") << "00:00" << int(ui::TimeProblem::None) << "00:00";
    QTest::newRow("last minute") << "23:59" << int(ui::TimeProblem::None) << "23:59";
    // Blanks may be spaces or underscores; either way an all-blank mask is Empty.
    QTest::newRow("empty mask") << "  :  " << int(ui::TimeProblem::Empty) << "  :  ";
    QTest::newRow("empty with blanks") << "__:__" << int(ui::TimeProblem::Empty) << "__:__";
    // A one-digit hour gets a leading zero whether its blank comes after it or before it.
    QTest::newRow("one-digit hour first") << "7 :30" << int(ui::TimeProblem::None) << "07:30";
    QTest::newRow("one-digit hour second") << "_7:30" << int(ui::TimeProblem::None) << "07:30";
    // The minute is not padded, so the hour becomes 08 but the minute stays partial.
    QTest::newRow("one-digit minute") << "8 :1 " << int(ui::TimeProblem::Partial) << "08:1 ";
    QTest::newRow("minutes missing") << "08:  " << int(ui::TimeProblem::Partial) << "08:  ";
    // Hours run from 00 to 23 and minutes from 00 to 59, so 24:00 and 12:60 are impossible.
    QTest::newRow("hour 24") << "24:00" << int(ui::TimeProblem::Impossible) << "24:00";
    QTest::newRow("25:61") << "25:61" << int(ui::TimeProblem::Impossible) << "25:61";
    QTest::newRow("minute 60") << "12:60" << int(ui::TimeProblem::Impossible) << "12:60";
    // Seconds are optional; when present they run to 59.
    QTest::newRow("seconds") << "23:59:59" << int(ui::TimeProblem::None) << "23:59:59";
    QTest::newRow("second 60") << "10:00:60" << int(ui::TimeProblem::Impossible) << "10:00:60";
}

void TstEntries::timeBox()
{
    QFETCH(QString, text);
    QFETCH(int, problem);
    QFETCH(QString, normalized);
    QCOMPARE(ui::normalizeTime(text), normalized);
    // The check runs on the normalized text, so 7 :30 passes as 07:30.
    QCOMPARE(int(ui::checkTime(ui::normalizeTime(text))), problem);
}

void TstEntries::timeBoxTypedKeyByKey_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("shown"); // after leaving the box, blanks as spaces
    QTest::addColumn<bool>("refused");
    // Typing : after a single hour digit moves on to the minutes, and the hour is padded on
    // leaving.
    QTest::newRow("7:30") << "7:30" << "07:30" << false;
    QTest::newRow("07:30") << "0730" << "07:30" << false;
    QTest::newRow("8:1") << "8:1" << "08:1 " << true;
    // A lone hour pads to 07 but leaves the minutes blank, so it is refused.
    QTest::newRow("7 then leave") << "7" << "07:  " << true;
    QTest::newRow("25:61") << "2561" << "25:61" << true;
    // A box left untouched is not refused.
    QTest::newRow("nothing") << "" << "  :  " << false;
}

void TstEntries::timeBoxTypedKeyByKey()
{
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    QFETCH(bool, refused);
    QWidget host;
    auto *box = new ui::TimeEdit(QStringLiteral("!90:00;1;_"), &host);
    ui::setEntryCaption(box, QStringLiteral("Hora Início"));
    auto *other = new QLineEdit(&host);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    box->setFocus();
    // Typing starts at the first position of the mask.
    box->home(false);
    QTest::keyClicks(box, keys);
    other->setFocus();
    // maskedText shows unfilled positions as underscores, which become spaces to match the table.
    QString text = box->maskedText();
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    QCOMPARE(text, shown);
    // check() is empty exactly when the entry passes.
    QCOMPARE(!box->check().isEmpty(), refused);
    if (refused) {
        QVERIFY(box->check().contains(QStringLiteral("\"Hora Início\"")));
        QWidget *failed = nullptr;
        // The plain QLineEdit passes, so checkEntries returns the time box's message and names the
        // time box as the one that failed.
        QCOMPARE(ui::checkEntries({other, box}, &failed), box->check());
        QCOMPARE(failed, box);
    }
}

void TstEntries::lineFilter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("clean");
    QTest::newRow("tab") << "JOAO\tSILVA" << "JOAO SILVA";
    QTest::newRow("line feed") << "JOAO\nSILVA" << "JOAO SILVA";
    // CR LF together give one space, not two.
    QTest::newRow("CR LF is one break") << "JOAO\r\nSILVA" << "JOAO SILVA";
    QTest::newRow("trailing break") << "ABC1D23\n" << "ABC1D23 ";
    // Two control characters in a row also give a single space.
    QTest::newRow("other controls") << QStringLiteral("A\x01\x1f" "B") << "A B";
    // The Unicode line separator counts as a break too.
    QTest::newRow("unicode line separator") << QStringLiteral("A\u2028B") << "A B";
    // Nothing is trimmed: leading and trailing blanks and accented letters stay.
    QTest::newRow("accents and blanks kept") << "  JOÃO  ç " << "  JOÃO  ç ";
}

void TstEntries::lineFilter()
{
    QFETCH(QString, text);
    QFETCH(QString, clean);
    QCOMPARE(ui::withoutControls(text), clean);
    QLineEdit box;
    ui::installLineFilter(&box);
    // The filter applies to inserted text and to setText alike.
    box.insert(text);
    QCOMPARE(box.text(), clean);
    box.setText(text);
    QCOMPARE(box.text(), clean);
    // A read-only box shows a row's key as stored, so it still finds the row.
    box.setReadOnly(true);
    box.setText(text);
    QCOMPARE(box.text(), text);
}

void TstEntries::lineBoxTakesNoControlsOnPaste()
{
    QLineEdit box;
    ui::databaseLine(&box, QStringLiteral("Freteiro"));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // The clipboard text holds a tab and a CR LF.
    QApplication::clipboard()->setText(QStringLiteral("JOAO\tTRANSPORTES\r\nLTDA"));
    // Rules that follow the operator's edits (upper case) see the clean text.
    QStringList edited;
    connect(&box, &QLineEdit::textEdited, this, [&](const QString &t) { edited << t; });
    box.setFocus();
    box.paste();
    QCOMPARE(box.text(), QStringLiteral("JOAO TRANSPORTES LTDA"));
    // textEdited fires once, and it carries the filtered text.
    QCOMPARE(edited, QStringList{QStringLiteral("JOAO TRANSPORTES LTDA")});
}

void TstEntries::windows1252_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refused"); // the character named, empty = accepted
    QTest::newRow("accents") << "AÇÃO É ÓTIMA ü ñ" << "";
    QTest::newRow("euro and dashes") << QStringLiteral("€ – — “x” ‘y’ … • ™ Œ Ÿ") << "";
    // An emoji is two UTF-16 units; the whole character is named, not half of it.
    QTest::newRow("emoji") << QStringLiteral("CAMINHÃO 😀 01") << QStringLiteral("😀");
    QTest::newRow("greek") << QStringLiteral("ALFA α") << QStringLiteral("α");
    // Only the first refused character is named.
    QTest::newRow("chinese") << QStringLiteral("LEITE 牛奶") << QStringLiteral("牛");
}

void TstEntries::windows1252()
{
    QFETCH(QString, text);
    QFETCH(QString, refused);
    // Returns the first character outside the code page, or empty text when every character fits.
    QCOMPARE(ui::firstOutsideWindows1252(text), refused);

    QWidget host;
    auto *line = new QLineEdit(&host);
    ui::databaseLine(line, QStringLiteral("Nome Amigável"));
    auto *notes = new QPlainTextEdit(&host);
    ui::setEntryCaption(notes, QStringLiteral("Observações da Carga"));
    // notes gets the rule by a separate call, while databaseLine gives line both a caption and the
    // rule.
    ui::requireWindows1252(notes);
    auto *free = new QLineEdit(&host); // no rule: any character
    free->setText(text);
    line->setText(text);
    // The text follows a first line, so the check must look past that line.
    notes->setPlainText(QStringLiteral("linha 1\n") + text);

    ui::MessageBox::clearShown();
    // free holds the same text yet is never refused; of line and notes, line comes first, and it
    // alone is reported.
    const bool accepted = ui::acceptEntries(&host, {free, line, notes});
    QCOMPARE(accepted, refused.isEmpty());
    if (!accepted) {
        // There is exactly one message, for the first refused box, line.
        QCOMPARE(ui::MessageBox::shown().size(), 1);
        const QString m = ui::MessageBox::lastText();
        QVERIFY2(m.contains(QStringLiteral("\"Nome Amigável\"")) && m.contains(refused), qPrintable(m));
        // Clearing line leaves notes as the first box to fail.
        line->clear();
        QWidget *failed = nullptr;
        QVERIFY(ui::checkEntries({line, notes}, &failed).contains(QStringLiteral("\"Observações da Carga\"")));
        QCOMPARE(failed, notes);
    }
}

QTEST_MAIN(TstEntries)
#include "tst_entries.moc"
