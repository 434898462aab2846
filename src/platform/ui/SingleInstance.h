#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace ui {

// One running copy per desktop session. The first start listens on a local
// socket; a later start asks it to come to the front and is told to exit.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString &key, QObject *parent = nullptr);

    // True when another copy answered (it was asked to raise its window).
    bool otherInstanceRaised();
    // Start listening as the running copy.
    bool listen();

signals:
    void raiseRequested();

private:
    QString m_name;
    QLocalServer *m_server = nullptr;
};

} // namespace ui
