#pragma once

class CargasPage;
class QWidget;

// The main window remembers its user's layout in the user's own settings:
// window geometry, splitters, grid columns (widths and order; a list's
// reopening keeps them) and the last period and route of the load filter.
// The period moves with the calendar (review::diasDoPeriodo): it comes back
// as "from N days back", with no end, so the loads of the days since are listed.
// Restored when the window is first shown, saved when it closes.
void lembraLayout(QWidget *window, CargasPage *cargas);

// The same steps, for tests and for the filter alone.
void restauraLayout(QWidget *window, CargasPage *cargas);
void gravaLayout(QWidget *window, CargasPage *cargas);
