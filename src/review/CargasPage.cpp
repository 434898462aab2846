#include "CargasPage.h"

#include "data/AppContext.h"
#include "platform/db/Query.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

struct CargasPage::Private {
    db::Query *cargas = nullptr;
    db::Query *coletas = nullptr;
};

namespace {
QPushButton *button(const char *name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}
}

CargasPage::CargasPage(AppContext &ctx, QWidget *parent) : QWidget(parent), d(new Private), m_ctx(ctx)
{
    d->cargas = new db::Query(ctx.DBColetas(), nullptr, this);
    d->cargas->setObjectName(QStringLiteral("QCargas"));
    d->coletas = new db::Query(ctx.DBColetas(), nullptr, this);
    d->coletas->setObjectName(QStringLiteral("QColetas"));

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *filtro = new QGroupBox(QStringLiteral("Listar Cargas"), this);
    filtro->setObjectName(QStringLiteral("sRadioGroup1"));
    auto *fl = new QHBoxLayout(filtro);
    const QStringList opcoes{QStringLiteral("Não Confirmados"), QStringLiteral("Não Finalizados"), QStringLiteral("Só Finalizados"),
                             QStringLiteral("Só Confirmados"), QStringLiteral("Todos")};
    for (const QString &o : opcoes)
        fl->addWidget(new QRadioButton(o, filtro));
    top->addWidget(filtro);
    top->addWidget(button("BtnAtualizar", QStringLiteral("Atualizar Lista de Cargas"), this));
    layout->addLayout(top);

    auto *grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("GridPedidos"));
    layout->addWidget(grid, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(button("BtnConfirmarPedido", QStringLiteral("Confirmar Carga"), this));
    bottom->addWidget(button("BtnImprimirPedido", QStringLiteral("Relatório da Carga"), this));
    bottom->addWidget(button("BtnCancelarPedido", QStringLiteral("Cancelar Carga"), this));
    bottom->addWidget(button("sBitBtn6", QStringLiteral("Retornar Carga"), this));
    bottom->addWidget(button("BtnPrimeiro", QStringLiteral("Primeiro"), this));
    bottom->addWidget(button("BtnAnterior", QStringLiteral("Anterior"), this));
    bottom->addWidget(button("BtnProximo", QStringLiteral("Próximo"), this));
    bottom->addWidget(button("BtnUltimo", QStringLiteral("Último"), this));
    bottom->addWidget(button("sBitBtn3", QStringLiteral("Muda Usuário"), this));
    layout->addLayout(bottom);

    auto *sBitBtn5 = button("sBitBtn5", QStringLiteral("Atualizar Localização do Produtor"), this);
    sBitBtn5->hide();

    connect(findChild<QPushButton *>(QStringLiteral("BtnAtualizar")), &QPushButton::clicked, this, &CargasPage::BtnAtualizarClick);
}

CargasPage::~CargasPage() { delete d; }

db::Query *CargasPage::QCargas() const { return d->cargas; }
db::Query *CargasPage::QColetas() const { return d->coletas; }

int CargasPage::currentLoad() const
{
    if (!d->cargas->isOpen() || d->cargas->isEmpty())
        return 0;
    return d->cargas->field(QStringLiteral("CAR_CODIGO")).asInteger();
}

void CargasPage::activateMap() {}

void CargasPage::BtnAtualizarClick()
{
    d->cargas->close();
    d->cargas->setSql(QStringList{QStringLiteral("SELECT * FROM CARGAS"), QStringLiteral("WHERE CAR_TRANSMITIDO = 'N' "),
                                  QStringLiteral("ORDER BY CAR_CODIGO DESC")});
    d->cargas->open();
}

void CargasPage::BtnPrimeiroClick() { d->cargas->first(); }
void CargasPage::BtnAnteriorClick() { d->cargas->prior(); }
void CargasPage::BtnProximoClick() { d->cargas->next(); }
void CargasPage::BtnUltimoClick() { d->cargas->last(); }
