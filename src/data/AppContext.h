#pragma once

#include "platform/ini/IniFile.h"

#include <QObject>
#include <QSet>
#include <functional>

namespace db {
class Database;
class Transaction;
class Query;
}
class ConnectionState;

// State of the main window that every area reads: the two connections and
// their transactions, integration mode, the current user name (which the
// main window shows in its fifth status panel), the workstation name, the
// ready flags of the three maps, the configuration file, and the few hooks
// one area offers another. It holds no widget: windows follow its signals.
class AppContext : public QObject {
    Q_OBJECT
public:
    enum Map { CollectionMap = 0, TrajectoryMap = 1, RealTimeMap = 2 };

    explicit AppContext(QObject *parent = nullptr);
    ~AppContext() override;

    db::Database *DBColetas() const { return m_coletas; }
    db::Database *DBQuorvel() const { return m_quorvel; }
    // Whether each connection is lost or back, and the connections of
    // background jobs.
    ConnectionState &connections() const { return *m_connections; }
    db::Transaction *TR() const;
    db::Transaction *TRQuorvel() const;
    // The operator's message for a lost connection: names the database
    // (either connection, or any database when null).
    QString connectionLostText(const db::Database *database) const;

    bool integrationMode() const { return m_integration; }
    void setIntegrationMode(bool on) { m_integration = on; }

    // The current user name; the fifth status panel follows userNameChanged.
    QString currentUserName() const { return m_userName; }
    void setCurrentUserName(const QString &name);

    // The workstation name the edit lock and the ERP rows record:
    // NomeComputador unless given (tests stand for several workstations).
    QString workstationName() const;
    void setWorkstationName(const QString &name) { m_workstation = name; }

    // Loads whose confirmation was cut in doubt (one database may hold it and
    // the other not): the program settles them as soon as both databases
    // answer; until then no action on them invites deleting the ERP rows.
    bool isSettling(int carga) const { return m_settling.contains(carga); }
    QList<int> settlingLoads() const { return m_settling.values(); }
    void setSettling(int carga, bool settling);

    bool mapReady(Map map) const { return m_mapReady[map]; }
    void setMapReady(Map map, bool ready) { m_mapReady[map] = ready; }

    // Config_Ordalya.ini next to the executable (tests may point elsewhere).
    QString configPath() const;
    void setConfigPath(const QString &path) { m_configPath = path; }
    ini::IniFile config() const { return ini::IniFile(configPath()); }

    // Hooks the main window fills in.
    std::function<void()> refreshLoadList;            // BtnAtualizarClick
    std::function<int()> currentLoad;                 // CAR_CODIGO of the current load (0 when none)
    std::function<void(int)> printLoadSummary;        // RelatorioCarga of a load

    // The load list and the current load's collection list (owned by the
    // page "Cargas"); the confirmation reads and walks them.
    db::Query *QCargas = nullptr;
    db::Query *QColetas = nullptr;

signals:
    void userNameChanged(const QString &name);

private:
    db::Database *m_coletas;
    db::Database *m_quorvel;
    ConnectionState *m_connections;
    bool m_integration = true;
    QString m_userName;
    QString m_workstation;
    QSet<int> m_settling;
    bool m_mapReady[3] = {false, false, false};
    QString m_configPath;
};

// Name of the configuration file.
inline constexpr const char *ConfigFileName = "Config_Ordalya.ini";
