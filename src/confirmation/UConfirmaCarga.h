#pragma once

#include "GravacaoConfirmacao.h"

#include <QDialog>
#include <QElapsedTimer>
#include <functional>
#include <optional>

class AppContext;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class ValorEdit;

namespace ui {
class DateEdit;
class MaskEdit;
}

// "Confirmação de Carga": the unloading data and laboratory analysis of a
// load; "Gravar Carga" writes the load into the ERP database (integration
// mode) and marks it confirmed. Created once and reused; every close releases
// the edit lock of the load in the box "Carga".
class TFrmConfirmaCarga : public QDialog {
    Q_OBJECT
public:
    explicit TFrmConfirmaCarga(AppContext &ctx, QWidget *parent = nullptr);

    // Fills the boxes for a load whose edit lock the caller has just taken.
    // carga, data (CAR_DATA), rota (CAR_ROTA) and the total come from the
    // load list; filial is the ERP branch (empty without integration).
    void preencher(int carga, const QVariant &data, const QVariant &rota, double totalCarga, const QString &filial);

    // Releases the edit lock if the dialog still holds it (a close that did
    // not pass through the dialog's own close).
    void liberarSePendente();
    bool bloqueioPendente() const { return m_bloqueioPendente; }

    // The entries as typed.
    confirmacao::DadosConfirmacao dados() const;
    QString statusText() const;
    bool confirmada() const { return m_confirmada; }

    // Called at each step of the two-phase write (tests stand faults there;
    // empty in the program).
    void setEtapaGravacao(std::function<void(confirmacao::Etapa)> f) { m_etapa = std::move(f); }

    // While "Gravar Carga" runs.
    bool gravando() const { return m_gravando; }
    // The program is ending: a write under way finishes first (committed, or
    // nothing kept); then the dialog closes, which releases the edit lock,
    // and depois runs.
    void encerrar(std::function<void()> depois);

public slots:
    void FormShow();
    void EdtDataColetaExit();
    void EdtQuantidadeDescarregadaExit();
    void sBitBtn1Click(); // "Gravar Carga"
    void sBitBtn2Click(); // "Desistir"
    void FormClose();

signals:
    void statusChanged(const QString &text);
    void progressChanged(int value, int maximum);

protected:
    void done(int result) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Construction (UConfirmaCargaCaixas.cpp).
    void criarCaixas();
    void regrasDasEntradas();
    void criarBotoes();
    void montarLayout();
    void ligar();
    // A focus that leaves for another control of the dialog, not another window.
    static bool saidaParaOutroControle(Qt::FocusReason r);

    void setStatus(const QString &text);
    void setBusy(bool busy);
    void focar(confirmacao::Validacao::Campo campo);
    bool gravar(); // true when the load was confirmed
    std::optional<bool> liquidarAntes(int carga);
    confirmacao::OpcoesGravacao opcoesDaGravacao();
    bool executarGravacao(const confirmacao::DadosConfirmacao &d, const confirmacao::OpcoesGravacao &opcoes);
    bool emDuvida(const confirmacao::GravacaoEmDuvida &e);
    bool concluida(int carga); // a confirmation found in both databases: summary, close
    // The write's steps, as they arrive from its thread.
    void statusDaGravacao(const QString &texto);
    void progressoDaGravacao(int valor, int maximo);

    AppContext &m_ctx;
    ValorEdit *EdtFilial;
    ValorEdit *EdtNroCarga;
    ui::DateEdit *EdtDataColeta;
    ui::MaskEdit *EdtHoraInicio;
    ui::MaskEdit *EdtHoraFim;
    QLineEdit *EdtFreteiro;
    QLineEdit *EdtPlaca;
    ValorEdit *EdtQuantidadeDescarregada;
    ValorEdit *EdtConfirmaQtdeDescarregada;
    ValorEdit *EdtQuantidade;
    ValorEdit *EdtDiferenca;
    ValorEdit *EdtRota;
    QPlainTextEdit *EdtObservacao;
    QCheckBox *ch_Antibiotico;
    QCheckBox *ch_alizarol;
    ValorEdit *EdtAcidez;
    QLineEdit *edtCrioscopia;
    ValorEdit *EdtDensidade;
    ValorEdit *EdtGordura;
    ValorEdit *EdtAlcool;
    ValorEdit *EdtExtratoSeco;
    ValorEdit *EdtTemperatura;
    QPushButton *sBitBtn1;
    QPushButton *sBitBtn2;
    QProgressBar *ProgressBar1;
    QStatusBar *sStatusBar1;
    QLabel *m_statusPanel;

    QDate m_dataCarga;              // CAR_DATA of the load list, before this confirmation
    bool m_bloqueioPendente = false;
    bool m_confirmada = false;
    bool m_verificandoData = false;
    bool m_gravando = false;
    std::function<void(confirmacao::Etapa)> m_etapa;
    std::function<void()> m_aoTerminar; // encerrar() asked during a write
    QString m_statusPendente;           // the write's latest step, shown with the bar
    QElapsedTimer m_repintura;
};
