#pragma once

#include <QDialog>

class AppContext;
class QCheckBox;
class QLineEdit;
class QPushButton;

// "Cadastro de Usuário": a new user (name editable) or an existing one
// (name read-only; only the password and the flags change).
class TFrmUsuarios : public QDialog {
    Q_OBJECT
public:
    explicit TFrmUsuarios(AppContext &ctx, QWidget *parent = nullptr);

    // "Novo Usuário": empty editable name, empty password, active, not master.
    void prepareNew();
    // A row of the list: its name read-only, its password and flags.
    void prepareEdit(const QString &nome, const QString &senha, bool ativo, bool master);
    bool editingExisting() const;

    QLineEdit *EdtUsuario() const { return m_usuario; }
    QLineEdit *EdtSenha() const { return m_senha; }
    QCheckBox *ch_Ativo() const { return m_ativo; }
    QCheckBox *ch_master() const { return m_master; }

public slots:
    void sBitBtn1Click(); // "Salvar"
    void sBitBtn2Click(); // "Desistir"

protected:
    void showEvent(QShowEvent *event) override; // FormShow

private:
    bool nomeJaExiste();          // refuses a new user's name already in USUARIOS
    void recusarNomeExistente();
    AppContext &m_ctx;
    QLineEdit *m_usuario;
    QLineEdit *m_senha;
    QCheckBox *m_ativo;
    QCheckBox *m_master;
    QPushButton *m_salvar;
    QPushButton *m_desistir;
};
