#include "TrajetoPanel.h"

#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

TrajetoPanel::TrajetoPanel(AppContext &ctx, QWidget *parent) : QWidget(parent), m_ctx(ctx)
{
    auto *layout = new QVBoxLayout(this);
    auto *filtro = new QGroupBox(QStringLiteral("Filtro"), this);
    auto *fl = new QVBoxLayout(filtro);
    auto *visualizar = new QPushButton(QStringLiteral("Visualizar Trajeto"), filtro);
    visualizar->setObjectName(QStringLiteral("sBitBtn1"));
    fl->addWidget(visualizar);
    layout->addWidget(filtro);
    layout->addStretch(1);
}

void TrajetoPanel::activateMap() {}
void TrajetoPanel::resetPeriod() {}
void TrajetoPanel::sBitBtn1Click() {}
