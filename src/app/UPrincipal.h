#pragma once

#include "data/AppContext.h"
#include "data/ConnectionState.h"

#include <QMainWindow>

namespace db { class Database; }
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class CargasPage;
class DispositivosPanel;
class UsuariosPanel;
class TrajetoPanel;
class TempoRealPage;
class RelatoriosPage;
class CargaActions;
class TFrmLibera;
class TFrmConfirmaCarga;
class TFrmLogin;
class TFrmUsuarios;

class TFrmPrincipal : public QMainWindow {
    Q_OBJECT
public:
    // The context outlives the window, its pages and its dialogs.
    explicit TFrmPrincipal(AppContext &ctx, QWidget *parent = nullptr);
    ~TFrmPrincipal() override;

    AppContext &context() { return m_ctx; }

    // The dialogs are created after the main window, in their fixed order;
    // this wires the pages to them.
    void attachDialogs(TFrmLibera *libera, TFrmConfirmaCarga *confirma, TFrmLogin *login,
                       TFrmUsuarios *usuarios);

    // The start-up sequence; runs when the window is first shown and after
    // the connection settings are saved.
    void FormShow();
    void BloqueiaDesbloqueia(unsigned char opcao);

    // After a lost connection: the start-up sequence again, login included,
    // with the connection strings of the configuration file and without
    // writing to it.
    void Reconectar();
    // Whether a lost connection keeps the working controls blocked.
    bool connectionLost() const;
    QStringList workingControlNames() const;

    bool programEnded() const { return m_programEnded; }
    QString statusText(int panel) const; // 0..4

    // Run the start-up sequence when the window is first shown (off in tests).
    void setAutoStart(bool on) { m_autoStart = on; }

public slots:
    void sBitBtn10Click();
    void sBitBtn3Click();
    void sPageControl2Change(int index);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildPages();
    void buildStatusBar();
    void buildConnectionGroup(QWidget *page);
    void followConnections();
    void endProgram();
    void runStartup(bool writeConfig);
    bool connectDatabases();
    bool conecta(ConnectionState::Base which, const QString &nome, const QString &qual);
    void showConfiguredPages(ini::IniFile &config, bool writeConfig);
    void onConnectionLost();
    void connectionLossMessage(QWidget *parent, const QString &text);

    AppContext &m_ctx;
    QTabWidget *m_pages;
    QList<QWidget *> m_workingControls; // in the order BloqueiaDesbloqueia switches them
    QLabel *m_panels[5];
    QLineEdit *m_edtBaseQuorvel;
    QLineEdit *m_edtBaseColetas;
    QPushButton *m_sBitBtn10;
    QPushButton *m_btnReconectar;
    QWidget *m_devicesArea;
    QWidget *m_trajectoryArea;
    CargasPage *m_cargas = nullptr;
    DispositivosPanel *m_dispositivos = nullptr;
    UsuariosPanel *m_usuarios = nullptr;
    TrajetoPanel *m_trajeto = nullptr;
    TempoRealPage *m_tempoReal = nullptr;
    RelatoriosPage *m_relatorios = nullptr;
    CargaActions *m_cargaActions = nullptr;
    TFrmLogin *m_frmLogin = nullptr;
    bool m_autoStart = true;
    bool m_started = false;
    bool m_programEnded = false;
    bool m_reconnectPending = false;
};
