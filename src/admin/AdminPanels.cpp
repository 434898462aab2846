/*
 * Builds the two administration lists, devices and users. Each is a db::Query that feeds a
 * ui::ListModel, shown in a DataGrid with a refresh button above it. Double-clicking a grid copies
 * the query's current row into the matching dialog, runs the dialog modally and then reads the
 * list again; "Novo Usuário" does the same with an emptied user dialog. Refresh buttons report
 * failures through atualizaInformando, while the ...Click slots swallow them through silentGuard.
 * The devices panel exposes the afterDialogClosed and onRefreshed hooks so its owner can chain
 * further work.
 */
#include "AdminPanels.h"

#include "AdminLogic.h"
#include "ULiberaDispositivo.h"
#include "UUsuarios.h"
#include "data/AppContext.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/GridActions.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Modal.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// A value of the current row; null when the query is closed or empty.
QVariant currentValue(const db::Query *q, const QString &field)
{
    // Returning null for a closed query, an empty result or an absent column lets the callers'
    // toString, toInt and isOne fall back to empty text, 0 and false.
    if (!q->isOpen() || q->isEmpty() || q->fieldIndex(field) < 0)
        return QVariant();
    return q->field(field).value();
}

bool isOne(const QVariant &v)
{
    // Comparing the text form makes both int 1 and string "1" true. A null is false even though
    // its text is empty.
    return !v.isNull() && v.toString() == QStringLiteral("1");
}

// Double-clicks anywhere on a grid, also on an empty one (a grid row need not
// be under the mouse).
class DoubleClickFilter : public QObject {
public:
    DoubleClickFilter(QObject *parent, std::function<void()> handler) : QObject(parent), m_handler(std::move(handler)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Every double-click on the viewport is consumed, so the view's own double-click handling
        // never sees it. The handler runs even when no row is under the mouse.
        if (event->type() == QEvent::MouseButtonDblClick) {
            m_handler();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_handler;
};

// The program's guarded grid: a failure while reading rows is shown once and
// stops the reading, the current rows of grid and query move together.
ui::DataGrid *makeGrid(const QString &name, ui::ListModel *model, QWidget *parent, const ui::GridActions::Options &sheet)
{
    auto *grid = new ui::DataGrid(parent);
    grid->setObjectName(name);
    grid->setListModel(model);
    grid->setAlternatingRowColors(true);
    grid->verticalHeader()->setVisible(false);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setMinimumHeight(120);
    ui::GridActions::install(grid, sheet);
    return grid;
}

// The users list's statement and its calculated flags (QUsuariosCalcFields);
// the spreadsheet export opens the list again with it.
void preparaUsuarios(db::Query &q)
{
    q.setSql(admin::usuariosListSql());
    q.addCalcField(QStringLiteral("Ativo"));
    q.addCalcField(QStringLiteral("Master"));
    // The handler turns USU_ATIVO and USU_MASTER into "Sim"/"Não" calculated fields. The grid's
    // Ativo and Master columns show these fields instead of the raw flags.
    q.setCalcHandler([](db::Query &row) {
        row.setCalcValue(QStringLiteral("Ativo"), admin::flagSimNao(row.field(QStringLiteral("USU_ATIVO")).value()));
        row.setCalcValue(QStringLiteral("Master"), admin::flagSimNao(row.field(QStringLiteral("USU_MASTER")).value()));
    });
}

// Column widths from sample texts, wide enough for the titles too.
void setColumnWidths(QTableView *grid, std::initializer_list<const char *> samples)
{
    int i = 0;
    for (const char *sample : samples) {
        // The width is the larger of the sample measured in the grid's font and the title measured
        // in the bold header font, plus 20 pixels. For example, a 60-pixel sample under a 90-pixel
        // title gives 110. Columns past the last sample keep their width.
        const QString title = grid->model()->headerData(i, Qt::Horizontal).toString();
        QFont bold = grid->horizontalHeader()->font();
        bold.setBold(true);
        const int w = qMax(grid->fontMetrics().horizontalAdvance(QString::fromUtf8(sample)),
                           QFontMetrics(bold).horizontalAdvance(title));
        grid->setColumnWidth(i++, w + 20);
    }
}

// A list refresh asked for by its button: a failure says why (a lost
// connection through the guard, with its "Reconectar").
void atualizaInformando(QWidget *parent, const QString &lista, const std::function<void()> &atualiza)
{
    ui::guard(parent, [&] {
        try {
            atualiza();
        } catch (const db::DbError &e) {
            // A lost connection is rethrown so ui::guard deals with it. Any other db::DbError
            // becomes a message naming the list, followed by a carriage return and the server
            // text. Exceptions of other types are not caught here and also reach the guard.
            if (e.isConnectionLost())
                throw;
            ui::MessageBox::error(parent, QStringLiteral("Não foi possível atualizar a lista de %1.\r%2").arg(lista, e.message()));
        }
    });
}

} // namespace

// ---------------------------------------------------------------- devices

DispositivosPanel::DispositivosPanel(AppContext &ctx, TFrmLibera *frmLibera, QWidget *parent)
    : QWidget(parent), m_ctx(ctx), m_frmLibera(frmLibera)
{
    // The list reads through the same database and transaction pair that TFrmLibera's update uses.
    m_query = new db::Query(ctx.DBColetas(), ctx.TR(), this);
    m_query->setObjectName(QStringLiteral("QDispositivos"));
    m_query->setSql(admin::dispositivosListSql());
    m_model = new ui::ListModel(m_query, this);
    m_model->setObjectName(QStringLiteral("DSLiberados"));
    m_model->setColumns({
        {QStringLiteral("DIS_ID"), QStringLiteral("Imei do Dispositivo")},
        {QStringLiteral("DIS_DATAHORACONEXAO"), QStringLiteral("Data/Hora Ultima Conexão")},
        {QStringLiteral("DIS_LIBERADO"), QStringLiteral("Liberado?")},
        {QStringLiteral("DIS_ROTAS"), QStringLiteral("Rotas")},
        {QStringLiteral("DIS_NOMEAMIGAVEL"), QStringLiteral("Identificação do Dispositivo")},
        {QStringLiteral("DIS_NROTANQUES"), QStringLiteral("Nro Tanques"), false, {}, 0},
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *buttons = new QHBoxLayout;
    auto *atualizar = new QPushButton(QStringLiteral("Atualizar Lista de Dispositivos"), this);
    atualizar->setObjectName(QStringLiteral("BtnAtualizarComputadores"));
    auto *bloquear = new QPushButton(QStringLiteral("Bloquear Todos"), this);
    bloquear->setObjectName(QStringLiteral("BtnBloquearTodos"));
    buttons->addWidget(atualizar);
    buttons->addWidget(bloquear);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    m_grid = makeGrid(QStringLiteral("GridComputadorLiberados"), m_model, this, {QStringLiteral("Dispositivos"), {}, {}});
    // There are five samples for six columns, so Nro Tanques keeps its width and, as the last
    // column, takes the header's stretch.
    setColumnWidths(m_grid, {"000000000000000", "00/00/0000 00:00:00", "Liberado?", "1,2,3,4,5", "CAMINHÃO 00 - XXXXXXXX"});
    layout->addWidget(m_grid);

    // Side by side with the users list: the devices take the larger share.
    QSizePolicy sp = sizePolicy();
    // This stretch of 3, against 2 for the users panel, gives the devices list the larger share of
    // the width when both panels sit in one row.
    sp.setHorizontalStretch(3);
    setSizePolicy(sp);

    // The button goes through atualizaInformando so the user learns why a refresh failed, unlike
    // BtnAtualizarComputadoresClick, which stays silent.
    connect(atualizar, &QPushButton::clicked, this,
            [this] { atualizaInformando(this, QStringLiteral("dispositivos"), [this] { atualizaLista(); }); });
    // "Bloquear Todos" has no action of its own.
    m_grid->viewport()->installEventFilter(
        new DoubleClickFilter(this, [this] { ui::guard(this, [this] { GridComputadorLiberadosDblClick(); }); }));
}

DispositivosPanel::~DispositivosPanel() = default;

void DispositivosPanel::BtnAtualizarComputadoresClick()
{
    ui::silentGuard([this] { atualizaLista(); });
}

void DispositivosPanel::atualizaLista()
{
    // Closing first makes open read the rows again. onRefreshed runs only once open has returned,
    // so a failed reopen skips it.
    m_query->close();
    m_query->open();
    if (onRefreshed)
        onRefreshed();
}

void DispositivosPanel::GridComputadorLiberadosDblClick()
{
    // Without a dialog wired in, a double-click does nothing.
    if (!m_frmLibera)
        return;
    // Every value comes from the query's current row. With no row, the dialog opens with an empty
    // id, zero tanks and every box cleared.
    auto text = [this](const char *f) { return currentValue(m_query, QString::fromLatin1(f)).toString(); };
    admin::DispositivoValores v;
    v.id = text("DIS_ID");
    v.nomeAmigavel = text("DIS_NOMEAMIGAVEL");
    v.rotas = text("DIS_ROTAS");
    v.liberado = text("DIS_LIBERADO") == QStringLiteral("S");
    v.tanques = currentValue(m_query, QStringLiteral("DIS_NROTANQUES")).toInt();
    v.validaMedia = isOne(currentValue(m_query, QStringLiteral("DIS_VALIDAMEDIA")));
    // toInt turns a null percentage into 0, so the dialog always receives an int.
    v.percentual = currentValue(m_query, QStringLiteral("DIS_PERCENTUALDIFERENCA")).toInt();
    v.ignoraRota = text("DIS_IGNORAROTA") == QStringLiteral("S");
    m_frmLibera->fill(v);
    ui::Modal::exec(m_frmLibera);
    // This runs whether the dialog was saved or abandoned. When afterDialogClosed is set, it alone
    // decides what is reread; only when it is empty does the panel reread its own list, silently.
    if (afterDialogClosed)
        afterDialogClosed();
    else
        BtnAtualizarComputadoresClick();
}

// ---------------------------------------------------------------- users

UsuariosPanel::UsuariosPanel(AppContext &ctx, TFrmUsuarios *frmUsuarios, QWidget *parent)
    : QWidget(parent), m_ctx(ctx), m_frmUsuarios(frmUsuarios)
{
    m_query = new db::Query(ctx.DBColetas(), ctx.TR(), this);
    m_query->setObjectName(QStringLiteral("QUsuarios"));
    preparaUsuarios(*m_query);
    m_model = new ui::ListModel(m_query, this);
    m_model->setObjectName(QStringLiteral("DSUsuarios"));
    m_model->setColumns({
        {QStringLiteral("USU_NOME"), QStringLiteral("Nome de Usuário")},
        {QStringLiteral("USU_SENHA"), QStringLiteral("Senha")},
        {QStringLiteral("Ativo"), QStringLiteral("Ativo")},
        {QStringLiteral("Master"), QStringLiteral("Master")},
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *buttons = new QHBoxLayout;
    auto *atualizar = new QPushButton(QStringLiteral("Atualizar Lista de Usuários"), this);
    atualizar->setObjectName(QStringLiteral("BtnAtualizarListaUsuarios"));
    auto *novo = new QPushButton(QStringLiteral("Novo Usuário"), this);
    novo->setObjectName(QStringLiteral("sBitBtn4"));
    buttons->addWidget(atualizar);
    buttons->addWidget(novo);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    m_grid = makeGrid(QStringLiteral("sDBGrid1"), m_model, this,
                      // Passwords stay in the program: neither exported nor copied.
                      {QStringLiteral("Usuários"), {QStringLiteral("USU_SENHA")}, [] { return preparaUsuarios; }});
    setColumnWidths(m_grid, {"NOME DE USUÁRIO", "SENHA XX", "Ativo", "Master"});
    layout->addWidget(m_grid);

    QSizePolicy sp = sizePolicy();
    sp.setHorizontalStretch(2);
    setSizePolicy(sp);

    connect(atualizar, &QPushButton::clicked, this,
            [this] { atualizaInformando(this, QStringLiteral("usuários"), [this] { atualizaLista(); }); });
    // "Novo Usuário" runs under ui::guard, so a failure while preparing or running the dialog is
    // shown.
    connect(novo, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { sBitBtn4Click(); }); });
    m_grid->viewport()->installEventFilter(
        new DoubleClickFilter(this, [this] { ui::guard(this, [this] { sDBGrid1DblClick(); }); }));
}

UsuariosPanel::~UsuariosPanel() = default;

void UsuariosPanel::BtnAtualizarListaUsuariosClick()
{
    ui::silentGuard([this] { atualizaLista(); });
}

void UsuariosPanel::atualizaLista()
{
    m_query->close();
    m_query->open();
}

void UsuariosPanel::sBitBtn4Click()
{
    if (!m_frmUsuarios)
        return;
    // The list is reread silently after the dialog closes, whatever its result.
    m_frmUsuarios->prepareNew();
    ui::Modal::exec(m_frmUsuarios);
    BtnAtualizarListaUsuariosClick();
}

void UsuariosPanel::sDBGrid1DblClick()
{
    if (!m_frmUsuarios)
        return;
    // The stored password is passed along with the name. The flags go through isOne, so null flags
    // open unchecked.
    m_frmUsuarios->prepareEdit(currentValue(m_query, QStringLiteral("USU_NOME")).toString(),
                               currentValue(m_query, QStringLiteral("USU_SENHA")).toString(),
                               isOne(currentValue(m_query, QStringLiteral("USU_ATIVO"))),
                               isOne(currentValue(m_query, QStringLiteral("USU_MASTER"))));
    ui::Modal::exec(m_frmUsuarios);
    BtnAtualizarListaUsuariosClick();
}
