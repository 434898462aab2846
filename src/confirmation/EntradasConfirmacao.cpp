#include "EntradasConfirmacao.h"

#include "ConfirmacaoLogic.h"
#include "platform/ui/EntryRules.h"
#include "platform/ui/MaskEdit.h"
#include "platform/ui/MessageBox.h"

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
    if (caixa)
        *caixa = nullptr;
    if (auto *data = dialogo->findChild<ui::MaskEdit *>(QStringLiteral("EdtDataColeta"))) {
        const QString texto = data->maskedText();
        if (texto != DataVazia) {
            const QString erro = regraSaidaData(texto);
            if (!erro.isEmpty()) {
                if (caixa)
                    *caixa = data;
                return erro;
            }
        }
    }
    QList<QWidget *> caixas;
    for (const char *nome : Caixas)
        if (QWidget *w = dialogo->findChild<QWidget *>(QString::fromLatin1(nome)))
            caixas << w;
    return ui::checkEntries(caixas, caixa);
}

bool aceitarEntradas(QWidget *dialogo)
{
    QWidget *caixa = nullptr;
    const QString erro = verificarEntradas(dialogo, &caixa);
    if (erro.isEmpty())
        return true;
    ui::MessageBox::information(dialogo, erro);
    if (caixa)
        caixa->setFocus(Qt::OtherFocusReason);
    return false;
}

} // namespace confirmacao
