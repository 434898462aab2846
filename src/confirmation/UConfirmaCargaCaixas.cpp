// The construction of "Confirmação de Carga": its boxes, what each accepts,
// the layout and the tab order. The handlers are in UConfirmaCarga.cpp.

#include "UConfirmaCarga.h"

#include "ValorEdit.h"
#include "platform/ui/EnterNavigation.h"
#include "platform/ui/EntryRules.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MaskEdit.h"
#include "platform/ui/UpperCaseEdit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {
// Each format goes with a matching decimals count in criarCaixas: 2 for FormatoQtde, 3 for
// FormatoAnalise, 0 for FormatoInteiro; a new box must keep the pair in step.
const QString FormatoQtde = QStringLiteral("### ### ##0.00;-### ### ##0.00;0");
const QString FormatoAnalise = QStringLiteral("### ### ##0.000;-### ### ##0.000;0");
const QString FormatoInteiro = QStringLiteral("0");
// Shared by both hour boxes, so start and end accept the same input.
const QString MascaraHora = QStringLiteral("!90:00;1;_");

// Returns its argument unchanged, so a box can be created, named, made display-only and assigned
// in one expression.
template <typename W>
W *nomear(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The box shows a value but takes no focus from Tab or clicks; that is why none of these boxes
// appears in the tab order built in ligar.
ValorEdit *somenteExibe(ValorEdit *e)
{
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

// A caption beside its box, one row of a grid.
class Linhas {
public:
    // primeira lets the analysis grid start at row 2, below the two checkboxes that take rows 0
    // and 1.
    Linhas(QGridLayout *grid, QWidget *parent, int primeira = 0) : m_grid(grid), m_parent(parent), m_row(primeira) {}
    // setBuddy ties the caption to its box; each call fills columns 0 and 1 of the current row and
    // then moves one row down.
    void operator()(const QString &caption, QWidget *w)
    {
        auto *l = new QLabel(caption, m_parent);
        l->setBuddy(w);
        m_grid->addWidget(l, m_row, 0);
        m_grid->addWidget(w, m_row, 1);
        ++m_row;
    }
    // The first row not yet used, which montarLayout turns into the stretching row.
    int row() const { return m_row; }

private:
    QGridLayout *m_grid;
    QWidget *m_parent;
    int m_row;
};
} // namespace

// The order of these calls matters: the rules, the layout and the wiring all use the boxes
// criarCaixas creates, and the tab order in ligar ends on the buttons made by criarBotoes.
TFrmConfirmaCarga::TFrmConfirmaCarga(AppContext &ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("FrmConfirmaCarga"));
    setWindowTitle(QStringLiteral("Confirmação de Carga"));
    setModal(true);
    criarCaixas();
    regrasDasEntradas();
    criarBotoes();
    montarLayout();
    ligar();
}

void TFrmConfirmaCarga::criarCaixas()
{
    // Filial, Carga and Rota are whole numbers (format "0", 0 decimals) and are display-only,
    // filled by preencher.
    EdtFilial = somenteExibe(nomear(new ValorEdit(FormatoInteiro, 0, this), "EdtFilial"));
    EdtNroCarga = somenteExibe(nomear(new ValorEdit(FormatoInteiro, 0, this), "EdtNroCarga"));
    EdtDataColeta = nomear(new ui::DateEdit(this), "EdtDataColeta");
    // A ui::TimeEdit held in a ui::MaskEdit pointer, as the header declares the two hour boxes.
    EdtHoraInicio = nomear(new ui::TimeEdit(MascaraHora, this), "EdtHoraInicio");
    EdtHoraFim = nomear(new ui::TimeEdit(MascaraHora, this), "EdtHoraFim");
    EdtFreteiro = nomear(new QLineEdit(this), "EdtFreteiro");
    EdtFreteiro->setMaxLength(30);
    ui::makeUpperCase(EdtFreteiro);
    EdtPlaca = nomear(new QLineEdit(this), "EdtPlaca");
    EdtPlaca->setMaxLength(10);
    ui::makeUpperCase(EdtPlaca);
    // The typed quantity and its confirmation share one format and 2 decimals, so the same number
    // is shown the same way in both boxes.
    EdtQuantidadeDescarregada = nomear(new ValorEdit(FormatoQtde, 2, this), "EdtQuantidadeDescarregada");
    EdtConfirmaQtdeDescarregada = nomear(new ValorEdit(FormatoQtde, 2, this), "EdtConfirmaQtdeDescarregada");
    // The load's quantity and the difference are shown but never typed.
    EdtQuantidade = somenteExibe(nomear(new ValorEdit(FormatoQtde, 2, this), "EdtQuantidade"));
    EdtDiferenca = somenteExibe(nomear(new ValorEdit(FormatoQtde, 2, this), "EdtDiferenca"));
    EdtRota = somenteExibe(nomear(new ValorEdit(FormatoInteiro, 0, this), "EdtRota"));
    EdtObservacao = nomear(new QPlainTextEdit(this), "EdtObservacao");
    // Without this, Tab inside the observation box would insert a tab character instead of moving
    // on, so the tab order set in ligar would stop here.
    EdtObservacao->setTabChangesFocus(true);
    EdtObservacao->setFixedHeight(70);

    ch_Antibiotico = nomear(new QCheckBox(QStringLiteral("Antibiótico Positivo"), this), "ch_Antibiotico");
    ch_alizarol = nomear(new QCheckBox(QStringLiteral("Alizarol Positivo"), this), "ch_alizarol");
    EdtAcidez = nomear(new ValorEdit(FormatoAnalise, 3, this), "EdtAcidez");
    // Crioscopia is kept as free text of at most 15 characters, not a number box, so it gets the
    // text rules (databaseLine) rather than a range.
    edtCrioscopia = nomear(new QLineEdit(this), "edtCrioscopia");
    edtCrioscopia->setMaxLength(15);
    EdtDensidade = nomear(new ValorEdit(FormatoAnalise, 3, this), "EdtDensidade");
    EdtGordura = nomear(new ValorEdit(FormatoAnalise, 3, this), "EdtGordura");
    EdtAlcool = nomear(new ValorEdit(FormatoAnalise, 3, this), "EdtAlcool");
    EdtExtratoSeco = nomear(new ValorEdit(FormatoAnalise, 3, this), "EdtExtratoSeco");
    EdtTemperatura = nomear(new ValorEdit(FormatoAnalise, 3, this), "EdtTemperatura");
}

// What each box may hold: its caption names it in refusals; texts stay on
// one line and within Windows-1252 (the ERP's columns); numbers within
// sensible limits for a truck's load and a milk analysis.
void TFrmConfirmaCarga::regrasDasEntradas()
{
    // The date and hour boxes get only a caption; each QLineEdit gets its caption together with
    // the text rules through databaseLine.
    ui::setEntryCaption(EdtDataColeta, QStringLiteral("Data"));
    ui::setEntryCaption(EdtHoraInicio, QStringLiteral("Hora Início"));
    ui::setEntryCaption(EdtHoraFim, QStringLiteral("Hora Fim"));
    ui::databaseLine(EdtFreteiro, QStringLiteral("Freteiro"));
    ui::databaseLine(EdtPlaca, QStringLiteral("Placa"));
    ui::databaseLine(edtCrioscopia, QStringLiteral("Crioscopia"));
    ui::setEntryCaption(EdtObservacao, QStringLiteral("Observações da Carga"));
    // The observation box is a multi-line QPlainTextEdit, so it gets its caption and the
    // Windows-1252 rule as two separate calls.
    ui::requireWindows1252(EdtObservacao);
    ui::setEntryCaption(EdtQuantidadeDescarregada, QStringLiteral("Quantidade Descarregada"));
    ui::setEntryCaption(EdtConfirmaQtdeDescarregada, QStringLiteral("Confirmação da Quantidade"));
    // 9999999.99 is the largest value with seven whole digits and two decimals; 10000000.00 falls
    // outside the range.
    for (ValorEdit *e : {EdtQuantidadeDescarregada, EdtConfirmaQtdeDescarregada})
        e->setRange(-9999999.99, 9999999.99); // negatives reach the dialog's own message
    // One row per analysis box: its caption for refusals and its limits. Densidade goes up to 2000
    // and Temperatura down to -50; the others run from 0 to 100. The captions here repeat the
    // layout labels, so a renamed label must be changed in both places.
    const struct {
        ValorEdit *caixa;
        const char *legenda;
        double minimo, maximo;
    } analises[] = {{EdtAcidez, "Acidez", 0, 100},          {EdtDensidade, "Densidade", 0, 2000},
                    {EdtGordura, "Gordura", 0, 100},        {EdtAlcool, "Álcool", 0, 100},
                    {EdtExtratoSeco, "Extrato Seco Desen.", 0, 100}, {EdtTemperatura, "Temperatura", -50, 100}};
    for (const auto &a : analises) {
        // The table holds char literals, read as UTF-8 so "Álcool" keeps its accent.
        ui::setEntryCaption(a.caixa, QString::fromUtf8(a.legenda));
        a.caixa->setRange(a.minimo, a.maximo);
    }
}

void TFrmConfirmaCarga::criarBotoes()
{
    sBitBtn1 = nomear(new QPushButton(QStringLiteral("Gravar Carga"), this), "sBitBtn1");
    sBitBtn2 = nomear(new QPushButton(QStringLiteral("Desistir"), this), "sBitBtn2");
    // Neither button is default or auto-default, so Enter in a box never clicks "Gravar Carga";
    // installEnterNavigation in ligar gives Enter the role of Tab instead.
    for (QPushButton *b : {sBitBtn1, sBitBtn2}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    // Starts hidden and shows only the bar, without a percentage text.
    ProgressBar1 = nomear(new QProgressBar(this), "ProgressBar1");
    ProgressBar1->setVisible(false);
    ProgressBar1->setTextVisible(false);
    sStatusBar1 = nomear(new QStatusBar(this), "sStatusBar1");
    sStatusBar1->setSizeGripEnabled(false);
    // Added with stretch 1 so the label fills the whole bar; the size grip is off because the
    // dialog's size is fixed.
    m_statusPanel = nomear(new QLabel(sStatusBar1), "sStatusBar1Panel0");
    sStatusBar1->addWidget(m_statusPanel, 1);
}

// The load's data on the left, the analysis on the right, the buttons and
// the status bar below.
void TFrmConfirmaCarga::montarLayout()
{
    auto *grid = new QGridLayout;
    // The captions of this grid belong to the dialog; those of the analysis grid belong to the
    // group box.
    Linhas linha(grid, this);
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
    // Each checkbox spans both columns, since it carries its own text and needs no caption.
    ag->addWidget(ch_Antibiotico, 0, 0, 1, 2);
    ag->addWidget(ch_alizarol, 1, 0, 1, 2);
    Linhas alinha(ag, analise, 2);
    alinha(QStringLiteral("Acidez"), EdtAcidez);
    alinha(QStringLiteral("Crioscopia"), edtCrioscopia);
    alinha(QStringLiteral("Densidade"), EdtDensidade);
    alinha(QStringLiteral("Gordura"), EdtGordura);
    alinha(QStringLiteral("Álcool"), EdtAlcool);
    alinha(QStringLiteral("Extrato Seco Desen."), EdtExtratoSeco);
    alinha(QStringLiteral("Temperatura"), EdtTemperatura);
    // Here alinha.row() is 9 (first row 2 plus 7 boxes): this empty row takes any extra height, so
    // the analysis rows stay packed at the top when the left column is taller.
    ag->setRowStretch(alinha.row(), 1);

    auto *top = new QHBoxLayout;
    // The data grid and the analysis share the width in a 3:2 ratio.
    top->addLayout(grid, 3);
    top->addWidget(analise, 2);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(sBitBtn1);
    buttons->addWidget(sBitBtn2);
    // The progress bar takes the width left beside the two buttons.
    buttons->addWidget(ProgressBar1, 1);

    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addLayout(buttons);
    main->addWidget(sStatusBar1);
    // The dialog takes its layout's size hint and the operator cannot resize it.
    main->setSizeConstraint(QLayout::SetFixedSize); // fixed-size dialog
}

// The tab order, Enter as Tab, and the handlers.
void TFrmConfirmaCarga::ligar()
{
    // Only the controls that take focus, down the left column and then the analysis, ending with
    // the two buttons; the display-only boxes are left out.
    QWidget *ordem[] = {EdtDataColeta, EdtHoraInicio, EdtHoraFim, EdtFreteiro, EdtPlaca, EdtQuantidadeDescarregada,
                        EdtConfirmaQtdeDescarregada, EdtObservacao, ch_Antibiotico, ch_alizarol, EdtAcidez,
                        edtCrioscopia, EdtDensidade, EdtGordura, EdtAlcool, EdtExtratoSeco, EdtTemperatura,
                        sBitBtn1, sBitBtn2};
    // Each control is chained to the next: 19 controls give 18 setTabOrder calls.
    for (size_t i = 0; i + 1 < std::size(ordem); ++i)
        setTabOrder(ordem[i], ordem[i + 1]);

    ui::installEnterNavigation(this);
    // Events of the date box reach this dialog's eventFilter.
    EdtDataColeta->installEventFilter(this);
    // saiu is emitted after the box has taken its value from the text, so the handler reads the
    // number just typed.
    connect(EdtQuantidadeDescarregada, &ValorEdit::saiu, this, [this](Qt::FocusReason r) {
        if (saidaParaOutroControle(r))
            EdtQuantidadeDescarregadaExit();
    });
    // Only "Gravar Carga" runs through ui::guard; "Desistir" calls its handler directly.
    connect(sBitBtn1, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { sBitBtn1Click(); }); });
    connect(sBitBtn2, &QPushButton::clicked, this, [this] { sBitBtn2Click(); });
}
