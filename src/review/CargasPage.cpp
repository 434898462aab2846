#include "CargasPage.h"

#include "DataGrid.h"
#include "LockMarker.h"
#include "ReviewLogic.h"

#include "data/AppContext.h"
#include "data/URotinas.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/map/MapSettings.h"
#include "platform/map/MapView.h"
#include "platform/ui/GridActions.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MaskEdit.h"
#include "platform/ui/MessageBox.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineView>

using review::DataGrid;
using review::DisplayBox;
using review::ListModel;

namespace {

const QString TituloLocalizacao = QStringLiteral("Atualização da Localização");

// Widths of the calculated text columns: a longer value is cut to them.
constexpr int TamRotDescricao = 60;
constexpr int TamProNome = 60;
constexpr int TamMotivo = 50;
// A jump to a load reads the list up to it when it is at most this many
// rows past those read so far.
constexpr int JumpReadAhead = 200;

QVector<db::ColumnSpec> colunasCargas()
{
    auto c = [](const char *field, const QString &title, bool visible = true, int width = 0) {
        return db::ColumnSpec{QString::fromLatin1(field), title, visible, QString(), width};
    };
    return {
        c("CAR_CODIGO", QStringLiteral("Carga Nro"), true, 70),
        c("CAR_DATA", QStringLiteral("Data"), true, 80),
        c("CAR_ROTA", QStringLiteral("Cod. Rota"), true, 65),
        c("ROT_DESCRICAO", QStringLiteral("Rota"), true, 220),
        c("CAR_TOTALCARGA", QStringLiteral("Total da Carga"), true, 95),
        c("CAR_NUMEROCOLETAS", QStringLiteral("Número de Coletas"), true, 115),
        c("CAR_DATAHORAINICIO", QStringLiteral("Data/Hora Início"), true, 140),
        c("CAR_DATAHORAFIM", QStringLiteral("Data/Hora Fim"), true, 140),
        c("CAR_ID_APARELHO", QStringLiteral("Aparelho"), true, 130),
        c("CAR_IDORIGINAL", QString(), false),
        c("CAR_FINALIZADO", QStringLiteral("Finalizado?"), true, 75),
        c("CAR_TRANSMITIDO", QStringLiteral("Transmitido?"), true, 85),
        c("CAR_USUARIO", QStringLiteral("Usuário"), true, 100),
        c("CAR_DATAHORATRANSMISSAO", QStringLiteral("Data/Hora Transmissão"), true, 140),
        c("CAR_FILIAL", QString(), true, 80),
        c("CAR_DESCARGAHORAINICIO", QString(), false),
        c("CAR_DESCARGAHORAFIM", QString(), false),
        c("CAR_GORDURA", QString(), false),
        c("CAR_ACIDEZ", QString(), false),
        c("CAR_DENSIDADE", QString(), false),
        c("CAR_SECO", QString(), false),
        c("CAR_TEMPERATURA", QString(), false),
        c("CAR_CRIOSCOPIA", QString(), false),
        c("CAR_TOTALDESCARREGADO", QString(), false),
        c("CAR_PLACA", QString(), false),
        c("CAR_ANTIBIOTICO", QString(), false),
        c("CAR_ALIZAROL", QString(), false),
        c("CAR_ALGUEMMECHENDO", QString(), false),
        c("CAR_OBSERVACAO", QString(), true, 120),
        c("CAR_FRETEIRO", QString(), true, 120),
        c("CAR_USUARIOCONFIRMACAO", QString(), true, 160),
        c("CAR_DATAHORACONFIRMACAO", QString(), true, 170),
        c("CAR_USUARIOMECHENDO", QString(), true, 150),
        c("CAR_COMPUTADORMECHENDO", QString(), true, 170),
        c("CAR_DATAHORAMECHENDO", QString(), true, 160),
        c("CAR_KMINICIAL", QString(), true, 95),
        c("CAR_KMFINAL", QString(), true, 90),
        c("CAR_ALCOOL", QString(), true, 80),
        c("CAR_DISTANCIAPERCORRIDA", QStringLiteral("Distância Percorrida"), true, 125),
    };
}

QVector<db::ColumnSpec> colunasColetas()
{
    auto c = [](const char *field, const QString &title, bool visible = true, int width = 0) {
        return db::ColumnSpec{QString::fromLatin1(field), title, visible, QString(), width};
    };
    return {
        c("CAR_CODIGO", QString(), false),
        c("COL_SEQU", QStringLiteral("Coleta Nro"), true, 70),
        c("COL_PRODUTOR", QStringLiteral("Cod Produtor"), true, 80),
        c("PRO_NOME", QStringLiteral("Nome do Produtor"), true, 220),
        c("COL_QTDE", QStringLiteral("Quantidade"), true, 75),
        c("COL_LATITUDE", QString(), false),
        c("COL_LONGITUDE", QString(), false),
        c("COL_DATAHORA", QStringLiteral("Data e Hora"), true, 140),
        c("CAR_IDORIGINAL", QString(), false),
        c("COL_IDORIGINAL", QString(), false),
        c("COL_CANCELADA", QStringLiteral("Cancelada"), true, 70),
        c("COL_DATAHORATRANSMISSAO", QStringLiteral("Data/Hora Transmissão"), true, 140),
        c("COL_EXPORTADO", QString(), false),
        c("PRO_LATITUDE", QString(), false),
        c("PRO_LONGITUDE", QString(), false),
        c("COL_TANQUE", QStringLiteral("Tanque"), true, 55),
        c("COL_TESTEACIDEZ", QString(), false),
        c("COL_TEMPERATURA", QStringLiteral("Temperatura"), true, 80),
        c("TESTEACIDEZ", QStringLiteral("Alizarol"), true, 70),
        c("COL_NROAMOSTRA", QStringLiteral("Nro Amostra"), true, 80),
        c("COL_COLETOU", QString(), false),
        c("COL_MOTIVONAOCOLETA", QString(), false),
        c("Coletou", QString(), true, 55),
        c("Motivo", QString(), true, 180),
        c("COL_USUARIO", QStringLiteral("Usuário"), true, 100),
        c("COL_AMOSTRA", QStringLiteral("ID da Amostra"), true, 110),
        c("COL_RESULTADOALIZAROL", QStringLiteral("Resultado Alizarol"), true, 115),
    };
}

// The route box of the load filter: "Todas" and the routes, read from the
// database when the box first opens (and again at each opening).
class RotaCombo : public QComboBox {
public:
    RotaCombo(AppContext &ctx, QWidget *parent) : QComboBox(parent), m_ctx(ctx)
    {
        addItem(QStringLiteral("Todas"));
    }
    std::optional<int> rota() const
    {
        const QVariant v = currentData();
        return v.isValid() ? std::optional<int>(v.toInt()) : std::nullopt;
    }
    void setRota(std::optional<int> rota)
    {
        if (!rota) {
            setCurrentIndex(0);
            return;
        }
        int i = findData(*rota);
        if (i < 0) {
            addItem(QString::number(*rota), *rota);
            i = count() - 1;
        }
        setCurrentIndex(i);
    }
    void showPopup() override
    {
        ui::guard(this, [this] { carregar(); });
        QComboBox::showPopup();
    }
    void carregar()
    {
        if (!m_ctx.DBColetas()->isOpen())
            return;
        const std::optional<int> atual = rota();
        const auto lista = review::rotas(*m_ctx.DBColetas());
        clear();
        addItem(QStringLiteral("Todas"));
        for (const auto &r : lista)
            addItem(QStringLiteral("%1 - %2").arg(r.first).arg(r.second), r.first);
        setRota(atual);
    }

private:
    AppContext &m_ctx;
};

QLabel *caption(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setBuddy(buddy);
    return l;
}

} // namespace

struct CargasPage::Private {
    db::Query *cargas = nullptr;
    db::Query *coletas = nullptr;
    ListModel *cargasModel = nullptr;
    ListModel *coletasModel = nullptr;

    // Lookups remembered for one refresh of the load list / one opening of
    // the collection list (routes, producers and reasons do not change then).
    review::RowLookup rotas{QStringLiteral("ROTAS"), QStringLiteral("ROT_DESCRICAO"), QStringLiteral("ROT_CODIGO")};
    review::RowLookup produtores{QStringLiteral("PRODUTORES"), QStringLiteral("CLI_RAZAO"), QStringLiteral("PRO_CLIFOR")};
    review::RowLookup motivos{QStringLiteral("MOTIVO_NAOCOLETA"), QStringLiteral("MOT_DESCRICAO"), QStringLiteral("MOT_ID")};
    int idxRota = -1;
    int idxProdutor = -1, idxTesteAcidez = -1, idxColetou = -1, idxMotivo = -1;

    QButtonGroup *filtro = nullptr;
    ui::DateEdit *dataInicial = nullptr, *dataFinal = nullptr;
    RotaCombo *rota = nullptr;
    QLineEdit *buscaCarga = nullptr;
    // The filters the open list was built with (a jump looks in that list).
    int filtroAberto = 0;
    review::FiltroExtra extraAberto;
    QPushButton *liberar = nullptr;
    QAction *actLiberar = nullptr;
    QTabWidget *paginas = nullptr;    // sPageControl1
    QWidget *tabCargas = nullptr;
    QWidget *tabDetalhes = nullptr;
    QTabWidget *subPaginas = nullptr; // sPageControl3
    QWidget *tabLista = nullptr;
    DataGrid *gridCargas = nullptr;
    DataGrid *gridColetas = nullptr;
    maps::MapView *map = nullptr;
    bool mapBuilt = false;

    QList<DisplayBox *> caixasCarga;
    ui::DateEdit *caixaData = nullptr;
    QList<DisplayBox *> caixasColeta;

    QPushButton *primeiro = nullptr, *anterior = nullptr, *proximo = nullptr, *ultimo = nullptr;
    QPushButton *colPrimeiro = nullptr, *colAnterior = nullptr, *colProximo = nullptr, *colUltimo = nullptr;
};

QPushButton *CargasPage::button(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

CargasPage::CargasPage(AppContext &ctx, QWidget *parent) : QWidget(parent), d(new Private), m_ctx(ctx)
{
    setObjectName(QStringLiteral("CargasPage"));

    d->cargas = new db::Query(ctx.DBColetas(), nullptr, this);
    d->cargas->setObjectName(QStringLiteral("QCargas"));
    d->cargas->addCalcField(QStringLiteral("ROT_DESCRICAO"), db::FieldType::Text);
    d->cargas->setCalcHandler([this](db::Query &q) { QCargasCalcFields(q); });

    d->coletas = new db::Query(ctx.DBColetas(), nullptr, this);
    d->coletas->setObjectName(QStringLiteral("QColetas"));
    d->coletas->setSql(review::coletasSql());
    for (const char *f : {"PRO_NOME", "TESTEACIDEZ", "Coletou", "Motivo"})
        d->coletas->addCalcField(QString::fromLatin1(f), db::FieldType::Text);
    d->coletas->setCalcHandler([this](db::Query &q) { QColetasCalcFields(q); });

    d->cargasModel = new ListModel(d->cargas, this);
    d->cargasModel->setObjectName(QStringLiteral("DSCargas"));
    d->cargasModel->setColumns(colunasCargas());
    d->coletasModel = new ListModel(d->coletas, this);
    d->coletasModel->setObjectName(QStringLiteral("DSColetas"));
    d->coletasModel->setColumns(colunasColetas());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    buildTop();

    d->paginas = new QTabWidget(this);
    d->paginas->setObjectName(QStringLiteral("sPageControl1"));
    d->tabCargas = new QWidget;
    d->tabCargas->setObjectName(QStringLiteral("sTabSheet1"));
    d->tabDetalhes = new QWidget;
    d->tabDetalhes->setObjectName(QStringLiteral("sTabSheet2"));
    d->paginas->addTab(d->tabCargas, QStringLiteral("Cargas"));
    d->paginas->addTab(d->tabDetalhes, QStringLiteral("Detalhes da Carga"));
    layout->addWidget(d->paginas, 1);
    buildCargasPage(d->tabCargas);
    buildDetalhesPage(d->tabDetalhes);
    buildBottom();

    connect(d->cargasModel, &db::DataSetModel::dataChange, this, [this] { ui::guard(this, [this] { DSCargasDataChange(); }); });
    connect(d->coletasModel, &db::DataSetModel::dataChange, this, [this] { ui::guard(this, [this] { DSColetasDataChange(); }); });

    // The state before the first refresh: both lists closed.
    setNavigation(d->cargas, d->primeiro, d->anterior, d->proximo, d->ultimo);
    setNavigation(d->coletas, d->colPrimeiro, d->colAnterior, d->colProximo, d->colUltimo);
}

CargasPage::~CargasPage()
{
    // The queries go before the models and widgets that listen to them.
    disconnect(d->cargasModel, nullptr, this, nullptr);
    disconnect(d->coletasModel, nullptr, this, nullptr);
    delete d;
}

void CargasPage::buildTop()
{
    auto *top = new QHBoxLayout;
    auto *grupo = new QGroupBox(QStringLiteral("Listar Cargas"), this);
    grupo->setObjectName(QStringLiteral("sRadioGroup1"));
    auto *gl = new QHBoxLayout(grupo);
    gl->setContentsMargins(8, 2, 8, 2);
    d->filtro = new QButtonGroup(this);
    d->filtro->setObjectName(QStringLiteral("sRadioGroup1Buttons"));
    const QStringList opcoes = review::filtroCaptions();
    for (int i = 0; i < opcoes.size(); ++i) {
        auto *r = new QRadioButton(opcoes[i], grupo);
        r->setObjectName(QStringLiteral("sRadioGroup1_%1").arg(i));
        d->filtro->addButton(r, i);
        gl->addWidget(r);
    }
    gl->addStretch(1);
    d->filtro->button(review::NaoConfirmados)->setChecked(true);
    top->addWidget(grupo, 1);
    auto *atualizar = button("BtnAtualizar", QStringLiteral("Atualizar Lista de Cargas"), this);
    atualizar->setMinimumHeight(32);
    top->addWidget(atualizar);
    static_cast<QVBoxLayout *>(layout())->addLayout(top);
    connect(atualizar, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { BtnAtualizarClick(); }); });
    atualizar->setToolTip(QStringLiteral("Lê a lista de cargas de novo com os filtros escolhidos (F5)"));
    buildFilterRow();
}

void CargasPage::buildFilterRow()
{
    auto *grupo = new QGroupBox(QStringLiteral("Localizar Carga"), this);
    grupo->setObjectName(QStringLiteral("GrpLocalizarCarga"));
    auto *l = new QHBoxLayout(grupo);
    l->setContentsMargins(8, 2, 8, 4);
    d->dataInicial = new ui::DateEdit(grupo);
    d->dataInicial->setObjectName(QStringLiteral("EdtDataInicialCarga"));
    d->dataInicial->setFixedWidth(110);
    d->dataFinal = new ui::DateEdit(grupo);
    d->dataFinal->setObjectName(QStringLiteral("EdtDataFinalCarga"));
    d->dataFinal->setFixedWidth(110);
    d->rota = new RotaCombo(m_ctx, grupo);
    d->rota->setObjectName(QStringLiteral("CmbRotaCarga"));
    d->rota->setMinimumWidth(220);
    d->buscaCarga = new QLineEdit(grupo);
    d->buscaCarga->setObjectName(QStringLiteral("EdtBuscaCarga"));
    d->buscaCarga->setValidator(new QIntValidator(1, 999999999, d->buscaCarga));
    d->buscaCarga->setFixedWidth(100);
    d->buscaCarga->setPlaceholderText(QStringLiteral("Nº da carga"));
    d->buscaCarga->setToolTip(QStringLiteral("Número da carga: a lista vai até ela (Ctrl+F)"));
    auto *ir = button("BtnBuscaCarga", QStringLiteral("Ir"), grupo);
    ir->setToolTip(QStringLiteral("Vai até a carga na lista (Ctrl+F)"));
    auto *limpar = button("BtnLimparFiltroCarga", QStringLiteral("Limpar"), grupo);
    limpar->setToolTip(QStringLiteral("Esvazia o período e a rota"));
    l->addWidget(caption(QStringLiteral("Período de"), d->dataInicial, grupo));
    l->addWidget(d->dataInicial);
    l->addWidget(caption(QStringLiteral("até"), d->dataFinal, grupo));
    l->addWidget(d->dataFinal);
    l->addSpacing(12);
    l->addWidget(caption(QStringLiteral("Rota"), d->rota, grupo));
    l->addWidget(d->rota);
    l->addWidget(limpar);
    l->addSpacing(24);
    l->addWidget(caption(QStringLiteral("Carga Nro"), d->buscaCarga, grupo));
    l->addWidget(d->buscaCarga);
    l->addWidget(ir);
    l->addStretch(1);
    static_cast<QVBoxLayout *>(layout())->addWidget(grupo);
    connect(ir, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { BtnBuscaCargaClick(); }); });
    // Enter moves to the next control in this window, which ends the edit.
    connect(d->buscaCarga, &QLineEdit::editingFinished, this, [this] {
        if (d->buscaCarga->isModified())
            ui::guard(this, [this] { BtnBuscaCargaClick(); });
    });
    connect(limpar, &QPushButton::clicked, this, [this] { setFiltroExtra({}); });
}

void CargasPage::buildCargasPage(QWidget *page)
{
    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(2, 2, 2, 2);
    d->gridCargas = new DataGrid(page);
    d->gridCargas->setObjectName(QStringLiteral("GridPedidos"));
    d->gridCargas->setListModel(d->cargasModel);
    d->gridCargas->setItemDelegateForColumn(0, new review::LockMarkerDelegate(d->gridCargas));
    l->addWidget(d->gridCargas);
    d->actLiberar = new QAction(QStringLiteral("Liberar Carga"), this);
    d->actLiberar->setObjectName(QStringLiteral("ActLiberarCarga"));
    connect(d->actLiberar, &QAction::triggered, this, [this] {
        if (d->liberar && d->liberar->isEnabled())
            d->liberar->click();
    });
    d->gridCargas->setProperty("nomePlanilha", QStringLiteral("cargas"));
    ui::GridActions::install(d->gridCargas)->addAction(d->actLiberar);
}

void CargasPage::buildDetalhesPage(QWidget *page)
{
    auto *pl = new QVBoxLayout(page);
    pl->setContentsMargins(2, 2, 2, 2);
    auto *coletasGrupo = new QGroupBox(QStringLiteral("Coletas da Carga"), page);
    coletasGrupo->setObjectName(QStringLiteral("sGroupBox2"));
    pl->addWidget(coletasGrupo);
    auto *gl = new QVBoxLayout(coletasGrupo);
    gl->setContentsMargins(4, 4, 4, 4);

    auto *split = new QSplitter(Qt::Horizontal, coletasGrupo);
    split->setObjectName(QStringLiteral("sSplitter1"));
    split->setChildrenCollapsible(false);
    gl->addWidget(split, 1);

    auto *esquerda = new QWidget(split);
    auto *el = new QVBoxLayout(esquerda);
    el->setContentsMargins(0, 0, 0, 0);

    // "Informações da Carga": captions above their boxes, four to a row.
    auto *info = new QGroupBox(QStringLiteral("Informações da Carga"), esquerda);
    info->setObjectName(QStringLiteral("sGroupBox1"));
    auto *ig = new QGridLayout(info);
    ig->setContentsMargins(6, 4, 6, 6);
    ig->setHorizontalSpacing(8);
    ig->setVerticalSpacing(1);
    auto box = [&](const char *field, const QString &format) {
        auto *b = new DisplayBox(QString::fromLatin1(field), format, info);
        d->caixasCarga << b;
        return b;
    };
    auto put = [&](int row, int col, const QString &text, QWidget *w, int span = 1) {
        ig->addWidget(caption(text, w, info), row * 2, col, 1, span);
        ig->addWidget(w, row * 2 + 1, col, 1, span);
    };
    d->caixaData = new ui::DateEdit(info);
    d->caixaData->setObjectName(QStringLiteral("DB_CAR_DATA"));
    d->caixaData->setReadOnly(true);
    d->caixaData->calendarButton()->setEnabled(false);
    put(0, 0, QStringLiteral("Carga"), box("CAR_CODIGO", QStringLiteral("0")));
    put(0, 1, QStringLiteral("Data"), d->caixaData);
    put(0, 2, QStringLiteral("Início da Carga"), box("CAR_DATAHORAINICIO", QString()));
    put(0, 3, QStringLiteral("Fim da Carga"), box("CAR_DATAHORAFIM", QString()));
    put(1, 0, QStringLiteral("Total da Carga"), box("CAR_TOTALCARGA", QStringLiteral("0")));
    put(1, 1, QStringLiteral("Número de Coletas"), box("CAR_NUMEROCOLETAS", QStringLiteral("0")));
    put(1, 2, QStringLiteral("Carga Finalizada?"), box("CAR_FINALIZADO", QString()));
    put(1, 3, QStringLiteral("Data e Hora da Transmissão"), box("CAR_DATAHORATRANSMISSAO", QString()));
    {
        auto *rota = new QWidget(info);
        auto *rl = new QHBoxLayout(rota);
        rl->setContentsMargins(0, 0, 0, 0);
        auto *codigo = box("CAR_ROTA", QStringLiteral("0"));
        codigo->setMaximumWidth(70);
        rl->addWidget(codigo);
        rl->addWidget(box("ROT_DESCRICAO", QString()), 1);
        put(2, 0, QStringLiteral("Rota"), rota, 2);
        static_cast<QLabel *>(ig->itemAtPosition(4, 0)->widget())->setBuddy(codigo);
    }
    put(2, 2, QStringLiteral("Distância Percorrida (Metros)"), box("CAR_DISTANCIAPERCORRIDA", QStringLiteral("#,###,##0.00")));
    auto *localizacao = button("sBitBtn5", QStringLiteral("Atualizar Localização do Produtor"), info);
    ig->addWidget(localizacao, 5, 3);
    for (int c = 0; c < 4; ++c)
        ig->setColumnStretch(c, 1);
    el->addWidget(info);
    connect(localizacao, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { sBitBtn5Click(); }); });

    d->subPaginas = new QTabWidget(esquerda);
    d->subPaginas->setObjectName(QStringLiteral("sPageControl3"));
    d->tabLista = new QWidget;
    d->tabLista->setObjectName(QStringLiteral("sTabSheet5"));
    auto *detalhe = new QWidget;
    detalhe->setObjectName(QStringLiteral("sTabSheet6"));
    d->subPaginas->addTab(d->tabLista, QStringLiteral("Lista de Coletas"));
    d->subPaginas->addTab(detalhe, QStringLiteral("Detalhamento da Coleta"));
    el->addWidget(d->subPaginas, 1);

    auto *ll = new QVBoxLayout(d->tabLista);
    ll->setContentsMargins(2, 2, 2, 2);
    d->gridColetas = new DataGrid(d->tabLista);
    d->gridColetas->setObjectName(QStringLiteral("sDBGrid2"));
    d->gridColetas->setListModel(d->coletasModel);
    d->gridColetas->setProperty("nomePlanilha", QStringLiteral("coletas"));
    ui::GridActions::install(d->gridColetas);
    ll->addWidget(d->gridColetas);

    auto *form = new QFormLayout(detalhe);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    auto cbox = [&](const char *field, const QString &format, int width) {
        auto *b = new DisplayBox(QString::fromLatin1(field), format, detalhe);
        b->setFixedWidth(width);
        d->caixasColeta << b;
        return b;
    };
    form->addRow(QStringLiteral("Ordem da Coleta"), cbox("COL_SEQU", QStringLiteral("0"), 80));
    {
        auto *prod = new QWidget(detalhe);
        auto *pl2 = new QHBoxLayout(prod);
        pl2->setContentsMargins(0, 0, 0, 0);
        pl2->addWidget(cbox("COL_PRODUTOR", QStringLiteral("0"), 80));
        pl2->addWidget(cbox("PRO_NOME", QString(), 320));
        form->addRow(QStringLiteral("Produtor"), prod);
    }
    form->addRow(QStringLiteral("Quantidade"), cbox("COL_QTDE", QStringLiteral("0"), 80));
    form->addRow(QStringLiteral("Data/Hora Coleta"), cbox("COL_DATAHORA", QString(), 150));
    form->addRow(QStringLiteral("Data/Hora Transmissão"), cbox("COL_DATAHORATRANSMISSAO", QString(), 150));
    form->addRow(QStringLiteral("Temperatura"), cbox("COL_TEMPERATURA", QStringLiteral("0"), 80));
    form->addRow(QStringLiteral("Tanque"), cbox("COL_TANQUE", QStringLiteral("0"), 80));
    form->addRow(QStringLiteral("Teste Alizarol (Acidez)"), cbox("TESTEACIDEZ", QString(), 150));

    d->map = new maps::MapView(split);
    d->map->setObjectName(QStringLiteral("GMMap1"));
    d->map->setMinimumWidth(260);
    if (d->map->webView())
        d->map->webView()->setObjectName(QStringLiteral("WebBrowser1"));
    connect(d->map, &maps::MapView::afterPageLoaded, this, [this](bool first) { ui::guard(this, [&] { GMMap1AfterPageLoaded(first); }); });
    connect(d->map, &maps::MapView::downloadComplete, this, [this] { ui::guard(this, [this] { WebBrowser1DownloadComplete(); }); });
    split->addWidget(esquerda);
    split->addWidget(d->map);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setSizes({760, 520});

    auto *nav = new QHBoxLayout;
    d->colPrimeiro = button("BtnColetaPrimeiro", QStringLiteral("Primeiro"), coletasGrupo);
    d->colAnterior = button("BtnColetaAnterior", QStringLiteral("Anterior"), coletasGrupo);
    d->colProximo = button("BtnColetaProximo", QStringLiteral("Próximo"), coletasGrupo);
    d->colUltimo = button("BtnColetaUltimo", QStringLiteral("Último"), coletasGrupo);
    for (QPushButton *b : {d->colPrimeiro, d->colAnterior, d->colProximo, d->colUltimo})
        nav->addWidget(b);
    nav->addStretch(1);
    gl->addLayout(nav);
    connect(d->colPrimeiro, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { BtnColetaPrimeiroClick(); }); });
    connect(d->colAnterior, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { BtnColetaAnteriorClick(); }); });
    connect(d->colProximo, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { BtnColetaProximoClick(); }); });
    connect(d->colUltimo, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { BtnColetaUltimoClick(); }); });
}

void CargasPage::buildBottom()
{
    auto *bar = new QHBoxLayout;
    bar->addWidget(button("BtnConfirmarPedido", QStringLiteral("Confirmar Carga"), this));
    bar->addWidget(button("BtnImprimirPedido", QStringLiteral("Relatório da Carga"), this));
    bar->addWidget(button("BtnCancelarPedido", QStringLiteral("Cancelar Carga"), this));
    bar->addWidget(button("sBitBtn6", QStringLiteral("Retornar Carga"), this));
    d->liberar = button("BtnLiberarCarga", QStringLiteral("Liberar Carga"), this);
    d->liberar->setToolTip(QStringLiteral("Libera o bloqueio de confirmação deixado na carga atual"));
    bar->addWidget(d->liberar);
    bar->addStretch(1);
    d->primeiro = button("BtnPrimeiro", QStringLiteral("Primeiro"), this);
    d->anterior = button("BtnAnterior", QStringLiteral("Anterior"), this);
    d->proximo = button("BtnProximo", QStringLiteral("Próximo"), this);
    d->ultimo = button("BtnUltimo", QStringLiteral("Último"), this);
    for (QPushButton *b : {d->primeiro, d->anterior, d->proximo, d->ultimo})
        bar->addWidget(b);
    bar->addStretch(1);
    bar->addWidget(button("sBitBtn3", QStringLiteral("Muda Usuário"), this));
    static_cast<QVBoxLayout *>(layout())->addLayout(bar);
    connect(d->primeiro, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { BtnPrimeiroClick(); }); });
    connect(d->anterior, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { BtnAnteriorClick(); }); });
    connect(d->proximo, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { BtnProximoClick(); }); });
    connect(d->ultimo, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { BtnUltimoClick(); }); });
}

db::Query *CargasPage::QCargas() const { return d->cargas; }
db::Query *CargasPage::QColetas() const { return d->coletas; }
maps::MapView *CargasPage::GMMap1() const { return d->map; }
DataGrid *CargasPage::GridPedidos() const { return d->gridCargas; }
DataGrid *CargasPage::sDBGrid2() const { return d->gridColetas; }
QTabWidget *CargasPage::sPageControl1() const { return d->paginas; }
QTabWidget *CargasPage::sPageControl3() const { return d->subPaginas; }
QButtonGroup *CargasPage::listarCargas() const { return d->filtro; }

int CargasPage::currentLoad() const
{
    if (!d->cargas->isOpen() || d->cargas->isEmpty())
        return 0;
    return d->cargas->field(QStringLiteral("CAR_CODIGO")).asInteger();
}

// ------------------------------------------------------------ load list

void CargasPage::BtnAtualizarClick()
{
    d->cargas->close();
    d->rotas.clear();
    d->idxRota = -1;
    // A date box holding no valid date counts as empty, and shows so.
    for (ui::DateEdit *e : {d->dataInicial, d->dataFinal})
        if (!e->isBlank() && !e->date().isValid())
            e->setDate(QDate());
    d->filtroAberto = qMax(0, d->filtro->checkedId());
    d->extraAberto = filtroExtra();
    d->cargas->setSql(review::cargasSql(d->filtroAberto, d->extraAberto));
    review::bindFiltro(*d->cargas, d->extraAberto);
    d->cargas->open();
    d->paginas->setCurrentWidget(d->tabCargas);
    d->subPaginas->setCurrentWidget(d->tabLista);
    d->gridCargas->setFocus();
}

void CargasPage::QCargasCalcFields(db::Query &q)
{
    if (d->idxRota < 0)
        d->idxRota = q.fieldIndex(QStringLiteral("CAR_ROTA"));
    q.setCalcValue(QStringLiteral("ROT_DESCRICAO"),
                   d->rotas.get(q.field(d->idxRota).value(), *m_ctx.DBColetas()).left(TamRotDescricao));
}

void CargasPage::setNavigation(db::Query *q, QPushButton *first, QPushButton *prior, QPushButton *next, QPushButton *last)
{
    // Row number 1 disables going back; the end of the data (empty, after
    // "Último", or after a forward move that found no row) disables going on.
    const bool onFirst = q->isOpen() && q->recNo() == 1;
    first->setEnabled(!onFirst);
    prior->setEnabled(!onFirst);
    const bool atEnd = !q->isOpen() || q->eof();
    next->setEnabled(!atEnd);
    last->setEnabled(!atEnd);
}

void CargasPage::moveCargas(bool (*move)(db::Query &))
{
    move(*d->cargas);
    // Once more after the move: a move that found no row raises no data
    // change but reaches the end.
    setNavigation(d->cargas, d->primeiro, d->anterior, d->proximo, d->ultimo);
}

void CargasPage::BtnPrimeiroClick() { moveCargas([](db::Query &q) { return q.first(); }); }
void CargasPage::BtnAnteriorClick() { moveCargas([](db::Query &q) { return q.prior(); }); }
void CargasPage::BtnProximoClick() { moveCargas([](db::Query &q) { return q.next(); }); }
void CargasPage::BtnUltimoClick() { moveCargas([](db::Query &q) { return q.last(); }); }

void CargasPage::cargasClosed()
{
    d->coletas->close();
    for (DisplayBox *b : d->caixasCarga)
        b->showFrom(*d->cargas);
    d->caixaData->setDate(QDate());
    setNavigation(d->cargas, d->primeiro, d->anterior, d->proximo, d->ultimo);
}

void CargasPage::DSCargasDataChange()
{
    if (!d->cargas->isOpen()) {
        cargasClosed();
        return;
    }
    d->gridCargas->followCursor();
    for (DisplayBox *b : d->caixasCarga)
        b->showFrom(*d->cargas);
    d->caixaData->setDate(d->cargas->isEmpty() ? QDate() : d->cargas->field(QStringLiteral("CAR_DATA")).asDate());
    setNavigation(d->cargas, d->primeiro, d->anterior, d->proximo, d->ultimo);

    d->coletas->close();
    d->produtores.clear();
    d->motivos.clear();
    d->coletas->setParam(QStringLiteral("CAR_CODIGO"), currentLoad());
    d->coletas->open();
}

// ------------------------------------------------------- finding a load

review::FiltroExtra CargasPage::filtroExtra() const
{
    review::FiltroExtra f;
    f.dataInicial = d->dataInicial->date();
    f.dataFinal = d->dataFinal->date();
    f.rota = d->rota->rota();
    return f;
}

void CargasPage::setFiltroExtra(const review::FiltroExtra &f)
{
    d->dataInicial->setDate(f.dataInicial);
    d->dataFinal->setDate(f.dataFinal);
    d->rota->setRota(f.rota);
}

void CargasPage::focusBuscaCarga()
{
    d->paginas->setCurrentWidget(d->tabCargas);
    d->buscaCarga->setFocus(Qt::ShortcutFocusReason);
    d->buscaCarga->selectAll();
}

bool CargasPage::irParaCarga(int carga)
{
    if (!d->cargas->isOpen())
        BtnAtualizarClick();
    const int alcance = d->cargas->fetchedCount() + JumpReadAhead;
    const int pos = review::posicaoNaLista(*m_ctx.DBColetas(), d->filtroAberto, d->extraAberto, carga, alcance);
    if (pos < 0)
        return false;
    if (pos < alcance) {
        d->cargas->moveTo(pos);
    } else {
        // Reading every newer load first would take as long as "Último":
        // the list is opened again from that load down instead (the next
        // refresh lists from the newest again).
        d->cargas->close();
        d->rotas.clear();
        d->idxRota = -1;
        d->extraAberto.ateCarga = carga;
        d->cargas->setSql(review::cargasSql(d->filtroAberto, d->extraAberto));
        review::bindFiltro(*d->cargas, d->extraAberto);
        d->cargas->open();
    }
    setNavigation(d->cargas, d->primeiro, d->anterior, d->proximo, d->ultimo);
    d->paginas->setCurrentWidget(d->tabCargas);
    return true;
}

void CargasPage::BtnBuscaCargaClick()
{
    d->buscaCarga->setModified(false);
    bool ok = false;
    const int carga = d->buscaCarga->text().trimmed().toInt(&ok);
    if (!ok || carga <= 0)
        return;
    if (irParaCarga(carga))
        return;
    if (!review::cargaExiste(*m_ctx.DBColetas(), carga)) {
        ui::MessageBox::information(this, QStringLiteral("Carga %1 não encontrada.").arg(carga));
        return;
    }
    if (ui::MessageBox::question(this, QStringLiteral("A carga %1 não está na lista com os filtros atuais.\r"
                                                      "Listar todas as cargas e ir até ela?")
                                           .arg(carga))
        != ui::MessageBox::Yes)
        return;
    d->filtro->button(review::Todos)->setChecked(true);
    setFiltroExtra({});
    BtnAtualizarClick();
    irParaCarga(carga);
}

// ------------------------------------------------------- collection list

void CargasPage::QColetasCalcFields(db::Query &q)
{
    if (d->idxProdutor < 0) {
        d->idxProdutor = q.fieldIndex(QStringLiteral("COL_PRODUTOR"));
        d->idxTesteAcidez = q.fieldIndex(QStringLiteral("COL_TESTEACIDEZ"));
        d->idxColetou = q.fieldIndex(QStringLiteral("COL_COLETOU"));
        d->idxMotivo = q.fieldIndex(QStringLiteral("COL_MOTIVONAOCOLETA"));
    }
    db::Database &coletas = *m_ctx.DBColetas();
    q.setCalcValue(QStringLiteral("PRO_NOME"), d->produtores.get(q.field(d->idxProdutor).value(), coletas).left(TamProNome));
    q.setCalcValue(QStringLiteral("TESTEACIDEZ"), review::testeAcidezTexto(q.field(d->idxTesteAcidez).value()));
    if (review::coletou(q.field(d->idxColetou).value())) {
        q.setCalcValue(QStringLiteral("Motivo"), QString());
        q.setCalcValue(QStringLiteral("Coletou"), QStringLiteral("Sim"));
    } else {
        q.setCalcValue(QStringLiteral("Motivo"), d->motivos.get(q.field(d->idxMotivo).value(), coletas).left(TamMotivo));
        q.setCalcValue(QStringLiteral("Coletou"), QStringLiteral("Não"));
    }
}

void CargasPage::moveColetas(bool (*move)(db::Query &))
{
    move(*d->coletas);
    setNavigation(d->coletas, d->colPrimeiro, d->colAnterior, d->colProximo, d->colUltimo);
}

void CargasPage::BtnColetaPrimeiroClick() { moveColetas([](db::Query &q) { return q.first(); }); }
void CargasPage::BtnColetaAnteriorClick() { moveColetas([](db::Query &q) { return q.prior(); }); }
void CargasPage::BtnColetaProximoClick() { moveColetas([](db::Query &q) { return q.next(); }); }
void CargasPage::BtnColetaUltimoClick() { moveColetas([](db::Query &q) { return q.last(); }); }

void CargasPage::DSColetasDataChange()
{
    db::Query *q = d->coletas;
    setNavigation(q, d->colPrimeiro, d->colAnterior, d->colProximo, d->colUltimo);
    for (DisplayBox *b : d->caixasColeta)
        b->showFrom(*q);
    if (!q->isOpen())
        return; // closed only to be reopened for the next load
    d->gridColetas->followCursor();

    if (!m_ctx.mapReady(AppContext::CollectionMap) || d->paginas->currentWidget() != d->tabDetalhes)
        return;
    double proLat = 0, proLng = 0, colLat = 0, colLng = 0;
    if (!q->isEmpty()) {
        proLat = q->field(QStringLiteral("PRO_LATITUDE")).asDouble();
        proLng = q->field(QStringLiteral("PRO_LONGITUDE")).asDouble();
        colLat = q->field(QStringLiteral("COL_LATITUDE")).asDouble();
        colLng = q->field(QStringLiteral("COL_LONGITUDE")).asDouble();
    }
    review::desenhaMarcadores(*d->map, review::marcadoresDaColeta(proLat, proLng, colLat, colLng));
}

void CargasPage::sBitBtn5Click()
{
    db::Query *q = d->coletas;
    double lat = 0, lng = 0;
    int produtor = 0;
    if (q->isOpen() && !q->isEmpty()) {
        lat = q->field(QStringLiteral("COL_LATITUDE")).asDouble();
        lng = q->field(QStringLiteral("COL_LONGITUDE")).asDouble();
        produtor = q->field(QStringLiteral("COL_PRODUTOR")).asInteger();
    }
    // Without a GPS position the update would put the producer at 0,0.
    if (!review::hasPosition(lat, lng)) {
        ui::MessageBox::warning(this,
                                QStringLiteral("A coleta não tem localização do GPS (latitude e longitude iguais a zero).\r"
                                               "A localização do produtor não foi alterada."),
                                TituloLocalizacao);
        return;
    }
    if (ui::MessageBox::question(this, QStringLiteral("Confirma alterar a localização do produtor?"), TituloLocalizacao)
        != ui::MessageBox::Yes)
        return;
    if (review::atualizaLocalizacaoProdutor(*m_ctx.DBQuorvel(), m_ctx.TRQuorvel(), lat, lng, produtor) == 0) {
        ui::MessageBox::warning(this,
                                QStringLiteral("Produtor %1 não encontrado na base de dados do Quorvel.\r"
                                               "A localização do produtor não foi alterada.")
                                    .arg(produtor),
                                TituloLocalizacao);
        return;
    }
    ui::MessageBox::information(this, QStringLiteral("Atualizado com Sucesso!"));
}

// ---------------------------------------------------------- the map

void CargasPage::activateMap()
{
    if (!d->map->isActive())
        d->map->setSettings(maps::mapSettingsFromIni(m_ctx.config()));
    d->map->activate();
}

void CargasPage::GMMap1AfterPageLoaded(bool)
{
    if (d->mapBuilt)
        return;
    d->mapBuilt = true;
    d->map->build();
    d->map->setZoom(1);
}

void CargasPage::WebBrowser1DownloadComplete() { m_ctx.setMapReady(AppContext::CollectionMap, true); }
