/*
 * Lays out the route box, the two date boxes and the "Gerar" button with the shared period-report
 * helpers, then runs the report when the button is clicked. An event filter on the date boxes
 * fills an empty one with today when the operator enters it. The click handler first accepts the
 * route and checks the dates. It then sums the volumes through a background job on a Coletas
 * connection and shows the result in a modal FrmVolumeColetado.
 */
#include "VolumeColetadoBox.h"

#include "FrmVolumeColetado.h"
#include "PeriodControls.h"
#include "PeriodReports.h"
#include "VolumeColetado.h"
#include "data/AppContext.h"
#include "data/ConnectionState.h"
#include "platform/db/Job.h"
#include "platform/ui/BackgroundTask.h"
#include "platform/ui/EntryRules.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MaskEdit.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Modal.h"
#include "platform/ui/NumberEdit.h"

#include <QGridLayout>
#include <QPushButton>

VolumeColetadoBox::VolumeColetadoBox(AppContext &ctx, QWidget *parent)
    : QGroupBox(volumecoletado::Titulo, parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("GrpVolumeColetado"));
    QGridLayout *grid = periodreports::groupGrid(this);
    m_rota = periodreports::routeBox("EdtVolumeRota", this);
    m_rota->setToolTip(QStringLiteral("Vazio ou 0: todas as rotas"));
    m_inicial = periodreports::dateBox("EdtVolumeDataInicial", this);
    m_final = periodreports::dateBox("EdtVolumeDataFinal", this);
    m_gerar = periodreports::gerarButton("BtnVolumeGerar", this);
    periodreports::field(grid, 0, QStringLiteral("Rota"), m_rota);
    periodreports::field(grid, 1, QStringLiteral("Data Inicial"), m_inicial);
    periodreports::field(grid, 2, QStringLiteral("Data Final"), m_final);
    grid->addWidget(m_gerar, 1, 3);
    grid->setColumnStretch(4, 1);
    setTabOrder(m_rota, m_inicial);
    setTabOrder(m_inicial, m_final);
    setTabOrder(m_final, m_gerar);

    // Only the date boxes are watched, since the route box has no today default.
    m_inicial->installEventFilter(this);
    m_final->installEventFilter(this);
    connect(m_gerar, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { BtnVolumeGerarClick(); }); });
}

bool VolumeColetadoBox::eventFilter(QObject *watched, QEvent *event)
{
    if (periodreports::enteredByOperator(event))
        if (auto *box = qobject_cast<ui::DateEdit *>(watched))
            periodreports::todayIfEmpty(box);
    return QGroupBox::eventFilter(watched, event);
}

void VolumeColetadoBox::BtnVolumeGerarClick()
{
    // Stops here when the route box refuses its entry.
    if (!ui::acceptEntries(this, {m_rota}))
        return;
    const int rota = periodreports::routeOf(m_rota);
    const QString textoInicial = m_inicial->maskedText();
    const QString textoFinal = m_final->maskedText();
    const QString mensagem = volumecoletado::valida(textoInicial, textoFinal);
    if (!mensagem.isEmpty()) {
        ui::MessageBox::information(this, mensagem);
        // After the message, focus returns to the start date so the period can be corrected.
        m_inicial->setFocus();
        return;
    }
    QDate inicial, final_;
    // The texts are parsed only after valida has accepted them.
    periodreports::leData(textoInicial, &inicial);
    periodreports::leData(textoFinal, &final_);
    // The connection is taken here and captured by value, and the job attaches it on its own side.
    const db::Connection coletas = m_ctx.connections().forJob(ConnectionState::Coletas);
    const volumecoletado::VolumeDiario dados = ui::runInBackground(
        this, QStringLiteral("Somando o volume coletado por dia…"), [coletas, inicial, final_, rota](db::JobControl &job) {
            // A rota of 0 reads every route.
            return volumecoletado::leVolumeDiario(&job.attach(coletas), inicial, final_, rota);
        });
    // The subtitle repeats the typed dates and adds the route only when one was chosen.
    FrmVolumeColetado janela(dados, volumecoletado::periodo(textoInicial, textoFinal, rota), window());
    ui::Modal::exec(&janela);
}
