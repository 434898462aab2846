#include "AppContext.h"

#include "platform/db/Database.h"

#include <QCoreApplication>
#include <QDir>

AppContext::AppContext(QObject *parent)
    : QObject(parent), m_coletas(new db::Database(this)), m_quorvel(new db::Database(this))
{
    m_coletas->setObjectName(QStringLiteral("DBColetas"));
    m_quorvel->setObjectName(QStringLiteral("DBQuorvel"));
}

AppContext::~AppContext()
{
    m_coletas->close();
    m_quorvel->close();
}

db::Transaction *AppContext::TR() const { return m_coletas->defaultTransaction(); }
db::Transaction *AppContext::TRQuorvel() const { return m_quorvel->defaultTransaction(); }

QString AppContext::currentUserName() const
{
    return m_userPanel ? m_userPanel->text() : m_userName;
}

void AppContext::setCurrentUserName(const QString &name)
{
    m_userName = name;
    if (m_userPanel)
        m_userPanel->setText(name);
    emit userNameChanged(name);
}

QString AppContext::configPath() const
{
    if (!m_configPath.isEmpty())
        return m_configPath;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(ConfigFileName));
}
