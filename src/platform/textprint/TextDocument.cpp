/*
 * Stores a text job as a list of pages, each a QStringList of Lines rows that are exactly Columns
 * characters wide, and offers writing, reading, a plain-text round trip and search over that grid.
 * Every page starts as spaces from blankPage, and putOnPage overwrites cells in place, so rows
 * never change length; trailing spaces are trimmed only when text is read out. The current page is
 * always the last one, so writes after newPage land on the new page. fromPlainText rebuilds a
 * document through put, so loaded text gets the same cell cleaning and clipping as written text.
 */
#include "TextDocument.h"

namespace textprint {

namespace {

QStringList blankPage()
{
    // Each row is pre-filled with Columns spaces; putOnPage relies on this to assign cells by
    // index without growing the row.
    return QStringList(TextDocument::Lines, QString(TextDocument::Columns, QLatin1Char(' ')));
}

// One cell per character: composed form, control characters as spaces, and a
// character outside the 16-bit range (emoji …) as "?" so it takes one cell.
QString cellText(const QString &text)
{
    // Composing first turns a base letter plus a combining accent into one code point where one
    // exists, so it fills one cell instead of two.
    const QString composed = text.normalized(QString::NormalizationForm_C);
    QString out;
    out.reserve(composed.size());
    for (const char32_t c : composed.toUcs4()) {
        // The ranges tested are the C0 controls, DEL, the C1 controls, and the Unicode line and
        // paragraph separators.
        if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029)
            out.append(QLatin1Char(' '));
        else if (c > 0xffff)
            out.append(QLatin1Char('?'));
        else
            out.append(QChar(char16_t(c)));
    }
    return out;
}

} // namespace

// Starting from clear() guarantees one page, so put() always has a last page to write on.
TextDocument::TextDocument() { clear(); }

void TextDocument::clear()
{
    m_pages.clear();
    m_pages.append(blankPage());
}

void TextDocument::newPage() { m_pages.append(blankPage()); }

void TextDocument::put(int line, int column, const QString &text)
{
    // m_pages is never empty after construction or clear(), so this index is at least 0.
    putOnPage(m_pages.size() - 1, line, column, text);
}

void TextDocument::putOnPage(int pageIndex, int line, int column, const QString &text)
{
    // An unknown page or a line outside 1..Lines is ignored without any signal to the caller.
    if (pageIndex < 0 || pageIndex >= m_pages.size() || line < 1 || line > Lines)
        return;
    const QString cells = cellText(text);
    QString &row = m_pages[pageIndex][line - 1];
    for (int i = 0; i < cells.size(); ++i) {
        const int col = column + i;
        // Columns before 1 drop only the characters that fall off the left edge: text at column -1
        // loses its first two characters and starts at column 1.
        if (col < 1)
            continue;
        if (col > Columns)
            break;
        row[col - 1] = cells.at(i);
    }
}

QString TextDocument::line(int pageIndex, int line) const
{
    if (pageIndex < 0 || pageIndex >= m_pages.size() || line < 1 || line > Lines)
        return QString(Columns, QLatin1Char(' '));
    return m_pages.at(pageIndex).at(line - 1);
}

static QString trimmedRight(const QString &s)
{
    int n = s.size();
    // Only the ' ' character is removed; other whitespace such as a no-break space stays.
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return s.left(n);
}

QStringList TextDocument::pageLines(int pageIndex, bool trimRight) const
{
    if (pageIndex < 0 || pageIndex >= m_pages.size())
        return {};
    if (!trimRight)
        return m_pages.at(pageIndex);
    QStringList out;
    out.reserve(Lines);
    for (const QString &l : m_pages.at(pageIndex))
        out.append(trimmedRight(l));
    return out;
}

int TextDocument::lastUsedLine(int pageIndex) const
{
    if (pageIndex < 0 || pageIndex >= m_pages.size())
        return 0;
    const QStringList &p = m_pages.at(pageIndex);
    for (int i = Lines; i >= 1; --i)
        if (!trimmedRight(p.at(i - 1)).isEmpty())
            return i;
    return 0;
}

QList<QStringList> TextDocument::pages(bool trimRight) const
{
    QList<QStringList> out;
    for (int i = 0; i < m_pages.size(); ++i)
        out.append(pageLines(i, trimRight));
    return out;
}

QString TextDocument::toPlainText() const
{
    QString out;
    // A page with no text contributes only its separator, so pages A, blank, B become
    // "A\n\f\fB\n".
    for (int p = 0; p < m_pages.size(); ++p) {
        if (p > 0)
            out.append(QLatin1Char('\f'));
        const int last = lastUsedLine(p);
        for (int l = 1; l <= last; ++l) {
            out.append(trimmedRight(m_pages.at(p).at(l - 1)));
            out.append(QLatin1Char('\n'));
        }
    }
    return out;
}

TextDocument TextDocument::fromPlainText(const QString &text)
{
    TextDocument doc;
    QString normal = text;
    // Windows line endings are folded first; otherwise each \r would reach cellText and become a
    // trailing space cell.
    normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QStringList pages = normal.split(QLatin1Char('\f'));
    for (int p = 0; p < pages.size(); ++p) {
        if (p > 0)
            doc.newPage();
        QStringList lines = pages.at(p).split(QLatin1Char('\n'));
        // toPlainText ends every line with \n, so splitting leaves one empty piece after the last
        // line; dropping it keeps the line count equal to the lines written.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast(); // the terminator of the last line
        // Lines past Lines are dropped rather than flowing onto a new page; only form feeds create
        // pages.
        for (int l = 0; l < lines.size() && l < Lines; ++l)
            doc.put(l + 1, 1, lines.at(l));
    }
    return doc;
}

TextDocument::Position TextDocument::find(const QString &text, const Position &after) const
{
    if (text.isEmpty())
        return {};
    // Walk every (page, line) once starting at the line of `after`, then
    // that same line again from its start (wrap-around).
    const int total = m_pages.size() * Lines;
    int start = 0;
    int fromCol = 0; // 0-based index to search from on the first line
    if (after.isValid() && after.page < m_pages.size()) {
        start = after.page * Lines + (after.line - 1);
        // Because the stored column is 1-based, using it as a 0-based start skips the match
        // itself: a match at column 10 (index 9) resumes searching at index 10.
        fromCol = after.column; // 1-based column of the match = next 0-based index
    }
    // k runs to total inclusive, so the starting row is visited twice: first from fromCol, and
    // last, at k == total, from its beginning.
    for (int k = 0; k <= total; ++k) {
        const int idx = (start + k) % total;
        const int page = idx / Lines;
        const int line = idx % Lines;
        const QString &row = m_pages.at(page).at(line);
        int from = 0;
        if (k == 0)
            from = fromCol;
        const int found = row.indexOf(text, from, Qt::CaseInsensitive);
        // On that final revisit only matches before fromCol count, so a lone occurrence in the
        // whole document wraps back to itself instead of being missed.
        if (found >= 0 && (k < total || found < fromCol))
            return {page, line + 1, found + 1};
    }
    return {};
}

} // namespace textprint
