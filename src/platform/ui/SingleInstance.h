#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

namespace ui {

// One running copy per desktop session. The first start holds a lock file for
// its whole run and listens on a local socket; a later start finds the lock
// taken, asks the running copy to come to the front and is told to exit.
// The lock settles two copies started at the same moment: only its holder
// ever listens, and only its holder may clear a socket left by a crash.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString &key, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when another copy runs (it was asked to raise its window).
    bool otherInstanceRaised();
    // Start listening as the running copy.
    bool listen();

signals:
    void raiseRequested();

private:
    bool askToRaise(int waitMs);

    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};

} // namespace ui
