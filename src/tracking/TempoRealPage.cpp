#include "TempoRealPage.h"

TempoRealPage::TempoRealPage(AppContext &ctx, QWidget *parent) : QWidget(parent), m_ctx(ctx) {}

void TempoRealPage::activateMap() {}
void TempoRealPage::pageChanged(bool) {}
