#include "AdminPanels.h"

#include "data/AppContext.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

DispositivosPanel::DispositivosPanel(AppContext &ctx, TFrmLibera *frmLibera, QWidget *parent)
    : QWidget(parent), m_ctx(ctx), m_frmLibera(frmLibera)
{
    auto *layout = new QVBoxLayout(this);
    auto *buttons = new QHBoxLayout;
    auto *atualizar = new QPushButton(QStringLiteral("Atualizar Lista de Dispositivos"), this);
    atualizar->setObjectName(QStringLiteral("BtnAtualizarComputadores"));
    auto *bloquear = new QPushButton(QStringLiteral("Bloquear Todos"), this);
    bloquear->setObjectName(QStringLiteral("BtnBloquearTodos"));
    buttons->addWidget(atualizar);
    buttons->addWidget(bloquear);
    layout->addLayout(buttons);
    auto *grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("GridComputadorLiberados"));
    layout->addWidget(grid);
}

void DispositivosPanel::BtnAtualizarComputadoresClick() {}

UsuariosPanel::UsuariosPanel(AppContext &ctx, TFrmUsuarios *frmUsuarios, QWidget *parent)
    : QWidget(parent), m_ctx(ctx), m_frmUsuarios(frmUsuarios)
{
    auto *layout = new QVBoxLayout(this);
    auto *buttons = new QHBoxLayout;
    auto *atualizar = new QPushButton(QStringLiteral("Atualizar Lista de Usuários"), this);
    atualizar->setObjectName(QStringLiteral("BtnAtualizarListaUsuarios"));
    auto *novo = new QPushButton(QStringLiteral("Novo Usuário"), this);
    novo->setObjectName(QStringLiteral("sBitBtn4"));
    buttons->addWidget(atualizar);
    buttons->addWidget(novo);
    layout->addLayout(buttons);
    auto *grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("sDBGrid1"));
    layout->addWidget(grid);
}

void UsuariosPanel::BtnAtualizarListaUsuariosClick() {}
