/*
 * Keeps a process-wide day offset that hoje adds to the system date.
 */
#include "Relogio.h"

namespace review {

namespace {
int g_diasAFrente = 0;
}

QDate hoje() { return QDate::currentDate().addDays(g_diasAFrente); }

void adiantaRelogio(int dias) { g_diasAFrente = dias; }

} // namespace review
