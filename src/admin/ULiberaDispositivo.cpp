/*
 * Defines the device dialog. fill loads a DispositivoValores into the widgets; "Salvar" reads them
 * back through values(), checks them, and runs the parameterised update on the context's database
 * and transaction. When the update changes a row, the transaction is committed retaining and the
 * dialog accepts. When it changes none, the dialog warns and rejects, and "Desistir" simply
 * rejects. Both number boxes show whole numbers, and an empty box becomes null.
 */
#include "ULiberaDispositivo.h"

#include "DialogButtons.h"
#include "data/AppContext.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/EnterNavigation.h"
#include "platform/ui/EntryRules.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/NumberEdit.h"
#include "platform/ui/UpperCaseEdit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

ui::NumberEdit *wholeNumberEdit(const char *name, QWidget *parent)
{
    auto *e = new ui::NumberEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    // Zero decimals with the format "0" keep the box to whole numbers. The range holds entries
    // within what an INTEGER column stores.
    e->setDecimals(0);
    e->setDisplayFormat(QStringLiteral("0"));
    e->setRange(ui::IntegerColumnMin, ui::IntegerColumnMax); // the INTEGER columns
    return e;
}

// The value as the box shows it (display format "0"); null when empty.
QVariant shownInteger(const ui::NumberEdit *e)
{
    if (e->isEmpty())
        return QVariant();
    // lround rounds to the nearest integer, with halves going away from zero; for example, 2.5
    // gives 3 and -2.5 gives -3.
    return int(std::lround(e->value()));
}

} // namespace

TFrmLibera::TFrmLibera(AppContext &ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("FrmLibera"));
    setWindowTitle(QStringLiteral("Liberação de Dispositivo"));

    auto *layout = new QVBoxLayout(this);
    // Each caption label sits directly above its field and is set as that field's buddy.
    auto labelled = [this, layout](const QString &caption, QWidget *w) {
        auto *l = new QLabel(caption, this);
        l->setBuddy(w);
        layout->addWidget(l);
        layout->addWidget(w);
    };

    m_id = new QLineEdit(this);
    m_id->setObjectName(QStringLiteral("sEdit1"));
    // The id can be neither edited nor focused. It comes only from fill and becomes the WHERE key
    // of the update.
    m_id->setReadOnly(true);
    m_id->setFocusPolicy(Qt::NoFocus);
    labelled(QStringLiteral("Identificação do Dispositivo"), m_id);

    m_nome = new QLineEdit(this);
    m_nome->setObjectName(QStringLiteral("sEdit2"));
    m_nome->setMaxLength(50);
    // The name is upper-cased as it is typed and again in dispositivoParams. The routes are only
    // capped at 30 characters and are stored as typed.
    ui::makeUpperCase(m_nome);
    ui::databaseLine(m_nome, QStringLiteral("Nome Amigável"));
    labelled(QStringLiteral("Nome Amigável"), m_nome);

    m_rotas = new QLineEdit(this);
    m_rotas->setObjectName(QStringLiteral("sEdit3"));
    m_rotas->setMaxLength(30);
    ui::databaseLine(m_rotas, QStringLiteral("Rotas"));
    labelled(QStringLiteral("Rotas (Separar com ,vígula as rotas - Exemplo: 1,3,5)"), m_rotas);

    m_liberado = new QCheckBox(QStringLiteral("Liberado"), this);
    m_liberado->setObjectName(QStringLiteral("sCheckBox1"));
    layout->addWidget(m_liberado);

    m_tanques = wholeNumberEdit("sCurrencyEdit1", this);
    ui::setEntryCaption(m_tanques, QStringLiteral("Tanques"));
    labelled(QStringLiteral("Tanques"), m_tanques);

    m_validaMedia = new QCheckBox(QStringLiteral("Valida Média das Litragens"), this);
    m_validaMedia->setObjectName(QStringLiteral("sCheckBox2"));
    layout->addWidget(m_validaMedia);

    m_percentual = wholeNumberEdit("sCurrencyEdit2", this);
    ui::setEntryCaption(m_percentual, QStringLiteral("% Diferença da média nas coletas"));
    labelled(QStringLiteral("% Diferença da média nas coletas"), m_percentual);

    m_ignoraRota = new QCheckBox(QStringLiteral("Permitir lançar coleta de todas as rotas liberadas na carga"), this);
    m_ignoraRota->setObjectName(QStringLiteral("sCheckBox3"));
    layout->addWidget(m_ignoraRota);

    layout->addLayout(admin::salvarDesistir(this, &m_salvar, &m_desistir));

    // The tab order runs from the name down to "Desistir". The id box is left out because it takes
    // no focus.
    setTabOrder(m_nome, m_rotas);
    setTabOrder(m_rotas, m_liberado);
    setTabOrder(m_liberado, m_tanques);
    setTabOrder(m_tanques, m_validaMedia);
    setTabOrder(m_validaMedia, m_percentual);
    setTabOrder(m_percentual, m_ignoraRota);
    setTabOrder(m_ignoraRota, m_salvar);
    setTabOrder(m_salvar, m_desistir);

    connect(m_salvar, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { sBitBtn1Click(); }); });
    connect(m_desistir, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { sBitBtn2Click(); }); });
    ui::installEnterNavigation(this);

    // The width is fixed at 460 and the height at the layout's hint, so the dialog cannot be
    // resized.
    setFixedSize(460, sizeHint().height());
}

void TFrmLibera::fill(const admin::DispositivoValores &v)
{
    m_id->setText(v.id);
    m_nome->setText(v.nomeAmigavel);
    m_rotas->setText(v.rotas);
    m_liberado->setChecked(v.liberado);
    m_tanques->setValue(v.tanques);
    m_validaMedia->setChecked(v.validaMedia);
    // A null percentage would show as 0 here; the devices panel always passes an int.
    m_percentual->setValue(v.percentual.toInt());
    m_ignoraRota->setChecked(v.ignoraRota);
}

admin::DispositivoValores TFrmLibera::values() const
{
    admin::DispositivoValores v;
    v.id = m_id->text();
    v.nomeAmigavel = m_nome->text();
    v.rotas = m_rotas->text();
    v.liberado = m_liberado->isChecked();
    // An empty tanks box gives null, and toInt makes that 0. tanquesValidos then refuses 0, so an
    // empty box leads to the "informar número de tanques" message.
    v.tanques = shownInteger(m_tanques).toInt();
    v.validaMedia = m_validaMedia->isChecked();
    v.percentual = shownInteger(m_percentual);
    v.ignoraRota = m_ignoraRota->isChecked();
    return v;
}

void TFrmLibera::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_nome->setFocus();
}

void TFrmLibera::sBitBtn1Click()
{
    // When acceptEntries returns false, saving stops before the tank check or any write.
    if (!ui::acceptEntries(this, {m_nome, m_rotas, m_tanques, m_percentual}))
        return;
    const admin::DispositivoValores v = values();
    if (!admin::tanquesValidos(v.tanques)) {
        ui::MessageBox::information(this, QStringLiteral("Necessário informar número de tanques."));
        return;
    }

    // The query lives in its own block, so it is destroyed before any message is shown. Only its
    // row count is kept outside the block.
    int rows = 0;
    {
        db::Query q(m_ctx.DBColetas(), m_ctx.TR());
        q.setSql(admin::dispositivoUpdateSql());
        const QVariantMap params = admin::dispositivoParams(v);
        // Every key of the map is bound by name and must match a placeholder in
        // dispositivoUpdateSql.
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            q.setParam(it.key(), it.value());
        q.execSql();
        rows = q.rowsAffected();
        // The commit runs before the row count is checked, so it also runs when no row matched. If
        // execSql throws, the commit is skipped and the exception reaches the button's ui::guard.
        m_ctx.TR()->commitRetaining();
    }
    // Zero rows means that no row has this DIS_ID.
    if (rows == 0) {
        // The row is gone (or was never there): nothing was written.
        ui::MessageBox::warning(this, QStringLiteral("Dispositivo não encontrado. Nenhuma alteração foi gravada."));
        reject();
        return;
    }
    ui::MessageBox::information(this, QStringLiteral("Dispositivo atualizado com sucesso"));
    // The dialog is accepted only after the success message is dismissed.
    accept();
}

void TFrmLibera::sBitBtn2Click()
{
    reject();
}
