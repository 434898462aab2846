#include "RelatoriosPage.h"

RelatoriosPage::RelatoriosPage(AppContext &ctx, QWidget *parent) : QWidget(parent), m_ctx(ctx) {}

void RelatoriosPage::pageActivated() {}
