// Page buffer of the text printing layer: placement, overwrite, clipping,
// pages, plain-text export/import and search.
#include "platform/textprint/TextDocument.h"

#include <QtTest>

using textprint::TextDocument;

class TstTextDocument : public QObject {
    Q_OBJECT
private slots:
    void placement_data();
    void placement();
    void pagesAreIndependent();
    void controlCharactersBecomeSpaces();
    void plainTextSeparatesPagesWithFormFeeds();
    void plainTextRoundTrip();
    void findWalksMatchesAcrossPagesAndWraps();
};

// Each row: texts put in order on line 3, and what line 3 then reads
// (right-trimmed), plus the full untrimmed width.
void TstTextDocument::placement_data()
{
    QTest::addColumn<QList<int>>("columns");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("expected");

    QTest::newRow("1-based column") << QList<int>{1} << QStringList{"abc"} << "abc";
    QTest::newRow("column 5") << QList<int>{5} << QStringList{"abc"} << "    abc";
    QTest::newRow("later text overwrites the cells it covers")
        << QList<int>{1, 3} << QStringList{"abcdef", "XY"} << "abXYef";
    QTest::newRow("spaces overwrite too") << QList<int>{1, 2} << QStringList{"abcdef", "  "} << "a  def";
    QTest::newRow("earlier text survives outside the new one")
        << QList<int>{10, 1} << QStringList{"tail", "head"} << "head     tail";
    // Columns 148, 149 and 150 hold 1, 2 and 3; the 4 and 5 fall past the last column.
    QTest::newRow("clipped at column 150")
        << QList<int>{148} << QStringList{"12345"} << QString(147, ' ') + "123";
    QTest::newRow("column 151 is dropped") << QList<int>{151} << QStringList{"x"} << QString();
    // Starting at column -1 puts a at -1 and b at 0, and both are dropped, so c lands in column 1.
    QTest::newRow("before column 1 is dropped") << QList<int>{-1} << QStringList{"abcd"} << "cd";
    QTest::newRow("accented letters take one cell each")
        << QList<int>{1, 5} << QStringList{"AÇÃO", "!"} << "AÇÃO!";
    // The a and its combining acute are composed into one á before placing, so b sits in column 2
    // and X replaces it.
    QTest::newRow("decomposed accent composed into one cell")
        << QList<int>{1, 2} << QStringList{QString::fromUtf8("a\xCC\x81" "b"), "X"} << QString::fromUtf8("\xC3\xA1X");
}

void TstTextDocument::placement()
{
    QFETCH(QList<int>, columns);
    QFETCH(QStringList, texts);
    QFETCH(QString, expected);
    TextDocument doc;
    // put takes a 1-based line and a 1-based column.
    for (int i = 0; i < texts.size(); ++i)
        doc.put(3, columns.at(i), texts.at(i));
    QCOMPARE(doc.pageLines(0).at(2), expected);
    // line() takes a 0-based page and a 1-based line and keeps the full untrimmed width.
    QCOMPARE(doc.line(0, 3).size(), TextDocument::Columns);
    QCOMPARE(doc.pageLines(0).size(), TextDocument::Lines);
    // nothing leaked onto the neighbouring lines
    QCOMPARE(doc.pageLines(0).at(1), QString());
    QCOMPARE(doc.pageLines(0).at(3), QString());
}

void TstTextDocument::pagesAreIndependent()
{
    TextDocument doc;
    // A fresh document already has one empty page, and currentPage counts from 1.
    QCOMPARE(doc.pageCount(), 1);
    QCOMPARE(doc.currentPage(), 1);
    doc.put(1, 1, "first");
    doc.put(66, 1, "bottom");
    doc.put(67, 1, "below the page");  // dropped
    doc.put(0, 1, "above the page");   // dropped
    doc.newPage();
    QCOMPARE(doc.currentPage(), 2);
    doc.put(1, 1, "second");

    const QList<QStringList> pages = doc.pages();
    QCOMPARE(pages.size(), 2);
    QCOMPARE(pages[0].size(), 66);
    QCOMPARE(pages[1].size(), 66);
    QCOMPARE(pages[0][0], QString("first"));
    QCOMPARE(pages[0][65], QString("bottom"));
    QCOMPARE(pages[1][0], QString("second"));
    QCOMPARE(pages[1][65], QString());
    // lastUsedLine gives the 1-based number of the last line with text, and 0 for a blank page.
    QCOMPARE(doc.lastUsedLine(0), 66);
    QCOMPARE(doc.lastUsedLine(1), 1);

    // clear goes back to a single empty page.
    doc.clear();
    QCOMPARE(doc.pageCount(), 1);
    QCOMPARE(doc.lastUsedLine(0), 0);
}

void TstTextDocument::controlCharactersBecomeSpaces()
{
    TextDocument doc;
    // Tab, newline, ESC and carriage return each take one cell as a space, and the final one is
    // trimmed away.
    doc.put(1, 1, QString("a\tb\nc") + QChar(27) + "@d\r");
    QCOMPARE(doc.pageLines(0).at(0), QString("a b c @d"));
    QCOMPARE(doc.lastUsedLine(0), 1);
}

void TstTextDocument::plainTextSeparatesPagesWithFormFeeds()
{
    TextDocument doc;
    doc.put(1, 3, "um");
    doc.put(3, 1, "tres   ");
    doc.newPage();
    doc.newPage(); // a blank page still counts
    doc.put(2, 1, "fim");
    // Each page writes its lines up to the last used one, trimmed, each ending in a newline. A
    // form feed separates pages, so the blank second page leaves two form feeds in a row.
    QCOMPARE(doc.toPlainText(), QString("  um\n\ntres\n\f\f\nfim\n"));
}

void TstTextDocument::plainTextRoundTrip()
{
    TextDocument doc;
    doc.put(1, 1, "Página 1 de 2");
    doc.put(66, 140, "rodapé");
    doc.newPage();
    doc.put(10, 20, "Ção");
    // Reading the export back gives the same pages, bottom line and accents included.
    const TextDocument back = TextDocument::fromPlainText(doc.toPlainText());
    QCOMPARE(back.pages(), doc.pages());
    // Windows line ends read the same
    QString crlf = doc.toPlainText();
    crlf.replace("\n", "\r\n");
    QCOMPARE(TextDocument::fromPlainText(crlf).pages(), doc.pages());
}

void TstTextDocument::findWalksMatchesAcrossPagesAndWraps()
{
    TextDocument doc;
    doc.put(5, 10, "Produtor ABC");
    doc.put(5, 40, "produtor xyz");
    doc.newPage();
    doc.put(20, 1, "PRODUTORES SEM COLETA");

    using P = TextDocument::Position;
    // Without a start position the search begins at the top. Matching ignores case and finds text
    // inside longer words, as PRODUTORES shows. A position carries a 0-based page and a 1-based
    // line and column.
    P m = doc.find("produtor");
    QCOMPARE(m.page, 0); QCOMPARE(m.line, 5); QCOMPARE(m.column, 10);
    // Passing the previous match resumes the search after it.
    m = doc.find("produtor", m);
    QCOMPARE(m.page, 0); QCOMPARE(m.line, 5); QCOMPARE(m.column, 40);
    m = doc.find("produtor", m);
    QCOMPARE(m.page, 1); QCOMPARE(m.line, 20); QCOMPARE(m.column, 1);
    m = doc.find("produtor", m); // wraps to the first
    QCOMPARE(m.page, 0); QCOMPARE(m.line, 5); QCOMPARE(m.column, 10);

    // a single match is found again from itself
    P only = doc.find("COLETA");
    QVERIFY(only.isValid());
    // Searching from the only match wraps around and lands on it again.
    P again = doc.find("coleta", only);
    QCOMPARE(again.page, only.page); QCOMPARE(again.column, only.column);

    QVERIFY(!doc.find("inexistente").isValid());
    // An empty search text finds nothing.
    QVERIFY(!doc.find(QString()).isValid());
}

QTEST_GUILESS_MAIN(TstTextDocument)
#include "tst_textdocument.moc"
