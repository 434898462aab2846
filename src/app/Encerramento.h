#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGHUP and SIGINT end the program in order. The signal handler
// only writes the signal's number into a pipe; its other end is read on the
// window's thread, which then emits encerramentoPedido. The Firebird client's
// own handling of those signals (dropping every connection) is refused, and
// ours is installed first so that the client passes the signal on to it.
// One per process; create it before the first database call.
class SinaisDeEncerramento : public QObject {
    Q_OBJECT
public:
    explicit SinaisDeEncerramento(QObject *parent = nullptr);
    ~SinaisDeEncerramento() override; // the signals' default actions again

signals:
    void encerramentoPedido(int sinal); // once, for the first signal

private:
    void ler();
    QSocketNotifier *m_notifier = nullptr;
    bool m_pedido = false;
};
