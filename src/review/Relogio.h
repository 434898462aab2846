#pragma once

#include <QDate>

namespace review {

// Today's date as the load filter reads it: the one place it asks the clock,
// so that a test can move the day without waiting for midnight.
QDate hoje();
// Moves the clock that many days ahead (0 = the real clock again).
void adiantaRelogio(int dias);

} // namespace review
