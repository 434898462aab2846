#pragma once

#include <QWidget>
#include <functional>

class AppContext;
class QPushButton;
class QTableView;
class TFrmLibera;
class TFrmUsuarios;
namespace db {
class Query;
}
namespace ui {
class DataGrid;
class ListModel;
}

// Devices list of the group "Liberação de Dispositivos".
class DispositivosPanel : public QWidget {
    Q_OBJECT
public:
    DispositivosPanel(AppContext &ctx, TFrmLibera *frmLibera, QWidget *parent = nullptr);
    ~DispositivosPanel() override;

    // Called after the devices dialog closes: refreshes devices then users.
    // When empty, only the devices list is refreshed.
    std::function<void()> afterDialogClosed;
    // Called after each successful reopening of the list (the trajectory
    // period goes back to today).
    std::function<void()> onRefreshed;

    // The list's query; its current row is the device the trajectory draws.
    db::Query *QDispositivos() const { return m_query; }
    QTableView *grid() const { return m_grid; }

public slots:
    // Reads the list again, swallowing its errors: what the start-up and the
    // dialogs run. The button itself says why a refresh failed.
    void BtnAtualizarComputadoresClick();
    void GridComputadorLiberadosDblClick();

private:
    void atualizaLista(); // throws db::DbError

    AppContext &m_ctx;
    TFrmLibera *m_frmLibera;
    db::Query *m_query;
    ui::ListModel *m_model;
    QTableView *m_grid;
};

// Users list beside the devices list.
class UsuariosPanel : public QWidget {
    Q_OBJECT
public:
    UsuariosPanel(AppContext &ctx, TFrmUsuarios *frmUsuarios, QWidget *parent = nullptr);
    ~UsuariosPanel() override;

    db::Query *QUsuarios() const { return m_query; }
    QTableView *grid() const { return m_grid; }

public slots:
    // As for the devices: silent here, told by the button.
    void BtnAtualizarListaUsuariosClick();
    void sBitBtn4Click();       // "Novo Usuário"
    void sDBGrid1DblClick();

private:
    void atualizaLista(); // throws db::DbError

    AppContext &m_ctx;
    TFrmUsuarios *m_frmUsuarios;
    db::Query *m_query;
    ui::ListModel *m_model;
    QTableView *m_grid;
};
