#pragma once

#include <QWidget>
#include <functional>

class AppContext;
class TFrmLibera;
class TFrmUsuarios;

// Devices list of the group "Liberação de Dispositivos".
class DispositivosPanel : public QWidget {
    Q_OBJECT
public:
    DispositivosPanel(AppContext &ctx, TFrmLibera *frmLibera, QWidget *parent = nullptr);

    // Called after the devices dialog closes: refreshes devices then users.
    std::function<void()> afterDialogClosed;

public slots:
    void BtnAtualizarComputadoresClick();

private:
    AppContext &m_ctx;
    TFrmLibera *m_frmLibera;
};

// Users list beside the devices list.
class UsuariosPanel : public QWidget {
    Q_OBJECT
public:
    UsuariosPanel(AppContext &ctx, TFrmUsuarios *frmUsuarios, QWidget *parent = nullptr);

public slots:
    void BtnAtualizarListaUsuariosClick();

private:
    AppContext &m_ctx;
    TFrmUsuarios *m_frmUsuarios;
};
