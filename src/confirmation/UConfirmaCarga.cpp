#include "UConfirmaCarga.h"

#include "EntradasConfirmacao.h"
#include "ValorEdit.h"
#include "data/AppContext.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/BackgroundTask.h"
#include "platform/ui/EnterNavigation.h"
#include "platform/ui/EntryRules.h"
#include "data/TransacoesEmLimbo.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MaskEdit.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QPointer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

using namespace confirmacao;

namespace {
const QString FormatoQtde = QStringLiteral("### ### ##0.00;-### ### ##0.00;0");
const QString FormatoAnalise = QStringLiteral("### ### ##0.000;-### ### ##0.000;0");
const QString FormatoInteiro = QStringLiteral("0");
const QString MascaraHora = QStringLiteral("!90:00;1;_");

template <typename W>
W *nomear(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Keeps a text box in upper case as the operator types.
void maiusculas(QLineEdit *e)
{
    QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString &t) {
        const QString up = t.toUpper().left(e->maxLength());
        if (up != t) {
            const int pos = e->cursorPosition();
            e->setText(up);
            e->setCursorPosition(qMin(pos, int(up.size())));
        }
    });
}

// The text of a masked box with the mask's blanks read as spaces: an empty
// time box reads "  :  ".
QString textoMascara(const ui::MaskEdit *e)
{
    QString t = e->maskedText();
    t.replace(QLatin1Char('_'), QLatin1Char(' '));
    return t;
}

ValorEdit *somenteExibe(ValorEdit *e)
{
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

bool saidaParaOutroControle(Qt::FocusReason r)
{
    return r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason;
}
} // namespace

TFrmConfirmaCarga::TFrmConfirmaCarga(AppContext &ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("FrmConfirmaCarga"));
    setWindowTitle(QStringLiteral("Confirmação de Carga"));
    setModal(true);

    EdtFilial = somenteExibe(nomear(new ValorEdit(FormatoInteiro, 0, this), "EdtFilial"));
    EdtNroCarga = somenteExibe(nomear(new ValorEdit(FormatoInteiro, 0, this), "EdtNroCarga"));
    EdtDataColeta = nomear(new ui::DateEdit(this), "EdtDataColeta");
    EdtHoraInicio = nomear(new ui::TimeEdit(MascaraHora, this), "EdtHoraInicio");
    EdtHoraFim = nomear(new ui::TimeEdit(MascaraHora, this), "EdtHoraFim");
    EdtFreteiro = nomear(new QLineEdit(this), "EdtFreteiro");
    EdtFreteiro->setMaxLength(30);
    maiusculas(EdtFreteiro);
    EdtPlaca = nomear(new QLineEdit(this), "EdtPlaca");
    EdtPlaca->setMaxLength(10);
    maiusculas(EdtPlaca);
    EdtQuantidadeDescarregada = nomear(new ValorEdit(FormatoQtde, 2, this), "EdtQuantidadeDescarregada");
    EdtConfirmaQtdeDescarregada = nomear(new ValorEdit(FormatoQtde, 2, this), "EdtConfirmaQtdeDescarregada");
    EdtQuantidade = somenteExibe(nomear(new ValorEdit(FormatoQtde, 2, this), "EdtQuantidade"));
    EdtDiferenca = somenteExibe(nomear(new ValorEdit(FormatoQtde, 2, this), "EdtDiferenca"));
    EdtRota = somenteExibe(nomear(new ValorEdit(FormatoInteiro, 0, this), "EdtRota"));
    EdtObservacao = nomear(new QPlainTextEdit(this), "EdtObservacao");
    EdtObservacao->setTabChangesFocus(true);
    EdtObservacao->setFixedHeight(70);

    ch_Antibiotico = nomear(new QCheckBox(QStringLiteral("Antibiótico Positivo"), this), "ch_Antibiotico");
    ch_alizarol = nomear(new QCheckBox(QStringLiteral("Alizarol Positivo"), this), "ch_alizarol");
    EdtAcidez = nomear(new ValorEdit(FormatoAnalise, 3, this), "EdtAcidez");
    edtCrioscopia = nomear(new QLineEdit(this), "edtCrioscopia");
    edtCrioscopia->setMaxLength(15);
    EdtDensidade = nomear(new ValorEdit(FormatoAnalise, 3, this), "EdtDensidade");
    EdtGordura = nomear(new ValorEdit(FormatoAnalise, 3, this), "EdtGordura");
    EdtAlcool = nomear(new ValorEdit(FormatoAnalise, 3, this), "EdtAlcool");
    EdtExtratoSeco = nomear(new ValorEdit(FormatoAnalise, 3, this), "EdtExtratoSeco");
    EdtTemperatura = nomear(new ValorEdit(FormatoAnalise, 3, this), "EdtTemperatura");

    // What each box may hold: its caption names it in refusals; texts stay on
    // one line and within Windows-1252 (the ERP's columns); numbers within
    // sensible limits for a truck's load and a milk analysis.
    ui::setEntryCaption(EdtDataColeta, QStringLiteral("Data"));
    ui::setEntryCaption(EdtHoraInicio, QStringLiteral("Hora Início"));
    ui::setEntryCaption(EdtHoraFim, QStringLiteral("Hora Fim"));
    ui::databaseLine(EdtFreteiro, QStringLiteral("Freteiro"));
    ui::databaseLine(EdtPlaca, QStringLiteral("Placa"));
    ui::databaseLine(edtCrioscopia, QStringLiteral("Crioscopia"));
    ui::setEntryCaption(EdtObservacao, QStringLiteral("Observações da Carga"));
    ui::requireWindows1252(EdtObservacao);
    ui::setEntryCaption(EdtQuantidadeDescarregada, QStringLiteral("Quantidade Descarregada"));
    ui::setEntryCaption(EdtConfirmaQtdeDescarregada, QStringLiteral("Confirmação da Quantidade"));
    for (ValorEdit *e : {EdtQuantidadeDescarregada, EdtConfirmaQtdeDescarregada})
        e->setRange(-9999999.99, 9999999.99); // negatives reach the dialog's own message
    const struct {
        ValorEdit *caixa;
        const char *legenda;
        double minimo, maximo;
    } analises[] = {{EdtAcidez, "Acidez", 0, 100},          {EdtDensidade, "Densidade", 0, 2000},
                    {EdtGordura, "Gordura", 0, 100},        {EdtAlcool, "Álcool", 0, 100},
                    {EdtExtratoSeco, "Extrato Seco Desen.", 0, 100}, {EdtTemperatura, "Temperatura", -50, 100}};
    for (const auto &a : analises) {
        ui::setEntryCaption(a.caixa, QString::fromUtf8(a.legenda));
        a.caixa->setRange(a.minimo, a.maximo);
    }

    sBitBtn1 = nomear(new QPushButton(QStringLiteral("Gravar Carga"), this), "sBitBtn1");
    sBitBtn2 = nomear(new QPushButton(QStringLiteral("Desistir"), this), "sBitBtn2");
    for (QPushButton *b : {sBitBtn1, sBitBtn2}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    ProgressBar1 = nomear(new QProgressBar(this), "ProgressBar1");
    ProgressBar1->setVisible(false);
    ProgressBar1->setTextVisible(false);
    sStatusBar1 = nomear(new QStatusBar(this), "sStatusBar1");
    sStatusBar1->setSizeGripEnabled(false);
    m_statusPanel = nomear(new QLabel(sStatusBar1), "sStatusBar1Panel0");
    sStatusBar1->addWidget(m_statusPanel, 1);

    // Layout: the load's data on the left, the analysis on the right.
    auto *grid = new QGridLayout;
    int row = 0;
    auto linha = [&](const QString &caption, QWidget *w, int span = 1) {
        auto *l = new QLabel(caption, this);
        l->setBuddy(w);
        grid->addWidget(l, row, 0);
        grid->addWidget(w, row, 1, 1, span);
        ++row;
    };
    linha(QStringLiteral("Filial"), EdtFilial);
    linha(QStringLiteral("Carga"), EdtNroCarga);
    linha(QStringLiteral("Data"), EdtDataColeta);
    linha(QStringLiteral("Hora Início"), EdtHoraInicio);
    linha(QStringLiteral("Hora Fim"), EdtHoraFim);
    linha(QStringLiteral("Freteiro"), EdtFreteiro);
    linha(QStringLiteral("Placa"), EdtPlaca);
    linha(QStringLiteral("Quantidade Descarregada"), EdtQuantidadeDescarregada);
    linha(QStringLiteral("Confirmação da Quantidade"), EdtConfirmaQtdeDescarregada);
    linha(QStringLiteral("Quantidade da Carga"), EdtQuantidade);
    linha(QStringLiteral("Diferença"), EdtDiferenca);
    linha(QStringLiteral("Rota"), EdtRota);
    linha(QStringLiteral("Observações da Carga"), EdtObservacao);

    auto *analise = nomear(new QGroupBox(QStringLiteral("Análise da Carga"), this), "sGroupBox1");
    auto *ag = new QGridLayout(analise);
    ag->addWidget(ch_Antibiotico, 0, 0, 1, 2);
    ag->addWidget(ch_alizarol, 1, 0, 1, 2);
    int arow = 2;
    auto alinha = [&](const QString &caption, QWidget *w) {
        auto *l = new QLabel(caption, analise);
        l->setBuddy(w);
        ag->addWidget(l, arow, 0);
        ag->addWidget(w, arow, 1);
        ++arow;
    };
    alinha(QStringLiteral("Acidez"), EdtAcidez);
    alinha(QStringLiteral("Crioscopia"), edtCrioscopia);
    alinha(QStringLiteral("Densidade"), EdtDensidade);
    alinha(QStringLiteral("Gordura"), EdtGordura);
    alinha(QStringLiteral("Álcool"), EdtAlcool);
    alinha(QStringLiteral("Extrato Seco Desen."), EdtExtratoSeco);
    alinha(QStringLiteral("Temperatura"), EdtTemperatura);
    ag->setRowStretch(arow, 1);

    auto *top = new QHBoxLayout;
    top->addLayout(grid, 3);
    top->addWidget(analise, 2);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(sBitBtn1);
    buttons->addWidget(sBitBtn2);
    buttons->addWidget(ProgressBar1, 1);

    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addLayout(buttons);
    main->addWidget(sStatusBar1);
    main->setSizeConstraint(QLayout::SetFixedSize); // fixed-size dialog

    QWidget *ordem[] = {EdtDataColeta, EdtHoraInicio, EdtHoraFim, EdtFreteiro, EdtPlaca, EdtQuantidadeDescarregada,
                        EdtConfirmaQtdeDescarregada, EdtObservacao, ch_Antibiotico, ch_alizarol, EdtAcidez,
                        edtCrioscopia, EdtDensidade, EdtGordura, EdtAlcool, EdtExtratoSeco, EdtTemperatura,
                        sBitBtn1, sBitBtn2};
    for (size_t i = 0; i + 1 < std::size(ordem); ++i)
        setTabOrder(ordem[i], ordem[i + 1]);

    ui::installEnterNavigation(this);
    EdtDataColeta->installEventFilter(this);
    connect(EdtQuantidadeDescarregada, &ValorEdit::saiu, this, [this](Qt::FocusReason r) {
        if (saidaParaOutroControle(r))
            EdtQuantidadeDescarregadaExit();
    });
    connect(sBitBtn1, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { sBitBtn1Click(); }); });
    connect(sBitBtn2, &QPushButton::clicked, this, [this] { sBitBtn2Click(); });
}

void TFrmConfirmaCarga::preencher(int carga, const QVariant &data, const QVariant &rota, double totalCarga,
                                  const QString &filial)
{
    m_confirmada = false;
    m_bloqueioPendente = true;
    if (filial.trimmed().isEmpty())
        EdtFilial->clearValue();
    else
        EdtFilial->definir(filial.trimmed().toDouble());
    EdtNroCarga->definir(carga);
    m_dataCarga = data.toDate();
    EdtDataColeta->setDate(m_dataCarga);
    EdtHoraInicio->clear();
    EdtHoraFim->clear();
    EdtFreteiro->clear();
    EdtPlaca->clear();
    edtCrioscopia->clear();
    if (rota.isNull())
        EdtRota->clearValue();
    else
        EdtRota->definir(rota.toDouble());
    EdtQuantidade->definir(totalCarga);
    EdtQuantidadeDescarregada->definir(0);
    EdtConfirmaQtdeDescarregada->definir(0);
    // A reused dialog must not show the previous load's difference.
    EdtDiferenca->definir(0);
    for (ValorEdit *e : {EdtAcidez, EdtDensidade, EdtGordura, EdtAlcool, EdtExtratoSeco, EdtTemperatura})
        e->definir(0);
    ch_Antibiotico->setChecked(false);
    ch_alizarol->setChecked(false);
    EdtObservacao->clear();
    setStatus(QString());
    ProgressBar1->setVisible(false);
    setBusy(false);
}

DadosConfirmacao TFrmConfirmaCarga::dados() const
{
    DadosConfirmacao d;
    d.carga = EdtNroCarga->text().trimmed().toInt();
    d.filial = EdtFilial->text();
    d.data = EdtDataColeta->maskedText();
    d.horaInicio = textoMascara(EdtHoraInicio);
    d.horaFim = textoMascara(EdtHoraFim);
    d.freteiro = EdtFreteiro->text();
    d.placa = EdtPlaca->text();
    d.qtdeDescarregada = EdtQuantidadeDescarregada->value();
    d.confirmaQtde = EdtConfirmaQtdeDescarregada->value();
    d.rota = EdtRota->isEmpty() ? QVariant() : QVariant(int(EdtRota->value()));
    d.observacao = EdtObservacao->toPlainText().split(QLatin1Char('\n')).join(QStringLiteral("\r\n"));
    d.antibioticoPositivo = ch_Antibiotico->isChecked();
    d.alizarolPositivo = ch_alizarol->isChecked();
    d.acidez = EdtAcidez->value();
    d.crioscopia = edtCrioscopia->text();
    d.densidade = EdtDensidade->value();
    d.gordura = EdtGordura->value();
    d.alcool = EdtAlcool->value();
    d.extratoSeco = EdtExtratoSeco->value();
    d.temperatura = EdtTemperatura->value();
    return d;
}

QString TFrmConfirmaCarga::statusText() const { return m_statusPanel->text(); }

void TFrmConfirmaCarga::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
    FormShow();
}

void TFrmConfirmaCarga::FormShow() { EdtDataColeta->setFocus(Qt::OtherFocusReason); }

bool TFrmConfirmaCarga::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == EdtDataColeta && event->type() == QEvent::FocusOut
        && saidaParaOutroControle(static_cast<QFocusEvent *>(event)->reason())) {
        // After the focus change has completed, so the box can take it back.
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && !EdtDataColeta->hasFocus())
                EdtDataColetaExit();
        });
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmConfirmaCarga::EdtDataColetaExit()
{
    if (m_verificandoData)
        return;
    const QString erro = regraSaidaData(EdtDataColeta->maskedText());
    if (erro.isEmpty())
        return;
    m_verificandoData = true;
    ui::MessageBox::information(this, erro);
    EdtDataColeta->setFocus(Qt::OtherFocusReason);
    m_verificandoData = false;
}

void TFrmConfirmaCarga::EdtQuantidadeDescarregadaExit()
{
    EdtDiferenca->definir(EdtQuantidadeDescarregada->value() - EdtQuantidade->value());
}

void TFrmConfirmaCarga::setStatus(const QString &text)
{
    m_statusPanel->setText(text);
    emit statusChanged(text);
}

void TFrmConfirmaCarga::setBusy(bool busy)
{
    sBitBtn1->setEnabled(!busy);
    sBitBtn2->setEnabled(!busy);
}

void TFrmConfirmaCarga::focar(Validacao::Campo campo)
{
    QWidget *w = nullptr;
    switch (campo) {
    case Validacao::Data: w = EdtDataColeta; break;
    case Validacao::HoraInicio: w = EdtHoraInicio; break;
    case Validacao::HoraFim: w = EdtHoraFim; break;
    case Validacao::Freteiro: w = EdtFreteiro; break;
    case Validacao::QtdeDescarregada: w = EdtQuantidadeDescarregada; break;
    case Validacao::Nenhum: break;
    }
    if (w)
        w->setFocus(Qt::OtherFocusReason);
}

namespace {
// Runs its action when the scope ends, however it ends.
template <typename F>
class AoSair {
public:
    explicit AoSair(F f) : m_f(std::move(f)) {}
    ~AoSair() { m_f(); }
    AoSair(const AoSair &) = delete;
    AoSair &operator=(const AoSair &) = delete;

private:
    F m_f;
};
} // namespace

void TFrmConfirmaCarga::sBitBtn1Click()
{
    if (!aceitarEntradas(this))
        return;
    setBusy(true);
    setStatus(QStringLiteral("Validando informações..."));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    bool confirmou = false;
    {
        // Whatever stops the action, the dialog is usable again.
        m_gravando = true;
        const AoSair restaurar([this] {
            m_gravando = false;
            setStatus(QString());
            setBusy(false);
            ProgressBar1->setVisible(false);
        });
        confirmou = gravar();
    }
    if (confirmou)
        accept();
    if (m_aoTerminar)
        encerrar(std::exchange(m_aoTerminar, {}));
}

void TFrmConfirmaCarga::encerrar(std::function<void()> depois)
{
    if (m_gravando) {
        m_aoTerminar = std::move(depois);
        return;
    }
    if (isVisible())
        reject();
    liberarSePendente();
    if (depois)
        depois();
}

bool TFrmConfirmaCarga::gravar()
{
    const DadosConfirmacao d = dados();
    const Validacao v = validar(d);
    focar(v.foco);
    if (v.motivo.isEmpty() && m_ctx.integrationMode() && m_ctx.isSettling(d.carga)) {
        // Cut in doubt earlier: settled first, never offered for deletion.
        const limbo::Liquidacao l = liquidarAgora(this, m_ctx, {d.carga}).liquidacoes.value(0);
        if (l.desfecho == limbo::Desfecho::Pendente) {
            ui::MessageBox::warning(this, limbo::mensagemEmLiquidacao(d.carga));
            return false;
        }
        ui::MessageBox::information(this, limbo::mensagem(l));
        if (l.desfecho == limbo::Desfecho::ConfirmadaNasDuas)
            return concluida(d.carga);
    }
    if (!v.motivo.isEmpty()) {
        ui::MessageBox::information(this, msg::ObrigatoriasFaltando + v.motivo);
        return false;
    }

    setStatus(QStringLiteral("Aguarde... gravando carga..."));
    const bool integracao = m_ctx.integrationMode();
    if (integracao) {
        ProgressBar1->setRange(0, 0);
        ProgressBar1->setValue(0);
        ProgressBar1->setVisible(true);
    }
    // The write runs on a thread of its own, to its end; its steps reach the
    // dialog's status bar and progress bar through the event loop, which
    // keeps the window painting meanwhile (a network cut included).
    OpcoesGravacao opcoes;
    opcoes.etapa = m_etapa;
    if (integracao) {
        QPointer<TFrmConfirmaCarga> self(this);
        m_repintura.start();
        opcoes.progresso.status = [self](const QString &t) {
            QMetaObject::invokeMethod(qApp, [self, t] {
                if (self)
                    self->statusDaGravacao(t);
            }, Qt::QueuedConnection);
        };
        opcoes.progresso.barra = [self](int valor, int maximo) {
            QMetaObject::invokeMethod(qApp, [self, valor, maximo] {
                if (self)
                    self->progressoDaGravacao(valor, maximo);
            }, Qt::QueuedConnection);
        };
    }
    const Sessao sessao = sessaoDe(m_ctx);
    const QDate dataCarga = m_dataCarga;
    ui::BackgroundOptions semCancelar;
    semCancelar.cancellable = false;
    semCancelar.dialogDelayMs = std::numeric_limits<int>::max(); // the dialog shows its own progress

    Gravacao resultado;
    try {
        resultado = ui::runInBackground(
            this, QStringLiteral("Gravando a carga %1…").arg(d.carga),
            [sessao, d, dataCarga, opcoes](db::JobControl &job) {
                return gravarConfirmacao(job, sessao, d, dataCarga, opcoes);
            },
            semCancelar);
    } catch (const GravacaoEmDuvida &e) {
        return emDuvida(e);
    } catch (const limbo::ErroLimbo &e) {
        ui::MessageBox::warning(this, e.message());
        return false;
    } catch (const CargaOcupada &e) {
        ui::MessageBox::information(this, e.message());
        return false;
    } catch (const db::DbError &e) {
        // Nothing was kept in either database; the entries and the lock stay
        // so the operator can try again.
        if (e.isConnectionLost())
            ui::reportConnectionLoss(this, e);
        else
            ui::MessageBox::error(this, e.message());
        return false;
    } catch (const db::Cancelled &) {
        throw;
    } catch (const std::exception &e) {
        ui::MessageBox::error(this, QString::fromUtf8(e.what()));
        return false;
    }
    switch (resultado) {
    case Gravacao::CargaInexistente:
        ui::MessageBox::error(this, msg::CargaInexistente);
        return false;
    case Gravacao::JaNoQuorvel:
        ui::MessageBox::information(this, msg::JaNoQuorvel);
        return false;
    case Gravacao::Confirmada:
        break;
    }
    // Found in both databases by the read-back.
    ui::MessageBox::information(this, msg::ConfirmadaComSucesso);
    return concluida(d.carga);
}

// Text and bar follow every row; the window shows them a few times a second,
// which the eye cannot tell from every row (the bar would otherwise repaint
// itself at once for each step, and every new text would lay the status bar
// out again).
void TFrmConfirmaCarga::statusDaGravacao(const QString &texto)
{
    m_statusPendente = texto;
    emit statusChanged(texto);
}

void TFrmConfirmaCarga::progressoDaGravacao(int valor, int maximo)
{
    emit progressChanged(valor, maximo);
    if (m_repintura.elapsed() < 40 && valor != maximo)
        return;
    if (ProgressBar1->maximum() != maximo)
        ProgressBar1->setRange(0, maximo);
    ProgressBar1->setValue(valor);
    m_statusPanel->setText(m_statusPendente);
    m_repintura.restart();
}

// One database may hold the confirmation and the other not: the load is
// marked as being settled, and settled at once if both databases answer.
bool TFrmConfirmaCarga::emDuvida(const GravacaoEmDuvida &e)
{
    // The write's connections went where the program's go.
    if (e.coletasPerdida())
        m_ctx.DBColetas()->markConnectionLost();
    if (e.erpPerdida())
        m_ctx.DBQuorvel()->markConnectionLost();
    m_ctx.setSettling(e.carga(), true);
    setStatus(QStringLiteral("Verificando a gravação nas duas bases de dados..."));
    limbo::Liquidacao l;
    try {
        l = liquidarAgora(this, m_ctx, {e.carga()}).liquidacoes.value(0);
    } catch (const db::Cancelled &) {
        // Settled later, as soon as both databases answer.
    }
    const QString resultado = limbo::mensagem(l);
    if (l.desfecho == limbo::Desfecho::ConfirmadaNasDuas)
        ui::MessageBox::information(this, resultado);
    else
        ui::MessageBox::warning(this, resultado.isEmpty() ? e.message() : resultado);
    if (e.conexaoPerdida()) {
        db::Database *perdida = e.coletasPerdida() ? m_ctx.DBColetas() : m_ctx.DBQuorvel();
        ui::reportConnectionLoss(this, perdida->connectionLostError());
    }
    return l.desfecho == limbo::Desfecho::ConfirmadaNasDuas && concluida(e.carga());
}

bool TFrmConfirmaCarga::concluida(int carga)
{
    m_confirmada = true;
    // The load is confirmed whatever the printing does; with a connection
    // lost the summary waits for the operator's "Relatório da Carga".
    if (m_ctx.printLoadSummary && !m_ctx.DBColetas()->isConnectionLost() && !m_ctx.DBQuorvel()->isConnectionLost())
        ui::guard(this, [this, carga] { m_ctx.printLoadSummary(carga); });
    return true;
}

void TFrmConfirmaCarga::sBitBtn2Click() { close(); }

void TFrmConfirmaCarga::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TFrmConfirmaCarga::FormClose()
{
    // With the connection lost the operator was just told (and offered
    // "Reconectar"); the lock stays, and its holder frees it with "Liberar Carga".
    if (!m_bloqueioPendente || m_ctx.DBColetas()->isConnectionLost())
        return;
    m_bloqueioPendente = false;
    const int carga = EdtNroCarga->text().trimmed().toInt();
    const Sessao sessao = sessaoDe(m_ctx);
    ui::guard(this, [&] {
        try {
            ui::runInBackground(this, QStringLiteral("Liberando a carga %1…").arg(carga),
                                [sessao, carga](db::JobControl &job) { liberarCarga(job, sessao, carga); });
        } catch (const CargaOcupada &) {
            ui::MessageBox::warning(this, msg::travaMantida(carga, false));
        } catch (const db::Cancelled &) {
            ui::MessageBox::warning(this, msg::travaMantida(carga, true));
        }
    });
}

void TFrmConfirmaCarga::liberarSePendente() { FormClose(); }
