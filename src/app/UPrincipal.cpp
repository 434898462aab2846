/*
 * Builds the main window: four tab pages, a status bar with five panels and a hidden "Reconectar"
 * button, and the connection-settings group. These stay empty until attachDialogs fills the pages
 * with their panels and collects the working controls by name. runStartup then connects Coletas
 * and asks it whether the Quorvel integration is on. It connects Quorvel if so, unblocks the
 * working controls, and opens the login or loads the list. A failed or lost connection blocks
 * those controls with BloqueiaDesbloqueia(1) and shows "Reconectar", which reruns the sequence
 * without writing the configuration.
 */
#include "UPrincipal.h"

#include "Atalhos.h"
#include "Preferencias.h"
#include "ULogin.h"
#include "admin/AdminPanels.h"
#include "admin/ULiberaDispositivo.h"
#include "admin/UUsuarios.h"
#include "confirmation/CargaActions.h"
#include "confirmation/LiberaCarga.h"
#include "confirmation/UConfirmaCarga.h"
#include "ResolucaoLimbo.h"
#include "data/Configuracao.h"
#include "data/ConnectionState.h"
#include "data/URotinas.h"
#include "platform/db/Database.h"
#include "platform/db/Job.h"
#include "platform/ui/BackgroundTask.h"
#include "platform/ui/EnterNavigation.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Modal.h"
#include "platform/ui/RequireChild.h"
#include "reports/RelatorioCarga.h"
#include "reports/RelatoriosPage.h"
#include "review/CargasPage.h"
#include "tracking/TempoRealPage.h"
#include "tracking/TrajetoPanel.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Names that attachDialogs looks up under the tab pages, once, to build m_workingControls;
// workingControlNames lists these same 14 entries. A name must match a control some page creates,
// since requireChild is asked for each.
const char *const kWorkingControls[] = {
    "BtnAtualizar", "GridPedidos", "BtnAtualizarComputadores", "BtnAtualizarListaUsuarios", "BtnBloquearTodos",
    "GridComputadorLiberados", "BtnConfirmarPedido", "BtnImprimirPedido", "BtnCancelarPedido", "BtnPrimeiro",
    "BtnAnterior", "BtnProximo", "BtnUltimo", "sBitBtn1",
};
}

TFrmPrincipal::TFrmPrincipal(AppContext &ctx, QWidget *parent) : QMainWindow(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("FrmPrincipal"));
    setWindowTitle(QStringLiteral("Ordalya"));
    buildPages();
    buildStatusBar();
    // Connected after buildPages, since m_pages only exists from there on.
    connect(m_pages, &QTabWidget::currentChanged, this, &TFrmPrincipal::sPageControl2Change);
    ui::installEnterNavigation(this);
    resize(1366, 768);
    // Last, so the connection-loss handler is only installed on a finished window.
    followConnections();
}

void TFrmPrincipal::buildPages()
{
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("sPageControl2"));
    setCentralWidget(m_pages);
    // The tab indices are fixed and used elsewhere: 0 loads, 1 configuration (shown on a failed
    // connection), 2 real-time tracking, 3 reports.
    const char *names[] = {"sTabSheet3", "sTabSheet4", "sTabSheet7", "sTabSheet8"};
    const QString captions[] = {QStringLiteral("Cargas"), QStringLiteral("Configurações"), QStringLiteral("Rastreamento dos Veículos"),
                                QStringLiteral("Relatórios")};
    for (int i = 0; i < 4; ++i) {
        auto *page = new QWidget(m_pages);
        page->setObjectName(QString::fromLatin1(names[i]));
        // The layout becomes the page's own, so attachDialogs can later add each page's content
        // through page->layout().
        new QVBoxLayout(page);
        page->layout()->setContentsMargins(4, 4, 4, 4);
        m_pages->addTab(page, captions[i]);
    }

    // "Configurações": devices and users, trajectory, connection settings.
    QWidget *config = m_pages->widget(1);
    auto *liberacao = new QGroupBox(QStringLiteral("Liberação de Dispositivos"), config);
    liberacao->setObjectName(QStringLiteral("sGroupBox1"));
    m_devicesArea = liberacao;
    // Horizontal, so attachDialogs places the devices panel and the users panel side by side.
    new QHBoxLayout(liberacao);
    config->layout()->addWidget(liberacao);
    m_trajectoryArea = new QWidget(config);
    m_trajectoryArea->setObjectName(QStringLiteral("TrajetoArea"));
    new QVBoxLayout(m_trajectoryArea);
    m_trajectoryArea->layout()->setContentsMargins(0, 0, 0, 0);
    // The cast is needed for the stretch argument, which QLayout::addWidget lacks; stretch 1 gives
    // the trajectory area all spare height, leaving the two groups at their natural size.
    static_cast<QVBoxLayout *>(config->layout())->addWidget(m_trajectoryArea, 1);
    // Added after the trajectory area, so the connection settings sit at the bottom of the page.
    buildConnectionGroup(config);
}

void TFrmPrincipal::buildStatusBar()
{
    auto *bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("sStatusBar1"));
    setStatusBar(bar);
    // Panel 1 holds the company, panel 2 the database (or the no-integration notice), and panel 4
    // the user name.
    const int widths[] = {275, 300, 300, 53, 100};
    const QString texts[] = {QStringLiteral("Ordalya - Gestão da Coleta de Leite"), QStringLiteral("Empresa Usuária:"),
                             QStringLiteral("Base de Dados:"), QStringLiteral("Usuário:"), QString()};
    for (int i = 0; i < 5; ++i) {
        m_panels[i] = new QLabel(texts[i], bar);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        m_panels[i]->setFrameShape(QFrame::StyledPanel);
        // At least the classic width, and never less than the text at
        // creation needs with this screen's font ("Usuário:" needs more than 53).
        const int width = qMax(widths[i], m_panels[i]->sizeHint().width());
        // The first four panels get a fixed width. The last only gets a minimum and, with stretch
        // 1 on the addWidget below, takes the rest of the bar.
        if (i < 4)
            m_panels[i]->setFixedWidth(width);
        else
            m_panels[i]->setMinimumWidth(width);
        bar->addWidget(m_panels[i], i == 4 ? 1 : 0);
    }
    // Panel 4 follows the context's user name directly, whether it was set by the login or by
    // runStartup without integration.
    connect(&m_ctx, &AppContext::userNameChanged, m_panels[4], &QLabel::setText);
    // From a lost connection until a start-up sequence gets past its
    // connections: the way back when the message was closed with "Fechar".
    m_btnReconectar = new QPushButton(QStringLiteral("Reconectar"), bar);
    m_btnReconectar->setObjectName(QStringLiteral("BtnReconectar"));
    m_btnReconectar->setVisible(false);
    bar->addPermanentWidget(m_btnReconectar);
    // Reconectar runs inside ui::guard, like every button handler of this window.
    connect(m_btnReconectar, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { Reconectar(); }); });
}

// A lost connection blocks the working controls at once, as a failed
// connection at start-up does; every action then fails with one message that
// offers "Reconectar".
void TFrmPrincipal::followConnections()
{
    connect(&m_ctx.connections(), &ConnectionState::lost, this, &TFrmPrincipal::onConnectionLost);
    // A single global handler, cleared by the destructor because the lambda holds this.
    ui::setConnectionLossHandler([this](QWidget *parent, const db::DbError &error) {
        // The action that failed may have closed a list whose navigation
        // buttons then follow the empty list: blocked they stay.
        if (connectionLost())
            BloqueiaDesbloqueia(1);
        // The text is chosen in order. If Coletas is currently lost, its own message wins, then
        // Quorvel's. A text that already equals one of those messages is kept. Anything else is
        // replaced by the context's generic text.
        QString text = error.message();
        if (m_ctx.DBColetas()->isConnectionLost())
            text = m_ctx.DBColetas()->connectionLostMessage();
        else if (m_ctx.DBQuorvel()->isConnectionLost())
            text = m_ctx.DBQuorvel()->connectionLostMessage();
        else if (text != m_ctx.DBColetas()->connectionLostMessage() && text != m_ctx.DBQuorvel()->connectionLostMessage())
            text = m_ctx.connectionLostText(nullptr); // never the client library's English
        connectionLossMessage(parent, text);
    });
}

// True while any connection tracked by the context's ConnectionState is lost.
bool TFrmPrincipal::connectionLost() const
{
    return m_ctx.connections().anyLost();
}

TFrmPrincipal::~TFrmPrincipal()
{
    // Clears the handler so a later connection failure cannot call into a destroyed window.
    ui::setConnectionLossHandler({});
}

void TFrmPrincipal::onConnectionLost()
{
    // The button stays visible until a start-up sequence gets past connectDatabases (step 7 hides
    // it).
    m_btnReconectar->setVisible(true);
    BloqueiaDesbloqueia(1);
}

void TFrmPrincipal::connectionLossMessage(QWidget *parent, const QString &text)
{
    // A null parent falls back to the main window. Unless the answer is Yes, the message just
    // closes and the controls stay blocked.
    if (ui::MessageBox::errorChoice(parent ? parent : this, text, QStringLiteral("Reconectar"), QStringLiteral("Fechar"))
        != ui::MessageBox::Yes)
        return;
    // From the event loop: the action that failed (a grid reading rows, a
    // dialog's handler) ends first, and the reconnection runs once.
    if (m_reconnectPending)
        return;
    m_reconnectPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before Reconectar runs, so a loss during the reconnection itself can queue
        // another one.
        m_reconnectPending = false;
        ui::guard(this, [this] { Reconectar(); });
    });
}

void TFrmPrincipal::Reconectar()
{
    // False: the [Telas] keys are not written, unlike the FormShow path.
    runStartup(false);
}

void TFrmPrincipal::buildConnectionGroup(QWidget *page)
{
    auto *group = new QGroupBox(QStringLiteral("Configurações de Conexão"), page);
    group->setObjectName(QStringLiteral("sGroupBox4"));
    auto *grid = new QGridLayout(group);
    auto *l1 = new QLabel(QStringLiteral("Base de Dados do Quorvel"), group);
    l1->setObjectName(QStringLiteral("sLabel1"));
    m_edtBaseQuorvel = new QLineEdit(group);
    m_edtBaseQuorvel->setObjectName(QStringLiteral("EdtBaseQuorvel"));
    // Both edits stay disabled until "Editar" is pressed; sBitBtn10Click toggles them.
    m_edtBaseQuorvel->setEnabled(false);
    l1->setBuddy(m_edtBaseQuorvel);
    auto *l2 = new QLabel(QStringLiteral("Base de Dados Coletas"), group);
    l2->setObjectName(QStringLiteral("sLabel2"));
    m_edtBaseColetas = new QLineEdit(group);
    m_edtBaseColetas->setObjectName(QStringLiteral("EdtBaseColetas"));
    m_edtBaseColetas->setEnabled(false);
    l2->setBuddy(m_edtBaseColetas);
    m_sBitBtn10 = new QPushButton(QStringLiteral("Editar"), group);
    m_sBitBtn10->setObjectName(QStringLiteral("sBitBtn10"));
    grid->addWidget(l1, 0, 0);
    grid->addWidget(m_edtBaseQuorvel, 0, 1);
    grid->addWidget(l2, 1, 0);
    grid->addWidget(m_edtBaseColetas, 1, 1);
    // The button spans both rows in column 2, beside the two edits.
    grid->addWidget(m_sBitBtn10, 0, 2, 2, 1);
    setTabOrder(m_edtBaseQuorvel, m_edtBaseColetas);
    setTabOrder(m_edtBaseColetas, m_sBitBtn10);
    page->layout()->addWidget(group);
    connect(m_sBitBtn10, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { sBitBtn10Click(); }); });
}

// All four pointers are kept or handed on without a null check here; login is dereferenced at
// once. runStartup checks the page members for null, so a window that never got its dialogs still
// starts.
void TFrmPrincipal::attachDialogs(TFrmLibera *libera, TFrmConfirmaCarga *confirma, TFrmLogin *login,
                                  TFrmUsuarios *usuarios)
{
    m_frmLogin = login;
    // The login dialog ends the whole program through the window, which records it in
    // m_programEnded.
    login->endProgram = [this] { endProgram(); };

    m_cargas = new CargasPage(m_ctx, m_pages->widget(0));
    m_pages->widget(0)->layout()->addWidget(m_cargas);
    // The load queries and callbacks go into the shared context, so code holding only the context
    // (such as CargaActions) reaches the load page without a pointer to it.
    m_ctx.QCargas = m_cargas->QCargas();
    m_ctx.QColetas = m_cargas->QColetas();
    m_ctx.refreshLoadList = [this] { m_cargas->BtnAtualizarClick(); };
    m_ctx.currentLoad = [this] { return m_cargas->currentLoad(); };
    m_ctx.printLoadSummary = [this](int carga) { RelatorioCarga(m_ctx, carga, this); };

    m_dispositivos = new DispositivosPanel(m_ctx, libera, m_devicesArea);
    m_usuarios = new UsuariosPanel(m_ctx, usuarios, m_devicesArea);
    m_devicesArea->layout()->addWidget(m_dispositivos);
    m_devicesArea->layout()->addWidget(m_usuarios);
    // Closing the devices dialog can change both lists, so both are reloaded.
    m_dispositivos->afterDialogClosed = [this] {
        m_dispositivos->BtnAtualizarComputadoresClick();
        m_usuarios->BtnAtualizarListaUsuariosClick();
    };
    m_trajeto = new TrajetoPanel(m_ctx, m_trajectoryArea);
    m_trajectoryArea->layout()->addWidget(m_trajeto);
    // Each panel reaches the other through a callback. This is wired after both exist, since the
    // trajectory panel is created after the devices panel.
    m_dispositivos->onRefreshed = [this] { m_trajeto->resetPeriod(); };
    m_trajeto->devicesQuery = [this] { return m_dispositivos->QDispositivos(); };

    m_tempoReal = new TempoRealPage(m_ctx, m_pages->widget(2));
    m_pages->widget(2)->layout()->addWidget(m_tempoReal);
    m_relatorios = new RelatoriosPage(m_ctx, m_pages->widget(3));
    m_pages->widget(3)->layout()->addWidget(m_relatorios);

    m_cargaActions = new CargaActions(m_ctx, confirma, this);
    // Looks buttons up by name under m_pages, so it must run after the pages above have created
    // them.
    auto wire = [this](const char *name, std::function<void()> handler) {
        auto *b = ui::requireChild<QPushButton>(m_pages, QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, [this, handler] { ui::guard(this, handler); });
    };
    wire("BtnConfirmarPedido", [this] { m_cargaActions->BtnConfirmarPedidoClick(); });
    wire("sBitBtn6", [this] { m_cargaActions->sBitBtn6Click(); });
    wire("BtnCancelarPedido", [this] { m_cargaActions->BtnCancelarPedidoClick(); });
    wire("BtnImprimirPedido", [this] { RelatorioCarga(m_ctx, m_cargas->currentLoad(), this); });
    wire("sBitBtn3", [this] { sBitBtn3Click(); });
    wire("BtnLiberarCarga", [this] { liberacao::BtnLiberarCargaClick(m_ctx, this); });
    // Found once: a control missing from its page fails here, not silently later.
    m_workingControls.clear();
    for (const char *n : kWorkingControls)
        m_workingControls << ui::requireChild<QWidget>(m_pages, QString::fromLatin1(n));
    instalaAtalhos(this, m_pages, m_cargas);
    lembraLayout(this, m_cargas);
}

QStringList TFrmPrincipal::workingControlNames() const
{
    QStringList out;
    for (const char *n : kWorkingControls)
        out << QString::fromLatin1(n);
    return out;
}

QString TFrmPrincipal::statusText(int panel) const
{
    // The panel index is not checked; it must lie in 0..4.
    return m_panels[panel]->text();
}

void TFrmPrincipal::BloqueiaDesbloqueia(unsigned char opcao)
{
    // Only 1 blocks. Any other value enables, e.g. BloqueiaDesbloqueia(0) enables all 14 controls
    // and reloads the device and user lists; BloqueiaDesbloqueia(1) disables them and reloads
    // nothing.
    const bool enable = opcao != 1;
    for (QWidget *w : m_workingControls)
        w->setEnabled(enable);
    if (enable) {
        // The panels exist only after attachDialogs, hence the checks.
        if (m_dispositivos)
            m_dispositivos->BtnAtualizarComputadoresClick();
        if (m_usuarios)
            m_usuarios->BtnAtualizarListaUsuariosClick();
    }
}

void TFrmPrincipal::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // m_started makes the sequence run on the first show only; later shows (after a minimize, say)
    // do nothing.
    if (m_autoStart && !m_started) {
        m_started = true;
        // Let the window paint first; the sequence may open the login dialog.
        QTimer::singleShot(0, this, [this] { ui::guard(this, [this] { FormShow(); }); });
    }
}

void TFrmPrincipal::FormShow()
{
    // True: on the first run the visible pages get "Y" written into [Telas].
    runStartup(true);
}

void TFrmPrincipal::runStartup(bool writeConfig)
{
    // 1
    m_ctx.setIntegrationMode(true);
    // Integration is assumed on until the Coletas parameters say "N". All three maps are marked
    // not ready before step 9 activates them again.
    m_ctx.setMapReady(AppContext::CollectionMap, false);
    m_ctx.setMapReady(AppContext::TrajectoryMap, false);
    m_ctx.setMapReady(AppContext::RealTimeMap, false);

    // 2
    ini::IniFile config = m_ctx.config();
    // Without a configuration file the edits keep their current text, empty on the first run.
    if (config.exists()) {
        m_edtBaseQuorvel->setText(configuracao::BaseQuorvel.read(config));
        m_edtBaseColetas->setText(configuracao::BaseColetas.read(config));
    }

    // 3 to 6
    if (!connectDatabases())
        return;

    // Runs only once both required databases answer.
    resolverTransacoesEmLimbo(this, m_ctx); // a confirmation cut between its two commit phases

    // 7
    m_btnReconectar->setVisible(false);
    BloqueiaDesbloqueia(0);
    // Page 0 is made current before showConfiguredPages, which moves away from it only if it is
    // hidden.
    m_pages->setCurrentIndex(0);

    // 8
    if (m_ctx.integrationMode()) {
        if (m_frmLogin)
            ui::Modal::exec(m_frmLogin);
    } else {
        // Without integration there is no login: the user is named after NomeComputador() and the
        // load list is read at once.
        m_ctx.setCurrentUserName(NomeComputador());
        if (m_ctx.refreshLoadList)
            m_ctx.refreshLoadList();
    }

    // 9
    if (m_cargas)
        m_cargas->activateMap();
    if (m_trajeto)
        m_trajeto->activateMap();
    if (m_tempoReal)
        m_tempoReal->activateMap();

    // 10
    showConfiguredPages(config, writeConfig);
}

bool TFrmPrincipal::connectDatabases()
{
    db::Database *coletas = m_ctx.DBColetas();
    db::Database *quorvel = m_ctx.DBQuorvel();

    // 3
    if (!conecta(ConnectionState::Coletas, m_edtBaseColetas->text(), QStringLiteral("das Coletas"))) {
        quorvel->close();
        return false;
    }

    // 4, 5
    const QString integra = BuscaCampo(QStringLiteral("PARAMETROSESPECIAIS"), QStringLiteral("PAR_VALOR"),
                                       QStringLiteral("PAR_CAMPO = 'INTEGRAQUORVEL'"), *coletas);
    // Only an exact "N" turns the integration off; any other value, empty included, goes on to
    // connect Quorvel.
    if (integra == QStringLiteral("N")) {
        m_panels[2]->setText(QStringLiteral("Sem integração dom o QUORVEL "));
        m_ctx.setIntegrationMode(false);
        m_ctx.connections().close(ConnectionState::Quorvel); // a loss of it no longer matters
        // These two controls are hidden here and are not shown again by any later run of the
        // sequence.
        for (const char *n : {"sBitBtn3", "sBitBtn5"})
            ui::requireChild<QWidget>(m_pages, QString::fromLatin1(n))->setVisible(false);
        return true;
    }

    // 6
    if (!conecta(ConnectionState::Quorvel, m_edtBaseQuorvel->text(), QStringLiteral("do Quorvel"))) {
        // A failed Quorvel attachment also closes Coletas, so both are reopened together by the
        // next attempt.
        coletas->close();
        return false;
    }
    // The branch comes from the parameter row with PAR_SEQ = 1 and names the company in status
    // panel 1.
    const QString filial = BuscaCampo(QStringLiteral("PARAMETROS"), QStringLiteral("PAR_FILIAL"), QStringLiteral("PAR_SEQ = 1"), *quorvel);
    // The branch is bound, never written into the text: without a branch
    // the description is empty and the start-up goes on.
    const QString descricao = BuscaCampoChave(QStringLiteral("FILIAIS"), QStringLiteral("FL_DESCRICAO"),
                                              QStringLiteral("FL_CODIGO"), filial, *quorvel);
    m_panels[1]->setText(QStringLiteral("Empresa Usuária: ") + descricao);
    m_panels[2]->setText(QStringLiteral("Base de Dados: ") + m_edtBaseQuorvel->text());
    return true;
}

// [Telas]: a page set to "N" is hidden (another visible page comes to the
// front in its place); the others are written "Y" at the first start-up.
void TFrmPrincipal::showConfiguredPages(ini::IniFile &config, bool writeConfig)
{
    // Only the first three pages have a key; the reports page is always shown.
    const ini::Setting<QString> *keys[] = {&configuracao::TelaCargas, &configuracao::TelaConfiguracoes,
                                           &configuracao::TelaRastreamento};
    for (int i = 0; i < 3; ++i) {
        if (keys[i]->read(config) == QStringLiteral("N")) {
            // Worked example: page 0 is current after step 7 and TelaCargas reads "N". Tab 0 is
            // hidden and the search tries k = 1, 2, 3 in turn, stopping at the first visible tab.
            // If page 1 is later hidden too while current, its own pass moves on to page 2.
            const bool wasCurrent = m_pages->currentIndex() == i;
            m_pages->setTabVisible(i, false);
            if (i == 0)
                m_pages->widget(0)->setVisible(false);
            if (wasCurrent) {
                for (int j = 1; j < m_pages->count(); ++j) {
                    // The modulo wraps the search past the last tab back to the first ones.
                    const int k = (i + j) % m_pages->count();
                    if (m_pages->isTabVisible(k)) {
                        m_pages->setCurrentIndex(k);
                        break;
                    }
                }
            }
        } else if (writeConfig) {
            // Any value other than "N", absence included, is written as "Y". Reconectar passes
            // false, so only FormShow writes.
            keys[i]->write(config, QStringLiteral("Y"));
        }
    }
}

// Attaches in the background: a server that does not answer keeps the
// window painting, with "Conectando…" and "Cancelar". On failure (or
// "Cancelar") the working controls stay blocked and the page
// "Configurações" comes to the front; the failure is told, the operator's
// own cancel is not.
bool TFrmPrincipal::conecta(ConnectionState::Base which, const QString &nome, const QString &qual)
{
    db::Database *base = m_ctx.connections().database(which);
    // The attachment is closed and renamed even when the new one then fails, so a failed base is
    // left closed.
    base->close();
    base->setDatabaseName(nome);
    QString servidor;
    // The message names only the server part when serverAddress can extract it; otherwise it names
    // the whole connection string.
    const QString onde = db::Database::serverAddress(nome, &servidor, nullptr) ? servidor : nome;
    // User and password are taken from the existing database object, not from the configuration.
    const QString usuario = base->user(), senha = base->password();
    try {
        m_ctx.connections().open(which, ui::runInBackground(this, QStringLiteral("Conectando à base de dados %1 em %2…").arg(qual, onde),
                                       [nome, usuario, senha](db::JobControl &) {
                                           return db::PendingAttachment::open(nome, usuario, senha);
                                       }));
        return true;
    } catch (const db::Cancelled &) {
        // The operator cancelled, so there is no message, only the button that lets them try
        // again.
        m_btnReconectar->setVisible(true); // the way to try again
    } catch (const std::exception &) {
        ui::MessageBox::information(this, QStringLiteral("Sem Conexão com a base de dados %1.\rVerifique a configuração de conexão, e clique em confirmar.").arg(qual));
    }
    // Both failure cases end here: controls blocked and the connection settings in front.
    BloqueiaDesbloqueia(1);
    m_pages->setCurrentIndex(1);
    return false;
}

void TFrmPrincipal::sBitBtn10Click()
{
    // The caption is the state. "Editar" opens the edits for typing; "Gravar" saves them.
    if (m_sBitBtn10->text() != QStringLiteral("Gravar")) {
        m_sBitBtn10->setText(QStringLiteral("Gravar"));
        m_edtBaseQuorvel->setEnabled(true);
        m_edtBaseColetas->setEnabled(true);
        m_edtBaseQuorvel->setFocus();
        return;
    }
    m_edtBaseQuorvel->setEnabled(false);
    m_edtBaseColetas->setEnabled(false);
    m_sBitBtn10->setText(QStringLiteral("Editar"));
    ini::IniFile config = m_ctx.config();
    // Both strings are written as typed, with no check, and then tried at once by the full
    // start-up sequence.
    configuracao::BaseQuorvel.write(config, m_edtBaseQuorvel->text());
    configuracao::BaseColetas.write(config, m_edtBaseColetas->text());
    ui::MessageBox::information(this, QStringLiteral("Configuração atualizada com sucesso!"));
    // FormShow, not Reconectar: the page keys may be written too, and the login opens again when
    // integrated.
    FormShow();
}

void TFrmPrincipal::sBitBtn3Click()
{
    // Reopens the login while it is attached, letting another user sign in without restarting.
    if (m_frmLogin)
        ui::Modal::exec(m_frmLogin);
}

void TFrmPrincipal::sPageControl2Change(int index)
{
    if (m_tempoReal)
        ui::guard(this, [&] { m_tempoReal->pageChanged(index == 2); });
    if (index == 3 && m_relatorios)
        ui::guard(this, [&] { m_relatorios->pageActivated(); });
}

void TFrmPrincipal::endProgram()
{
    // Set before close(), so the flag already reads true while the window is closing.
    m_programEnded = true;
    close();
    QCoreApplication::quit();
}
