/*
 * A dialog that creates a user or edits an existing one in the collection database. prepareNew or
 * prepareEdit must be called before showing it: the name field's read-only flag, which they set,
 * is the only record of the mode, and editingExisting, showEvent and the save path all read it.
 * "Salvar" checks the entries in order, looks for a duplicate name when creating, then runs the
 * insert or update inside the context's transaction. A name taken by someone else meanwhile, or a
 * row that has disappeared, ends the attempt without writing.
 */
#include "UUsuarios.h"

#include "AdminLogic.h"
#include "DialogButtons.h"
#include "data/AppContext.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/EntryRules.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UpperCaseEdit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrmUsuarios::TFrmUsuarios(AppContext &ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("FrmUsuarios"));
    setWindowTitle(QStringLiteral("Cadastro de Usuário"));

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    auto *lUsuario = new QLabel(QStringLiteral("Usuário"), this);
    m_usuario = new QLineEdit(this);
    m_usuario->setObjectName(QStringLiteral("EdtUsuario"));
    lUsuario->setBuddy(m_usuario);
    auto *lSenha = new QLabel(QStringLiteral("Senha"), this);
    m_senha = new QLineEdit(this);
    m_senha->setObjectName(QStringLiteral("EdtSenha"));
    lSenha->setBuddy(m_senha);
    // Both fields are upper-cased as they are typed, and nomeJaExiste and recusarNomeExistente
    // compare the trimmed, upper-cased name.
    ui::makeUpperCase(m_usuario);
    ui::makeUpperCase(m_senha);
    m_usuario->setMaxLength(admin::UsuarioNomeMax); // USU_NOME
    ui::databaseLine(m_usuario, QStringLiteral("Usuário"));
    ui::databaseLine(m_senha, QStringLiteral("Senha"));
    grid->addWidget(lUsuario, 0, 0);
    grid->addWidget(m_usuario, 0, 1);
    grid->addWidget(lSenha, 1, 0);
    grid->addWidget(m_senha, 1, 1);
    layout->addLayout(grid);

    m_ativo = new QCheckBox(QStringLiteral("Ativo"), this);
    m_ativo->setObjectName(QStringLiteral("ch_Ativo"));
    m_master = new QCheckBox(QStringLiteral("Master (Permite alterar configuração de Conexão)"), this);
    m_master->setObjectName(QStringLiteral("ch_master"));
    layout->addWidget(m_ativo);
    layout->addWidget(m_master);

    layout->addLayout(admin::salvarDesistir(this, &m_salvar, &m_desistir));

    connect(m_salvar, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { sBitBtn1Click(); }); });
    connect(m_desistir, &QPushButton::clicked, this, [this] { ui::guard(this, [this] { sBitBtn2Click(); }); });

    // The width is fixed at 420 and the height at what the layout asks for, so the dialog cannot
    // be resized.
    setFixedSize(420, sizeHint().height());
}

void TFrmUsuarios::prepareNew()
{
    // Clearing read-only puts the dialog in "new user" mode for editingExisting.
    m_usuario->clear();
    m_usuario->setReadOnly(false);
    m_senha->clear();
    m_ativo->setChecked(true);
    m_master->setChecked(false);
}

void TFrmUsuarios::prepareEdit(const QString &nome, const QString &senha, bool ativo, bool master)
{
    m_usuario->setReadOnly(true); // first: the stored name is the row's key, kept as it is
    m_usuario->setText(nome);
    m_senha->setText(senha);
    m_ativo->setChecked(ativo);
    m_master->setChecked(master);
}

// True only after prepareEdit, false after prepareNew.
bool TFrmUsuarios::editingExisting() const
{
    return m_usuario->isReadOnly();
}

void TFrmUsuarios::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // While editing, the name cannot change, so focus goes straight to the password.
    if (m_usuario->isReadOnly())
        m_senha->setFocus();
    else
        m_usuario->setFocus();
}

void TFrmUsuarios::sBitBtn1Click()
{
    // Each check stops at its first failure and puts focus on the field at fault, so nothing is
    // written with an invalid name or password.
    switch (admin::validaUsuario(m_usuario->text(), m_senha->text())) {
    case admin::UsuarioInvalido::Nome:
        ui::MessageBox::information(this, QStringLiteral("Usuário Inválido"));
        m_usuario->setFocus();
        return;
    case admin::UsuarioInvalido::Senha:
        ui::MessageBox::information(this, QStringLiteral("Senha Inválida"));
        m_senha->setFocus();
        return;
    case admin::UsuarioInvalido::Nenhum:
        break;
    }

    if (!ui::acceptEntries(this, {m_usuario, m_senha}))
        return;

    const bool existing = editingExisting();
    // Only a new name can clash. nomeJaExiste has already shown the refusal when it returns true.
    if (!existing && nomeJaExiste())
        return;
    int rows = 0;
    try {
        // The query runs in the context's shared transaction. commitRetaining commits the write
        // and leaves that transaction open for the rest of the program.
        db::Query q(m_ctx.DBColetas(), m_ctx.TR());
        q.setSql(existing ? admin::usuarioUpdateSql() : admin::usuarioInsertSql());
        const QVariantMap params = admin::usuarioParams(m_usuario->text(), m_senha->text(), m_ativo->isChecked(),
                                                        m_master->isChecked());
        // Each key of usuarioParams becomes a named parameter, so the keys must match the names in
        // both the insert and the update SQL.
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            q.setParam(it.key(), it.value());
        q.execSql();
        // The row count is taken before the commit. An update of a name no longer in the table
        // affects 0 rows.
        rows = q.rowsAffected();
        m_ctx.TR()->commitRetaining();
    } catch (const db::DbError &e) {
        // Another workstation may have taken the name since it was looked up.
        if (!existing && e.isUniqueViolation()) {
            // This is the same refusal as the pre-check, so both paths show the same message and
            // return focus to the name.
            recusarNomeExistente();
            return;
        }
        ui::MessageBox::error(this, admin::falhaAoGravarUsuario(e.message()));
        return;
    }
    if (rows == 0) {
        // The user was deleted meanwhile (or never existed): nothing was written.
        ui::MessageBox::warning(this, QStringLiteral("Usuário não encontrado. Nenhuma alteração foi gravada."));
        // The row it was editing is gone, so the dialog closes as if cancelled.
        reject();
        return;
    }
    ui::MessageBox::information(this, existing ? QStringLiteral("Usuário atualizado com sucesso.")
                                               : QStringLiteral("Usuário Cadastrado com sucesso."));
    // Reached only after a committed write of at least one row.
    accept();
}

// Looks up the trimmed, upper-cased name. For example, " joao " is searched as "JOAO". Any
// returned row means the name is taken; the refusal is shown here, so the caller only has to
// return.
bool TFrmUsuarios::nomeJaExiste()
{
    db::Query q(m_ctx.DBColetas(), m_ctx.TR());
    q.setSql(admin::usuarioExisteSql());
    q.setParam(QStringLiteral("USU_NOME"), m_usuario->text().trimmed().toUpper());
    q.open();
    // eof right after open means no row matched.
    const bool existe = !q.eof();
    q.close();
    if (existe)
        recusarNomeExistente();
    return existe;
}

void TFrmUsuarios::recusarNomeExistente()
{
    ui::MessageBox::information(this, admin::usuarioJaExiste(m_usuario->text().trimmed().toUpper()));
    m_usuario->setFocus();
}

void TFrmUsuarios::sBitBtn2Click()
{
    // Closes without writing anything.
    reject();
}
