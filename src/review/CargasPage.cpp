/*
 * Builds the "Cargas" page and wires it to its handlers. Two queries on the collections database
 * feed two ListModels: the load query, whose SQL abreLista sets on each refresh, and the
 * collection query, whose SQL is fixed here and whose CAR_CODIGO parameter follows the current
 * load. Widgets are built top to bottom in layout order: the filter rows, the two tab pages, then
 * the bottom bar. Every signal goes through ui::guard to the handlers of the list logic, which
 * read the widgets kept in the Private struct, so signals are connected only once those widgets
 * exist.
 */
#include "CargasPagePrivate.h"
#include "CargasColunas.h"

#include "DisplayBox.h"
#include "LockMarker.h"
#include "ReviewLogic.h"

#include "data/AppContext.h"
#include "data/ListaColetas.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/map/MapView.h"
#include "platform/ui/GridActions.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MaskEdit.h"

#include <QAction>
#include <QButtonGroup>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineView>

using namespace review;

namespace {

// The buddy lets the label's mnemonic move focus to the widget it names.
QLabel *caption(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setBuddy(buddy);
    return l;
}

} // namespace

// Each button gets an object name so it can be found by name. setAutoDefault(false) keeps it from
// becoming a dialog's default button when focused, so Enter in an edit box does not press it.
QPushButton *CargasPage::button(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

CargasPage::CargasPage(AppContext &ctx, QWidget *parent) : QWidget(parent), d(std::make_unique<Private>()), m_ctx(ctx)
{
    setObjectName(QStringLiteral("CargasPage"));

    // The second argument is a transaction, which carregaAcima passes for its side query; none is
    // given here. Parenting to the page ties the query's lifetime to the page.
    d->cargas = new db::Query(ctx.DBColetas(), nullptr, this);
    d->cargas->setObjectName(QStringLiteral("QCargas"));
    // The calculated column is declared before any open, and the SQL is left unset: abreLista sets
    // it, with the chosen filters, on each refresh.
    d->cargas->addCalcField(QStringLiteral("ROT_DESCRICAO"), db::FieldType::Text);
    // QCargasCalcFields caches the CAR_ROTA field index on first use. abreLista resets it to -1,
    // so the index is looked up again for each new SQL text.
    d->cargas->setCalcHandler([this](db::Query &q) { QCargasCalcFields(q); });

    d->coletas = new db::Query(ctx.DBColetas(), nullptr, this);
    d->coletas->setObjectName(QStringLiteral("QColetas"));
    // Unlike the load query, this SQL never changes. Only its CAR_CODIGO parameter does, set from
    // currentLoad in DSCargasDataChange.
    d->coletas->setSql(coletasDaCargaSql());
    for (const char *f : CamposCalculadosColetas)
        d->coletas->addCalcField(QString::fromLatin1(f), db::FieldType::Text);
    d->coletas->setCalcHandler([this](db::Query &q) { QColetasCalcFields(q); });

    // The column specs come from CargasColunas. Changing their order moves the lock marker
    // delegate, which is bound to column 0 below.
    d->cargasModel = new ListModel(d->cargas, this);
    d->cargasModel->setObjectName(QStringLiteral("DSCargas"));
    d->cargasModel->setColumns(colunasCargas());
    d->coletasModel = new ListModel(d->coletas, this);
    d->coletasModel->setObjectName(QStringLiteral("DSColetas"));
    d->coletasModel->setColumns(colunasColetas());

    d->layout = new QVBoxLayout(this);
    d->layout->setContentsMargins(4, 4, 4, 4);
    d->layout->setSpacing(4);
    buildTop();

    // The tab widget must exist before buildDetalhesPage runs, since buildMapa connects to its
    // currentChanged signal. The pages are created without a parent, and addTab takes them.
    d->paginas = new QTabWidget(this);
    d->paginas->setObjectName(QStringLiteral("sPageControl1"));
    d->tabCargas = new QWidget;
    d->tabCargas->setObjectName(QStringLiteral("sTabSheet1"));
    d->tabDetalhes = new QWidget;
    d->tabDetalhes->setObjectName(QStringLiteral("sTabSheet2"));
    d->paginas->addTab(d->tabCargas, QStringLiteral("Cargas"));
    d->paginas->addTab(d->tabDetalhes, QStringLiteral("Detalhes da Carga"));
    d->layout->addWidget(d->paginas, 1);
    buildCargasPage(d->tabCargas);
    buildDetalhesPage(d->tabDetalhes);
    // Built last, because navegacaoCargas below enables the navigation buttons and the action box
    // that this creates.
    buildBottom();

    // Connected only after all widgets exist. DSCargasDataChange fills the load boxes and reopens
    // the collections for the current load; DSColetasDataChange refreshes the collection buttons,
    // boxes and map markers.
    connect(d->cargasModel, &db::DataSetModel::dataChange, this, [this] { ui::guard(this, [this] { DSCargasDataChange(); }); });
    connect(d->coletasModel, &db::DataSetModel::dataChange, this, [this] { ui::guard(this, [this] { DSColetasDataChange(); }); });

    // The state before the first refresh: both lists closed.
    navegacaoCargas();
    // With the collection query closed, isOpen is false, so first and previous stay enabled while
    // next and last are disabled.
    setNavigation(d->coletas, d->colPrimeiro, d->colAnterior, d->colProximo, d->colUltimo);
}

// The body runs before d and then the child widgets are destroyed. Without the disconnects, a
// dataChange emitted while the queries and models go down would reach handlers that dereference
// the already freed Private.
CargasPage::~CargasPage()
{
    // The queries go before the models and widgets that listen to them.
    disconnect(d->cargasModel, nullptr, this, nullptr);
    disconnect(d->coletasModel, nullptr, this, nullptr);
}

// The radio buttons' ids are their indexes in filtroCaptions. atualizaLista reads checkedId,
// clamped to 0 when none is checked, as the filter passed to cargasSql.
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
    // NaoConfirmados is used as a button id, so it must be one of the indexes assigned above.
    d->filtro->button(review::NaoConfirmados)->setChecked(true);
    top->addWidget(grupo, 1);
    auto *atualizar = button("BtnAtualizar", QStringLiteral("Atualizar Lista de Cargas"), this);
    atualizar->setMinimumHeight(32);
    top->addWidget(atualizar);
    d->layout->addLayout(top);
    connect(atualizar, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { BtnAtualizarClick(); }); });
    atualizar->setToolTip(QStringLiteral("Lê a lista de cargas de novo com os filtros escolhidos (F5)"));
    // Called here so the filter row sits under the radio row and above the tab pages.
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
    // The validator below accepts up to nine digits, so any accepted number is at most 999999999
    // and fits in an int; an empty box is also accepted.
    d->buscaCarga->setObjectName(QStringLiteral("EdtBuscaCarga"));
    // Digits only; a 0 reaches the jump, which says why it is refused.
    d->buscaCarga->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), d->buscaCarga));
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
    d->layout->addWidget(grupo);
    // In the order they sit: "Limpar" right after the route it empties.
    setTabOrder(d->dataInicial, d->dataFinal);
    setTabOrder(d->dataFinal, d->rota);
    setTabOrder(d->rota, limpar);
    setTabOrder(limpar, d->buscaCarga);
    setTabOrder(d->buscaCarga, ir);
    connect(ir, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { BtnBuscaCargaClick(); }); });
    // Enter moves to the next control in this window, which ends the edit;
    // a box emptied and left is no request.
    connect(d->buscaCarga, &QLineEdit::editingFinished, this, [this] {
        // editingFinished fires both on Enter and on leaving the box. isModified skips a box left
        // untouched, and the trimmed check skips one that was emptied.
        if (d->buscaCarga->isModified() && !d->buscaCarga->text().trimmed().isEmpty())
            ui::guard(this, [this] { BtnBuscaCargaClick(); });
    });
    // A default-constructed FiltroExtra carries neither a period nor a route.
    connect(limpar, &QPushButton::clicked, this, [this] { setFiltroExtra({}); });
}

void CargasPage::buildCargasPage(QWidget *page)
{
    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(2, 2, 2, 2);
    d->gridCargas = new DataGrid(page);
    d->gridCargas->setObjectName(QStringLiteral("GridPedidos"));
    d->gridCargas->setListModel(d->cargasModel);
    // Column 0 is CAR_CODIGO, the first entry of colunasCargas.
    d->gridCargas->setItemDelegateForColumn(0, new review::LockMarkerDelegate(d->gridCargas));
    larguraDosTitulos(d->gridCargas);
    l->addWidget(d->gridCargas);
    // Reaching the top of the grid loads the newer loads above when the list was opened part way
    // down. Otherwise carregaAcima returns 0 at once.
    connect(d->gridCargas, &DataGrid::reachedTop, this, [this] { ui::guard(this, [this] { carregaAcima(); }); });
    d->actLiberar = new QAction(QStringLiteral("Liberar Carga"), this);
    d->actLiberar->setObjectName(QStringLiteral("ActLiberarCarga"));
    // The grid action presses the bottom "Liberar Carga" button only while that button is enabled,
    // so the action follows whatever enables or disables it.
    connect(d->actLiberar, &QAction::triggered, this, [this] {
        if (d->liberar && d->liberar->isEnabled())
            d->liberar->click();
    });
    // The grid's actions get a factory, not the live query. reabreCargas returns a function that
    // sets up another query with the whole list under the filters the page was opened with, using
    // its own route lookup.
    ui::GridActions::install(d->gridCargas, {QStringLiteral("Cargas"), {}, [this] { return reabreCargas(); }})
        ->addAction(d->actLiberar);
}

// "Coletas da Carga": the load's boxes and its collections on the left, the
// map on the right, the collection buttons below.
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
    // Neither side can be dragged down to nothing.
    split->setChildrenCollapsible(false);
    gl->addWidget(split, 1);

    auto *esquerda = new QWidget(split);
    auto *el = new QVBoxLayout(esquerda);
    el->setContentsMargins(0, 0, 0, 0);
    el->addWidget(buildInformacoesCarga(esquerda));
    el->addWidget(buildColetasDaCarga(esquerda), 1);

    // buildMapa creates d->map, so it must run before the map is added. The left side goes in
    // first, which gives it index 0 and a stretch of 3, and the map a stretch of 2.
    buildMapa(split);
    split->addWidget(esquerda);
    split->addWidget(d->map);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    // These are the initial widths in pixels; later resizing follows the stretch factors.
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
    // Each handler moves the collection query through moveColetas, which then resets these four
    // buttons.
    connect(d->colPrimeiro, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { BtnColetaPrimeiroClick(); }); });
    connect(d->colAnterior, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { BtnColetaAnteriorClick(); }); });
    connect(d->colProximo, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { BtnColetaProximoClick(); }); });
    connect(d->colUltimo, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { BtnColetaUltimoClick(); }); });
}

// "Informações da Carga": captions above their boxes, four to a row.
QWidget *CargasPage::buildInformacoesCarga(QWidget *parent)
{
    auto *info = new QGroupBox(QStringLiteral("Informações da Carga"), parent);
    info->setObjectName(QStringLiteral("sGroupBox1"));
    auto *ig = new QGridLayout(info);
    ig->setContentsMargins(6, 4, 6, 6);
    ig->setHorizontalSpacing(8);
    ig->setVerticalSpacing(1);
    // Every load box is collected in caixasCarga, which DSCargasDataChange and cargasClosed
    // refresh with showFrom.
    auto box = [&](const char *field, const QString &format) {
        auto *b = new DisplayBox(QString::fromLatin1(field), format, info);
        d->caixasCarga << b;
        return b;
    };
    // Each logical row takes two grid rows, with the caption above the widget. For example, row 2
    // puts its captions on grid row 4 and its boxes on grid row 5.
    auto put = [&](int row, int col, const QString &text, QWidget *w, int span = 1) {
        QLabel *label = caption(text, w, info);
        ig->addWidget(label, row * 2, col, 1, span);
        ig->addWidget(w, row * 2 + 1, col, 1, span);
        return label;
    };
    // The date is not a DisplayBox and is not in caixasCarga. DSCargasDataChange sets it from
    // CAR_DATA, or to an empty QDate when the list is empty.
    d->caixaData = new ui::DateEdit(info);
    d->caixaData->setObjectName(QStringLiteral("DB_CAR_DATA"));
    d->caixaData->setReadOnly(true);
    // The calendar button is disabled as well, so the box offers no date picker.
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
        // The code box and its description share one cell across two columns. This setBuddy
        // replaces the wrapper widget that put gave as the buddy with the code box.
        put(2, 0, QStringLiteral("Rota"), rota, 2)->setBuddy(codigo);
    }
    put(2, 2, QStringLiteral("Distância Percorrida (Metros)"), box("CAR_DISTANCIAPERCORRIDA", QStringLiteral("#,###,##0.00")));
    auto *localizacao = button("sBitBtn5", QStringLiteral("Atualizar Localização do Produtor"), info);
    // Grid row 5 is the box row of logical row 2, so the button sits in line with the distance
    // box.
    ig->addWidget(localizacao, 5, 3);
    for (int c = 0; c < 4; ++c)
        ig->setColumnStretch(c, 1);
    // sBitBtn5Click takes the current collection's GPS position and, after confirmation, writes it
    // as the producer's location.
    connect(localizacao, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { sBitBtn5Click(); }); });
    return info;
}

// The load's collections: the list, and one collection in detail.
QWidget *CargasPage::buildColetasDaCarga(QWidget *parent)
{
    // Kept in d because atualizaLista brings the "Lista de Coletas" tab to the front after a
    // refresh.
    d->subPaginas = new QTabWidget(parent);
    d->subPaginas->setObjectName(QStringLiteral("sPageControl3"));
    d->tabLista = new QWidget;
    d->tabLista->setObjectName(QStringLiteral("sTabSheet5"));
    auto *detalhe = new QWidget;
    detalhe->setObjectName(QStringLiteral("sTabSheet6"));
    d->subPaginas->addTab(d->tabLista, QStringLiteral("Lista de Coletas"));
    d->subPaginas->addTab(detalhe, QStringLiteral("Detalhamento da Coleta"));

    auto *ll = new QVBoxLayout(d->tabLista);
    ll->setContentsMargins(2, 2, 2, 2);
    d->gridColetas = new DataGrid(d->tabLista);
    d->gridColetas->setObjectName(QStringLiteral("sDBGrid2"));
    d->gridColetas->setListModel(d->coletasModel);
    larguraDosTitulos(d->gridColetas);
    ui::GridActions::install(d->gridColetas, {QStringLiteral("Coletas"), {}, [this] { return reabreColetas(); }});
    ll->addWidget(d->gridColetas);

    auto *form = new QFormLayout(detalhe);
    // With fixed box widths, the fields keep their size instead of stretching across the form.
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    auto cbox = [&](const char *field, const QString &format, int width) {
        auto *b = new DisplayBox(QString::fromLatin1(field), format, detalhe);
        b->setFixedWidth(width);
        // caixasColeta is refreshed by DSColetasDataChange as the collection cursor moves.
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
    return d->subPaginas;
}

void CargasPage::buildMapa(QWidget *parent)
{
    d->map = new maps::MapView(parent);
    d->map->setObjectName(QStringLiteral("GMMap1"));
    d->map->setMinimumWidth(260);
    // webView may be null, so the name is set only on a view that exists.
    if (d->map->webView())
        d->map->webView()->setObjectName(QStringLiteral("WebBrowser1"));
    // The first page load builds the map once. downloadComplete marks the collection map ready and
    // draws any pending markers.
    connect(d->map, &maps::MapView::afterPageLoaded, this, [this](bool first) { ui::guard(this, [&] { GMMap1AfterPageLoaded(first); }); });
    connect(d->map, &maps::MapView::downloadComplete, this, [this] { ui::guard(this, [this] { WebBrowser1DownloadComplete(); }); });
    // Markers wait until "Detalhes da Carga" is in front, so each tab change tries
    // mostraMarcadores again.
    connect(d->paginas, &QTabWidget::currentChanged, this, [this] { ui::guard(this, [this] { mostraMarcadores(); }); });
}

void CargasPage::buildBottom()
{
    auto *bar = new QHBoxLayout;
    // The buttons that act on the current load, in a box of their own that is
    // disabled while there is none (an empty or closed list). Each button's
    // own state stays with whoever blocks and unblocks the working controls.
    d->acoesCarga = new QWidget(this);
    d->acoesCarga->setObjectName(QStringLiteral("AcoesCarga"));
    auto *acoes = new QHBoxLayout(d->acoesCarga);
    acoes->setContentsMargins(0, 0, 0, 0);
    acoes->addWidget(button("BtnConfirmarPedido", QStringLiteral("Confirmar Carga"), d->acoesCarga));
    acoes->addWidget(button("BtnImprimirPedido", QStringLiteral("Relatório da Carga"), d->acoesCarga));
    acoes->addWidget(button("BtnCancelarPedido", QStringLiteral("Cancelar Carga"), d->acoesCarga));
    acoes->addWidget(button("sBitBtn6", QStringLiteral("Retornar Carga"), d->acoesCarga));
    // Kept in d so that actLiberar can press it.
    d->liberar = button("BtnLiberarCarga", QStringLiteral("Liberar Carga"), d->acoesCarga);
    d->liberar->setToolTip(QStringLiteral("Libera o bloqueio de confirmação deixado na carga atual"));
    acoes->addWidget(d->liberar);
    bar->addWidget(d->acoesCarga);
    bar->addStretch(1);
    d->primeiro = button("BtnPrimeiro", QStringLiteral("Primeiro"), this);
    d->anterior = button("BtnAnterior", QStringLiteral("Anterior"), this);
    d->proximo = button("BtnProximo", QStringLiteral("Próximo"), this);
    d->ultimo = button("BtnUltimo", QStringLiteral("Último"), this);
    for (QPushButton *b : {d->primeiro, d->anterior, d->proximo, d->ultimo})
        bar->addWidget(b);
    bar->addStretch(1);
    bar->addWidget(button("sBitBtn3", QStringLiteral("Muda Usuário"), this));
    d->layout->addLayout(bar);
    connect(d->primeiro, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { BtnPrimeiroClick(); }); });
    connect(d->anterior, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { BtnAnteriorClick(); }); });
    connect(d->proximo, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { BtnProximoClick(); }); });
    connect(d->ultimo, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { BtnUltimoClick(); }); });
}

// Accessors for the page's queries and widgets, named by their object names.
db::Query *CargasPage::QCargas() const { return d->cargas; }
db::Query *CargasPage::QColetas() const { return d->coletas; }
maps::MapView *CargasPage::GMMap1() const { return d->map; }
DataGrid *CargasPage::GridPedidos() const { return d->gridCargas; }
DataGrid *CargasPage::sDBGrid2() const { return d->gridColetas; }
QTabWidget *CargasPage::sPageControl1() const { return d->paginas; }
QTabWidget *CargasPage::sPageControl3() const { return d->subPaginas; }
QButtonGroup *CargasPage::listarCargas() const { return d->filtro; }

// 0 stands for no load. navegacaoCargas disables the load actions on 0, and DSCargasDataChange
// binds 0 as CAR_CODIGO when the open list is empty.
int CargasPage::currentLoad() const
{
    if (!d->cargas->isOpen() || d->cargas->isEmpty())
        return 0;
    return d->cargas->field(QStringLiteral("CAR_CODIGO")).asInteger();
}

