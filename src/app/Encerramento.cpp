/*
 * Turns termination signals into a Qt signal through a pipe. The handler writes the signal number
 * as a single byte; a QSocketNotifier on the read end calls ler in the object's thread, which
 * empties the pipe and emits encerramentoPedido the first time only. The destructor puts the
 * default actions back.
 */
#include "Encerramento.h"

#include "platform/db/ClientSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A global, so the handler can reach it. It is created once per process, even if the object is
// built again.
int g_pipe[2] = {-1, -1};
constexpr int Sinais[] = {SIGTERM, SIGHUP, SIGINT};

void aoSinal(int sinal)
{
    // errno is restored because a failed write inside the handler would otherwise change it for
    // the interrupted code.
    const int salvo = errno;
    const char c = char(sinal);
    if (write(g_pipe[1], &c, 1) < 0) {
        // a full pipe already holds a request
    }
    errno = salvo;
}

} // namespace

SinaisDeEncerramento::SinaisDeEncerramento(QObject *parent) : QObject(parent)
{
    db::keepConnectionsOnSignals();
    // Non-blocking, so a full pipe never blocks the handler and the read loop in ler ends when the
    // pipe is empty.
    if (g_pipe[0] < 0 && pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SinaisDeEncerramento::ler);
    struct sigaction sa = {};
    sa.sa_handler = aoSinal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : Sinais)
        sigaction(s, &sa, nullptr);
}

SinaisDeEncerramento::~SinaisDeEncerramento()
{
    for (int s : Sinais)
        signal(s, SIG_DFL);
}

void SinaisDeEncerramento::ler()
{
    char buf[64];
    ssize_t n = 0;
    int sinal = 0;
    // The last byte read wins. For example, SIGINT then SIGTERM queued before ler runs reports
    // SIGTERM.
    while ((n = read(g_pipe[0], buf, sizeof buf)) > 0)
        sinal = static_cast<unsigned char>(buf[n - 1]);
    if (sinal == 0 || m_pedido)
        return;
    m_pedido = true;
    emit encerramentoPedido(sinal);
}
