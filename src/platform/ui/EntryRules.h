#pragma once

#include <QList>
#include <QString>

class QLineEdit;
class QWidget;

// Rules shared by the boxes whose text goes into a database.
namespace ui {

// The caption that messages use to name a box (its label's text).
void setEntryCaption(QWidget *box, const QString &caption);
QString entryCaption(const QWidget *box);

// A text with every run of control characters (tab, line breaks) turned into
// one space: "A\tB" gives "A B", "A\r\nB" gives "A B".
QString withoutControls(const QString &text);

// Keeps a one-line box free of control characters, whether they are typed,
// pasted or set; a read-only box (showing a row's key) is left as it is.
void installLineFilter(QLineEdit *edit);

// Whether a character has a place in Windows-1252.
bool fitsWindows1252(char32_t c);
// The first character of the text outside Windows-1252 (a whole emoji, not
// half of it), or the empty text when all fit.
QString firstOutsideWindows1252(const QString &text);

// Marks a box (one-line or multi-line) whose column holds Windows-1252 text,
// or an ERP column of charset NONE: checkEntries() refuses other characters.
void requireWindows1252(QWidget *box);

// A one-line box that writes to a database: named by its caption, free of
// control characters, and under the Windows-1252 rule when asked.
void databaseLine(QLineEdit *edit, const QString &caption, bool windows1252 = true);

// Checks the boxes in order: number boxes (NumberEdit::check), time boxes
// (TimeEdit::check), boxes under the Windows-1252 rule. Returns the first
// refusal message, empty when every box is accepted; *failed gets its box.
QString checkEntries(const QList<QWidget *> &boxes, QWidget **failed = nullptr);

// checkEntries(), and on a refusal shows the message and puts the focus in
// the box. Returns true when every box is accepted.
bool acceptEntries(QWidget *parent, const QList<QWidget *> &boxes);

} // namespace ui
