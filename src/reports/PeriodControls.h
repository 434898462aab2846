#pragma once

// The controls every period report's group is built from: date boxes,
// captions above their boxes, the "Gerar" button, and the rule that an
// empty date box entered by the operator takes today's date.

class QEvent;
class QGridLayout;
class QGroupBox;
class QPushButton;
class QString;
class QWidget;

namespace ui {
class DateEdit;
class NumberEdit;
}

namespace periodreports {

ui::DateEdit *dateBox(const char *name, QWidget *parent);
QPushButton *gerarButton(const char *name, QWidget *parent);
// The route box every report group shares: a route code of digits only, so
// "2.5" or "2,5" is refused (ui::acceptEntries) and never read as route 25.
ui::NumberEdit *routeBox(const char *name, QWidget *parent);
// The route of a box that ui::acceptEntries let pass: 0 when empty.
int routeOf(const ui::NumberEdit *box);
// The grid of a report's group: captions on row 0, boxes on row 1.
QGridLayout *groupGrid(QGroupBox *group);
// A caption above its control.
void field(QGridLayout *grid, int column, const QString &caption, QWidget *control);

// Whether the event is the operator entering a box (not the window coming
// back to the front or a pop-up menu closing over it).
bool enteredByOperator(const QEvent *event);
// An empty date box takes today's date.
void todayIfEmpty(ui::DateEdit *box);

} // namespace periodreports
