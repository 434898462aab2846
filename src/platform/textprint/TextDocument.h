#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace textprint {

struct TextPosition {
    int page = -1;   // 0-based page index; -1 = not found
    int line = 0;    // 1-based
    int column = 0;  // 1-based
    bool isValid() const { return page >= 0; }
};

// A text job: pages of a fixed grid of 66 lines by 150 columns of character
// cells. Lines and columns are 1-based. Text written over cells that already
// hold text replaces them; whatever falls outside the grid is dropped.
// No widget, no printer: the preview and the drivers read it.
class TextDocument {
public:
    static constexpr int Lines = 66;
    static constexpr int Columns = 150;

    using Position = TextPosition;

    TextDocument(); // one blank page

    void clear();                 // back to one blank page
    int pageCount() const { return m_pages.size(); }
    int currentPage() const { return m_pages.size(); } // 1-based: the page being written
    void newPage();               // appends a blank page and makes it current

    // Places text on the current page. Control characters (tab, line breaks,
    // escape bytes …) become spaces so they can neither break the grid nor
    // reach a printer as commands.
    void put(int line, int column, const QString &text);
    void putOnPage(int pageIndex, int line, int column, const QString &text);

    // One line of a page (0-based page, 1-based line), always 150 characters.
    QString line(int pageIndex, int line) const;
    // The 66 lines of a page; with trimRight, trailing spaces removed.
    QStringList pageLines(int pageIndex, bool trimRight = true) const;
    // The last line of the page holding something other than spaces (0 = blank page).
    int lastUsedLine(int pageIndex) const;
    QList<QStringList> pages(bool trimRight = true) const;

    // Plain text: each page's lines, right-trimmed, trailing blank lines left
    // out, each ended by "\n"; pages separated by a form feed "\f".
    QString toPlainText() const;
    static TextDocument fromPlainText(const QString &text);

    // Case-insensitive search for the first occurrence strictly after `after`
    // (or from the start of the document when `after` is not valid), wrapping
    // around to the start.
    Position find(const QString &text, const Position &after = Position()) const;

private:
    QList<QStringList> m_pages; // every line exactly Columns characters
};

} // namespace textprint
