/*
 * Provides the widgets and layout helpers that each period report group is built from: date boxes,
 * route boxes, "Gerar" buttons, and captions placed above their boxes in a two-row grid. Also
 * holds the focus rule that fills an empty date box with today's date.
 */
#include "PeriodControls.h"

#include "PeriodReports.h"
#include "platform/ui/EntryRules.h"
#include "platform/ui/MaskEdit.h"
#include "platform/ui/NumberEdit.h"

#include <QDate>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace periodreports {

ui::DateEdit *dateBox(const char *name, QWidget *parent)
{
    auto *edit = new ui::DateEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    // The box is wide enough for "00/00/0000" plus 44 px of room for the frame and any button.
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000")) + 44);
    return edit;
}

QPushButton *gerarButton(const char *name, QWidget *parent)
{
    auto *button = new QPushButton(QStringLiteral("Gerar"), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumWidth(90);
    button->setAutoDefault(false);
    return button;
}

ui::NumberEdit *routeBox(const char *name, QWidget *parent)
{
    auto *box = new ui::NumberEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setDecimals(0);
    box->setDisplayFormat(QStringLiteral("0"));
    // The range allows up to nine digits, and the width fits nine zeros.
    box->setRange(0, 999999999);
    box->setDigitsOnly(true);
    ui::setEntryCaption(box, QStringLiteral("Rota"));
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("000000000")) + 16);
    return box;
}

int routeOf(const ui::NumberEdit *box)
{
    // An empty box reads as 0, which validaCargasPeriodo treats as no route entered.
    return int(box->value());
}

QGridLayout *groupGrid(QGroupBox *group)
{
    auto *grid = new QGridLayout(group);
    grid->setContentsMargins(10, 8, 10, 10);
    grid->setHorizontalSpacing(12);
    return grid;
}

void field(QGridLayout *grid, int column, const QString &caption, QWidget *control)
{
    auto *label = new QLabel(caption, control->parentWidget());
    // As the buddy, the label's mnemonic moves focus to the box.
    label->setBuddy(control);
    grid->addWidget(label, 0, column);
    grid->addWidget(control, 1, column);
}

bool enteredByOperator(const QEvent *event)
{
    if (event->type() != QEvent::FocusIn)
        return false;
    const Qt::FocusReason reason = static_cast<const QFocusEvent *>(event)->reason();
    // Focus given back when the window is activated or a pop-up closes does not count as the
    // operator entering the box.
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

void todayIfEmpty(ui::DateEdit *box)
{
    // Only a box whose masked text is exactly the empty mask is filled. Partly typed text is left
    // for validation.
    if (box->maskedText() == MascaraVazia)
        box->setDate(QDate::currentDate());
}

} // namespace periodreports
