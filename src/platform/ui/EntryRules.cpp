/*
 * Helpers for entry boxes driven by dynamic properties: a caption for messages and a flag
 * requiring Windows-1252 text. installLineFilter wraps a line edit's validator so control
 * characters are turned into spaces before the box takes the text. checkEntries walks the boxes in
 * order, asking NumberEdit and TimeEdit for their own check first and then testing Windows-1252,
 * and returns the first message with its box. acceptEntries shows that message and focuses the
 * box.
 */
#include "EntryRules.h"

#include "MaskEdit.h"
#include "MessageBox.h"
#include "NumberEdit.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QValidator>
#include <QVariant>

namespace ui {

namespace {
const char *const CaptionProperty = "entryCaption";
const char *const Windows1252Property = "entryWindows1252";

bool isControl(char32_t c)
{
    // The line and paragraph separators are not in the Other_Control category, so they are added
    // by hand.
    return QChar::category(c) == QChar::Other_Control || c == 0x2028 || c == 0x2029;
}

QString boxText(const QWidget *box)
{
    if (auto *e = qobject_cast<const QLineEdit *>(box))
        return e->text();
    if (auto *p = qobject_cast<const QPlainTextEdit *>(box))
        return p->toPlainText();
    return QString();
}
} // namespace

void setEntryCaption(QWidget *box, const QString &caption) { box->setProperty(CaptionProperty, caption); }

QString entryCaption(const QWidget *box)
{
    const QString c = box->property(CaptionProperty).toString();
    if (!c.isEmpty())
        return c;
    // Falls back from the caption property to the accessible name, then to the object name.
    return box->accessibleName().isEmpty() ? box->objectName() : box->accessibleName();
}

QString withoutControls(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool inRun = false;
    // UCS-4, so a surrogate pair is one character.
    for (char32_t c : text.toUcs4()) {
        if (isControl(c)) {
            // A run of controls becomes one space: "a\r\nb" gives "a b".
            if (!inRun)
                out += QLatin1Char(' ');
            inRun = true;
            continue;
        }
        inRun = false;
        out += QString::fromUcs4(&c, 1);
    }
    return out;
}

namespace {
// Cleans typed and pasted text before the box takes it, so the box's own
// edit signals (and the rules hanging on them, such as upper case) see the
// clean text; then asks the validator the box had before, if any.
class LineFilterValidator : public QValidator {
public:
    LineFilterValidator(const QValidator *inner, QLineEdit *edit) : QValidator(edit), m_inner(inner), m_edit(edit) {}
    State validate(QString &input, int &pos) const override
    {
        // A read-only box shows a row's key as it is stored.
        const QString clean = m_edit->isReadOnly() ? input : withoutControls(input);
        if (clean != input) {
            // The cursor moves back by what cleaning removed before it: "a\r\n|b" at pos 3 becomes
            // "a |b" at pos 2.
            pos = int(withoutControls(input.left(pos)).size());
            input = clean;
        }
        // Without an inner validator any clean text is Acceptable.
        return m_inner ? m_inner->validate(input, pos) : Acceptable;
    }
    void fixup(QString &input) const override
    {
        if (m_inner)
            m_inner->fixup(input);
    }

private:
    // If the inner validator is destroyed, validation falls back to Acceptable.
    QPointer<const QValidator> m_inner;
    QLineEdit *m_edit;
};
} // namespace

void installLineFilter(QLineEdit *edit)
{
    // The new validator is parented to the edit; installing twice wraps the wrapper.
    edit->setValidator(new LineFilterValidator(edit->validator(), edit));
}

bool fitsWindows1252(char32_t c)
{
    // ASCII and 0xA0-0xFF keep their code in Windows-1252; 0x80-0x9F code points do not.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return true;
    // The letters and signs Windows-1252 keeps in 0x80-0x9F.
    static const char32_t extra[] = {0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
                                     0x0160, 0x2039, 0x0152, 0x017D, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                     0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178};
    // A linear scan over the 27 characters.
    for (char32_t e : extra)
        if (e == c)
            return true;
    return false;
}

QString firstOutsideWindows1252(const QString &text)
{
    // Returns the first character that does not fit, or an empty string when all fit.
    for (char32_t c : text.toUcs4())
        if (!fitsWindows1252(c))
            return QString::fromUcs4(&c, 1);
    return QString();
}

void requireWindows1252(QWidget *box) { box->setProperty(Windows1252Property, true); }

void databaseLine(QLineEdit *edit, const QString &caption, bool windows1252)
{
    setEntryCaption(edit, caption);
    installLineFilter(edit);
    if (windows1252)
        requireWindows1252(edit);
}

QString checkEntries(const QList<QWidget *> &boxes, QWidget **failed)
{
    for (QWidget *box : boxes) {
        QString message;
        // The box's own check runs first; the Windows-1252 test runs only when it passes.
        if (auto *n = qobject_cast<NumberEdit *>(box))
            message = n->check();
        else if (auto *t = qobject_cast<TimeEdit *>(box))
            message = t->check();
        if (message.isEmpty() && box->property(Windows1252Property).toBool()) {
            const QString c = firstOutsideWindows1252(boxText(box));
            if (!c.isEmpty())
                message = QStringLiteral("\"%1\" contém o caractere \"%2\" (U+%3), que não pode ser gravado. "
                                         "Retire-o ou troque-o por outro.")
                              .arg(entryCaption(box), c,
                                   QString::number(c.toUcs4().value(0), 16).toUpper().rightJustified(4, QLatin1Char('0')));
        }
        if (!message.isEmpty()) {
            if (failed)
                *failed = box;
            return message;
        }
    }
    // Cleared when every box passes, so the caller never sees a stale box.
    if (failed)
        *failed = nullptr;
    return QString();
}

bool acceptEntries(QWidget *parent, const QList<QWidget *> &boxes)
{
    QWidget *box = nullptr;
    const QString message = checkEntries(boxes, &box);
    if (message.isEmpty())
        return true;
    MessageBox::information(parent, message);
    // Focus goes to the failing box so the operator can correct it.
    if (box)
        box->setFocus(Qt::OtherFocusReason);
    return false;
}

} // namespace ui
