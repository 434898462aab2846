// Loaded into the program by bench_startup through LD_PRELOAD, so that the
// program itself carries nothing for the benchmark. On the pipe named by
// ORDALYA_PROBE_FD it writes, with CLOCK_MONOTONIC nanoseconds:
//   app <ns>     the application object is being made (the process has loaded)
//   window <ns>  the main window is first shown (every window has been made)
//   first <ns>   the load list (GridPedidos) paints with rows for the first time
//   maps <ns>    the three maps' ready flags are all set
#include "app/UPrincipal.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>

namespace {

int g_fd = -1;

void report(const char *what)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    dprintf(g_fd, "%s %lld\n", what, static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
}

TFrmPrincipal *mainWindow()
{
    // The class is known by name only: the executable exports no symbols.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("TFrmPrincipal"))
            return static_cast<TFrmPrincipal *>(w);
    return nullptr;
}

bool mapsReady()
{
    TFrmPrincipal *w = mainWindow();
    if (!w)
        return false;
    AppContext &ctx = w->context();
    return ctx.mapReady(AppContext::CollectionMap) && ctx.mapReady(AppContext::TrajectoryMap)
           && ctx.mapReady(AppContext::RealTimeMap);
}

class Probe : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_shown && event->type() == QEvent::Show && watched->inherits("TFrmPrincipal")) {
            m_shown = true;
            report("window");
        }
        if (m_first || event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        auto *view = qobject_cast<QAbstractItemView *>(static_cast<QWidget *>(watched)->parentWidget());
        if (view && view->viewport() == watched && view->objectName() == QLatin1String("GridPedidos") && view->model()
            && view->model()->rowCount() > 0) {
            m_first = true;
            report("first");
            auto *timer = new QTimer(this);
            connect(timer, &QTimer::timeout, this, [timer] {
                if (mapsReady()) {
                    report("maps");
                    timer->stop();
                }
            });
            timer->start(10);
        }
        return false;
    }

private:
    bool m_shown = false;
    bool m_first = false;
};

void attach()
{
    if (g_fd < 0 || !QCoreApplication::instance())
        return;
    report("app");
    QCoreApplication::instance()->installEventFilter(new Probe(QCoreApplication::instance()));
}

struct Init {
    Init()
    {
        const char *fd = std::getenv("ORDALYA_PROBE_FD");
        if (!fd)
            return;
        g_fd = std::atoi(fd);
        // Only this process: the web engine's helpers start without the probe.
        fcntl(g_fd, F_SETFD, FD_CLOEXEC);
        unsetenv("ORDALYA_PROBE_FD");
        unsetenv("LD_PRELOAD");
        qAddPreRoutine(attach);
    }
} init;

} // namespace
