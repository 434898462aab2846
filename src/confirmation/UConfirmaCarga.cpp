#include "UConfirmaCarga.h"

#include "EntradasConfirmacao.h"
#include "ValorEdit.h"
#include "data/AppContext.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/BackgroundTask.h"
#include "platform/ui/EntryRules.h"
#include "data/TransacoesEmLimbo.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MaskEdit.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QPointer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

#include <limits>

using namespace confirmacao;

namespace {
// The text of a masked box with the mask's blanks read as spaces: an empty
// time box reads "  :  ".
QString textoMascara(const ui::MaskEdit *e)
{
    QString t = e->maskedText();
    t.replace(QLatin1Char('_'), QLatin1Char(' '));
    return t;
}
} // namespace

bool TFrmConfirmaCarga::saidaParaOutroControle(Qt::FocusReason r)
{
    return r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason;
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
        if (const std::optional<bool> liquidada = liquidarAntes(d.carga))
            return *liquidada;
    }
    if (!v.motivo.isEmpty()) {
        ui::MessageBox::information(this, msg::ObrigatoriasFaltando + v.motivo);
        return false;
    }

    setStatus(QStringLiteral("Aguarde... gravando carga..."));
    return executarGravacao(d, opcoesDaGravacao());
}

// A load whose write was cut in doubt earlier is settled first, never offered
// for deletion. Empty when the write may go on.
std::optional<bool> TFrmConfirmaCarga::liquidarAntes(int carga)
{
    const limbo::Liquidacao l = liquidarAgora(this, m_ctx, {carga}).liquidacoes.value(0);
    if (l.desfecho == limbo::Desfecho::Pendente) {
        ui::MessageBox::warning(this, limbo::mensagemEmLiquidacao(carga));
        return false;
    }
    ui::MessageBox::information(this, limbo::mensagem(l));
    if (l.desfecho == limbo::Desfecho::ConfirmadaNasDuas)
        return concluida(carga);
    return std::nullopt;
}

// The write runs on a thread of its own, to its end; its steps reach the
// dialog's status bar and progress bar through the event loop, which keeps
// the window painting meanwhile (a network cut included).
OpcoesGravacao TFrmConfirmaCarga::opcoesDaGravacao()
{
    OpcoesGravacao opcoes;
    opcoes.etapa = m_etapa;
    if (!m_ctx.integrationMode())
        return opcoes;
    ProgressBar1->setRange(0, 0);
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(true);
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
    return opcoes;
}

// The write itself, and what the operator is told. A failure keeps the
// dialog open with the entries and the lock, so the operator can try again.
bool TFrmConfirmaCarga::executarGravacao(const DadosConfirmacao &d, const OpcoesGravacao &opcoes)
{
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
        // Nothing was kept in either database.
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
