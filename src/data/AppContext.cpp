/*
 * Creates the two databases and the ConnectionState that follows them; m_connections is built from
 * the two database pointers, which the header declares before it. Each database gets an object
 * name and its operator message for a lost connection, chosen by comparing its pointer with the
 * two members. The destructor closes both databases. The rest holds the default transactions, the
 * user name with its signal, the set of loads being settled, and names and paths that fall back to
 * defaults when left empty.
 */
#include "AppContext.h"

#include "ConnectionState.h"
#include "URotinas.h"
#include "platform/db/Database.h"

#include <QCoreApplication>
#include <QDir>

AppContext::AppContext(QObject *parent)
    : QObject(parent), m_coletas(new db::Database(this)), m_quorvel(new db::Database(this)),
      m_connections(new ConnectionState(m_coletas, m_quorvel, this))
{
    m_coletas->setObjectName(QStringLiteral("DBColetas"));
    m_quorvel->setObjectName(QStringLiteral("DBQuorvel"));
    m_coletas->setConnectionLostMessage(connectionLostText(m_coletas));
    m_quorvel->setConnectionLostMessage(connectionLostText(m_quorvel));
}

QString AppContext::connectionLostText(const db::Database *database) const
{
    QString which = QStringLiteral("com o banco de dados");
    if (database == m_coletas)
        which = QStringLiteral("com a base de dados das Coletas");
    else if (database == m_quorvel)
        which = QStringLiteral("com a base de dados do Quorvel");
    // The advice follows a carriage return; for m_quorvel the first part reads "Conexão perdida
    // com a base de dados do Quorvel."
    return QStringLiteral("Conexão perdida %1.\rVerifique a rede e o servidor, e clique em Reconectar.").arg(which);
}

AppContext::~AppContext()
{
    m_coletas->close();
    m_quorvel->close();
}

db::Transaction *AppContext::TR() const { return m_coletas->defaultTransaction(); }
db::Transaction *AppContext::TRQuorvel() const { return m_quorvel->defaultTransaction(); }

void AppContext::setCurrentUserName(const QString &name)
{
    m_userName = name;
    emit userNameChanged(name);
}

void AppContext::setSettling(int carga, bool settling)
{
    // A QSet: marking a load twice keeps one entry, and clearing a load that was never marked does
    // nothing.
    if (settling)
        m_settling.insert(carga);
    else
        m_settling.remove(carga);
}

QString AppContext::workstationName() const
{
    return m_workstation.isEmpty() ? NomeComputador() : m_workstation;
}

QString AppContext::configPath() const
{
    if (!m_configPath.isEmpty())
        return m_configPath;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(ConfigFileName));
}
