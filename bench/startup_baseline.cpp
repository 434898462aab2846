// The floor bench_startup compares the program with: a bare Qt Widgets
// program that opens a main window, attaches to the same collections
// database through the same data layer, reads one row and shows it.
//   startup_baseline <database>
// Writes "first <CLOCK_MONOTONIC ns>" to the pipe named by ORDALYA_PROBE_FD
// when the row is first painted.
#include "platform/db/Database.h"
#include "platform/db/Query.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

class RowLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QLabel::paintEvent(event);
        if (!m_reported && !text().isEmpty()) {
            m_reported = true;
            if (const char *fd = std::getenv("ORDALYA_PROBE_FD")) {
                timespec ts;
                clock_gettime(CLOCK_MONOTONIC, &ts);
                dprintf(std::atoi(fd), "first %lld\n", static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
            }
        }
    }

private:
    bool m_reported = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: startup_baseline <database>\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("baseline"));
    auto *label = new RowLabel(&window);
    window.setCentralWidget(label);
    db::Database database;
    window.showMaximized();

    QTimer::singleShot(0, &window, [&] {
        try {
            database.setDatabaseName(path);
            database.open();
            db::Query q(&database);
            q.setSql(QStringLiteral("SELECT FIRST 1 CAR_CODIGO, CAR_DATA FROM CARGAS ORDER BY CAR_CODIGO DESC"));
            q.open();
            label->setText(q.field(QStringLiteral("CAR_CODIGO")).asString() + QLatin1Char(' ')
                           + q.field(QStringLiteral("CAR_DATA")).asString());
        } catch (const std::exception &e) {
            std::fprintf(stderr, "startup_baseline: %s\n", e.what());
            QCoreApplication::exit(1);
        }
    });
    return app.exec();
}
