#include "VolumeColetadoBox.h"

#include "FrmVolumeColetado.h"
#include "PeriodControls.h"
#include "PeriodReports.h"
#include "VolumeColetado.h"
#include "data/AppContext.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MaskEdit.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Modal.h"
#include "platform/ui/NumberEdit.h"

#include <QGridLayout>
#include <QIntValidator>
#include <QPushButton>

VolumeColetadoBox::VolumeColetadoBox(AppContext &ctx, QWidget *parent)
    : QGroupBox(volumecoletado::Titulo, parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("GrpVolumeColetado"));
    QGridLayout *grid = periodreports::groupGrid(this);
    m_rota = new ui::NumberEdit(this);
    m_rota->setObjectName(QStringLiteral("EdtVolumeRota"));
    m_rota->setDecimals(0);
    m_rota->setDisplayFormat(QStringLiteral("0"));
    m_rota->setValidator(new QIntValidator(0, 999999999, m_rota));
    m_rota->setFixedWidth(m_rota->fontMetrics().horizontalAdvance(QStringLiteral("000000000")) + 16);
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
    const int rota = periodreports::rotaDoTexto(m_rota->text());
    const QString textoInicial = m_inicial->maskedText();
    const QString textoFinal = m_final->maskedText();
    const QString mensagem = volumecoletado::valida(textoInicial, textoFinal);
    if (!mensagem.isEmpty()) {
        ui::MessageBox::information(this, mensagem);
        m_inicial->setFocus();
        return;
    }
    QDate inicial, final_;
    periodreports::leData(textoInicial, &inicial);
    periodreports::leData(textoFinal, &final_);
    const volumecoletado::VolumeDiario dados = volumecoletado::leVolumeDiario(m_ctx.DBColetas(), inicial, final_, rota);
    FrmVolumeColetado janela(dados, volumecoletado::periodo(textoInicial, textoFinal, rota), window());
    ui::Modal::exec(&janela);
}
