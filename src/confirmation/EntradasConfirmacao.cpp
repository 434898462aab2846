/*
 * Checks the confirmation dialog's entry boxes before the dialog's own validation, and turns a
 * refusal into a message with the focus on the refused box. The collection date box is checked
 * first, on its own rule. The boxes in Caixas are then checked by ui::checkEntries.
 * aceitarEntradas runs verificarEntradas and handles the refusal it returns.
 */
#include "EntradasConfirmacao.h"

#include "ConfirmacaoLogic.h"
#include "platform/ui/EntryRules.h"
#include "platform/ui/MaskEdit.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/RequireChild.h"

#include <QWidget>

namespace confirmacao {

namespace {
// The entry boxes in tab order.
const char *const Caixas[] = {"EdtHoraInicio",  "EdtHoraFim",   "EdtFreteiro",  "EdtPlaca",
                              "EdtQuantidadeDescarregada",      "EdtConfirmaQtdeDescarregada",
                              "EdtObservacao",  "EdtAcidez",    "edtCrioscopia", "EdtDensidade",
                              "EdtGordura",     "EdtAlcool",    "EdtExtratoSeco", "EdtTemperatura"};
} // namespace

QString verificarEntradas(QWidget *dialogo, QWidget **caixa)
{
    // Cleared first, so an accepted entry leaves *caixa null unless a later check sets it.
    if (caixa)
        *caixa = nullptr;
    auto *data = ui::requireChild<ui::MaskEdit>(dialogo, QStringLiteral("EdtDataColeta"));
    const QString texto = data->maskedText();
    // A mask left untouched (equal to DataVazia) skips the date rule: an empty date is left to the
    // dialog's validation.
    if (texto != DataVazia) {
        const QString erro = regraSaidaData(texto);
        if (!erro.isEmpty()) {
            if (caixa)
                *caixa = data;
            return erro;
        }
    }
    QList<QWidget *> caixas;
    // The boxes are passed in tab order. requireChild is called for every name, even when an
    // earlier box would be refused.
    for (const char *nome : Caixas)
        caixas << ui::requireChild<QWidget>(dialogo, QString::fromLatin1(nome));
    return ui::checkEntries(caixas, caixa);
}

bool aceitarEntradas(QWidget *dialogo)
{
    QWidget *caixa = nullptr;
    const QString erro = verificarEntradas(dialogo, &caixa);
    if (erro.isEmpty())
        return true;
    ui::MessageBox::information(dialogo, erro);
    // The focus moves only when a box was named. A refusal without a box just shows the message.
    if (caixa)
        caixa->setFocus(Qt::OtherFocusReason);
    return false;
}

} // namespace confirmacao
