/*
 * Builds the "Relatórios" page and runs its two period reports. Both "Gerar" clicks go through
 * ui::guard. Each click reads the masked text of its date boxes, checks it, and turns the dates
 * into a bound Comando plus a period caption. Both are handed to the one PeriodReports the page
 * owns, which keeps the company row between runs. The date boxes of the loads report are watched
 * by the event filter so they can fill in today on entry. pageActivated resets both dates of the
 * distance report instead.
 */
#include "RelatoriosPage.h"

#include "PeriodControls.h"
#include "PeriodReports.h"
#include "VolumeColetadoBox.h"
#include "data/AppContext.h"
#include "platform/ui/Guard.h"
#include "platform/ui/EntryRules.h"
#include "platform/ui/MaskEdit.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/NumberEdit.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace periodreports;

RelatoriosPage::RelatoriosPage(AppContext &ctx, QWidget *parent)
    : QWidget(parent), m_ctx(ctx), m_reports(std::make_unique<PeriodReports>(ctx))
{
    setObjectName(QStringLiteral("RelatoriosPage"));

    auto *km = new QGroupBox(QStringLiteral("Km percorrida"), this);
    km->setObjectName(QStringLiteral("GrpKmPercorrida"));
    QGridLayout *kmGrid = groupGrid(km);
    m_dateEdit2 = dateBox("sDateEdit2", km);
    m_dateEdit3 = dateBox("sDateEdit3", km);
    m_bitBtn7 = gerarButton("sBitBtn7", km);
    field(kmGrid, 0, QStringLiteral("Data Inicial"), m_dateEdit2);
    field(kmGrid, 1, QStringLiteral("Data Final"), m_dateEdit3);
    // The button sits in row 1 beside the final date. The stretch on the next column takes any
    // spare width.
    kmGrid->addWidget(m_bitBtn7, 1, 2);
    kmGrid->setColumnStretch(3, 1);

    auto *cargas = new QGroupBox(QStringLiteral("Cargas do Período por Rota"), this);
    cargas->setObjectName(QStringLiteral("GrpCargasPeriodo"));
    QGridLayout *cGrid = groupGrid(cargas);
    m_calcEdit1 = routeBox("sCalcEdit1", cargas);
    m_dateEdit5 = dateBox("sDateEdit5", cargas);
    m_dateEdit6 = dateBox("sDateEdit6", cargas);
    m_bitBtn8 = gerarButton("sBitBtn8", cargas);
    field(cGrid, 0, QStringLiteral("Rota"), m_calcEdit1);
    field(cGrid, 1, QStringLiteral("Data Inicial"), m_dateEdit5);
    field(cGrid, 2, QStringLiteral("Data Final"), m_dateEdit6);
    cGrid->addWidget(m_bitBtn8, 1, 3);
    cGrid->setColumnStretch(4, 1);

    // Focus runs through the distance group first, then the route, dates and button of the loads
    // group.
    setTabOrder(m_dateEdit2, m_dateEdit3);
    setTabOrder(m_dateEdit3, m_bitBtn7);
    setTabOrder(m_bitBtn7, m_calcEdit1);
    setTabOrder(m_calcEdit1, m_dateEdit5);
    setTabOrder(m_dateEdit5, m_dateEdit6);
    setTabOrder(m_dateEdit6, m_bitBtn8);

    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(km);
    row->addWidget(cargas);
    // VolumeColetadoBox gets the context itself; this page does not keep a pointer to it.
    row->addWidget(new VolumeColetadoBox(ctx, this));
    row->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(row);
    layout->addStretch(1);

    // Only the loads report's date boxes are watched here; the distance boxes are set by
    // pageActivated.
    m_dateEdit5->installEventFilter(this);
    m_dateEdit6->installEventFilter(this);
    // Anything thrown while a report is read or shown, such as a database error or a cancel,
    // reaches ui::guard and does not leave the slot.
    connect(m_bitBtn7, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { sBitBtn7Click(); }); });
    connect(m_bitBtn8, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { sBitBtn8Click(); }); });
}

RelatoriosPage::~RelatoriosPage() = default;

void RelatoriosPage::pageActivated()
{
    m_dateEdit2->setDate(QDate::currentDate());
    m_dateEdit3->setDate(QDate::currentDate());
}

bool RelatoriosPage::eventFilter(QObject *watched, QEvent *event)
{
    // Either watched box gets today only when it is empty, and only on an event that
    // enteredByOperator accepts.
    if (enteredByOperator(event)) {
        if (watched == m_dateEdit5)
            sDateEdit5Enter();
        else if (watched == m_dateEdit6)
            sDateEdit6Enter();
    }
    // The event is never consumed here, so the box still handles it after the fill.
    return QWidget::eventFilter(watched, event);
}

void RelatoriosPage::sDateEdit5Enter() { todayIfEmpty(m_dateEdit5); }

void RelatoriosPage::sDateEdit6Enter() { todayIfEmpty(m_dateEdit6); }

void RelatoriosPage::sBitBtn7Click()
{
    // An empty box reads as the mask, which leData turns into dataNula rather than failing, so
    // only malformed text is refused.
    const QString textoInicial = m_dateEdit2->maskedText();
    const QString textoFinal = m_dateEdit3->maskedText();
    QDate inicial, final_;
    // Nothing else is checked; a text that is no date cannot form a statement.
    if (!leData(textoInicial, &inicial)) {
        ui::MessageBox::error(this, mensagemDataInvalida(textoInicial));
        return;
    }
    if (!leData(textoFinal, &final_)) {
        ui::MessageBox::error(this, mensagemDataInvalida(textoFinal));
        return;
    }
    // window() makes the wait dialog and preview belong to the top-level window. The result of
    // mostra is not used.
    m_reports->mostra(Relatorio::KmPercorrida, sqlKmPercorrida(inicial, final_),
                      periodoKmPercorrida(textoInicial, textoFinal), window());
}

void RelatoriosPage::sBitBtn8Click()
{
    // The route box's entry rules come first; if they refuse the entry, nothing else is checked.
    if (!ui::acceptEntries(this, {m_calcEdit1}))
        return;
    const int rota = routeOf(m_calcEdit1);
    const QString textoInicial = m_dateEdit5->maskedText();
    const QString textoFinal = m_dateEdit6->maskedText();
    // All the messages come back together, and focus returns to the route box whichever input was
    // wrong.
    const QString mensagem = validaCargasPeriodo(rota, textoInicial, textoFinal);
    if (!mensagem.isEmpty()) {
        ui::MessageBox::information(this, mensagem);
        m_calcEdit1->setFocus();
        return;
    }
    QDate inicial, final_;
    // The results can be ignored: an empty message means neither box was empty and both texts read
    // as dates.
    leData(textoInicial, &inicial);
    leData(textoFinal, &final_);
    m_reports->mostra(Relatorio::CargasPeriodo, sqlCargasPeriodo(inicial, final_, rota),
                      periodoCargasPeriodo(textoInicial, textoFinal, rota), window());
}
