#pragma once

class CargasPage;
class QTabWidget;
class QWidget;

// Keyboard shortcuts of the main window: F5 refreshes the list in front,
// Ctrl+P prints the current load's summary, Ctrl+F puts the focus in the
// load number search. Each acts only where its button would (visible and
// enabled), and the buttons' tooltips name the keys.
void instalaAtalhos(QWidget *window, QTabWidget *pages, CargasPage *cargas);
