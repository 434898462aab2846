#pragma once

class QWidget;

namespace ui {

// Makes the Enter key move the focus to the next control in tab order, as
// Tab would, in the given window: the window sees the key before the focused
// control does and swallows it. No other key is touched.
void installEnterNavigation(QWidget *window);

} // namespace ui
