#pragma once

class QSettings;
class QWidget;

namespace ui::layout {

// What a user arranged in a window, kept in the user's own settings: the
// window's geometry, the positions of its splitters and the column widths
// and order of its grids (each addressed by the objectNames on its way up
// to the window, so the same name on two pages does not clash).
void save(QWidget *window, QSettings &settings);
// Applies what save() kept; anything missing or not matching (a grid whose
// number of columns changed) is left as it is.
void restore(QWidget *window, QSettings &settings, bool geometry = true);

} // namespace ui::layout
