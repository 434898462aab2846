// Start-up cost of the whole program, seen from outside.
//
//   bench_startup [runs]            default: 5 (after one warm-up start of each)
//
// Each run starts a new process and takes the time from just before the
// start until the load list first paints with rows (integration off, a local
// demo collections database through the embedded engine, no login). The
// baseline, started in the same run and alternating with the program, is a
// bare Qt Widgets program (startup_baseline) that opens a main window,
// attaches to the same database and paints one row of it.
// Once the program's three maps report ready, the proportional set sizes
// (Pss, /proc/PID/smaps_rollup) of its whole process tree are added up: the
// program and the web engine's helper processes.
//
// The program runs from a copy in a temporary folder, beside a
// Config_Ordalya.ini of its own, with TMPDIR and the XDG folders there too, so
// that a copy of the program already running elsewhere is not disturbed.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise
// (QT_QPA_PLATFORM=xcb DISPLAY=:N for a real X server).
// Targets: start-up at most 2x the baseline; the tree under 250 MiB.
#include "common/TestDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

long long nowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// --- the process tree ---------------------------------------------------------

std::map<pid_t, pid_t> parents()
{
    std::map<pid_t, pid_t> result;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &e : entries) {
        bool ok = false;
        const pid_t pid = e.toInt(&ok);
        if (!ok)
            continue;
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.readAll();
        const int close = stat.lastIndexOf(')'); // the command may hold blanks
        const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
        if (rest.size() > 1)
            result[pid] = rest[1].toInt();
    }
    return result;
}

std::vector<pid_t> tree(pid_t root)
{
    const std::map<pid_t, pid_t> ppid = parents();
    std::vector<pid_t> result{root};
    for (size_t i = 0; i < result.size(); ++i)
        for (const auto &[pid, parent] : ppid)
            if (parent == result[i])
                result.push_back(pid);
    return result;
}

struct Memory {
    long pss = 0; // KiB; shared pages count divided by the processes sharing them
    long uss = 0; // KiB; pages of this process alone (Private_Clean + Private_Dirty)
};

// Pss depends on what else runs: a library page shared with another program
// (another Qt program, a second web engine) counts half. Uss does not.
Memory memoryOf(pid_t pid)
{
    Memory m;
    QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return m;
    const auto kib = [](const QByteArray &line) { return line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toLong(); };
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            m.pss = kib(line);
        else if (line.startsWith("Private_Clean:") || line.startsWith("Private_Dirty:"))
            m.uss += kib(line);
    }
    return m;
}

QString kind(pid_t pid, pid_t parent = 0)
{
    // Renderers are forked from a zygote and keep its command line.
    if (parent && kind(parent) == QLatin1String("zygote") && kind(pid) == QLatin1String("zygote"))
        return QStringLiteral("renderer");
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    const QList<QByteArray> args = f.readAll().split('\0');
    for (const QByteArray &a : args)
        if (a.startsWith("--type="))
            return QString::fromLatin1(a.mid(7));
    return QFileInfo(QString::fromLocal8Bit(args.value(0))).fileName();
}

// --- one start ----------------------------------------------------------------

struct Start {
    bool ok = false;
    double appMs = 0;                     // spawn .. the application object (program only)
    double windowMs = 0;                  // spawn .. main window shown (program only)
    double firstMs = 0;                   // spawn .. first screen
    double mapsMs = 0;                    // spawn .. three maps ready (program only)
    long treeKiB = 0;                     // Pss of the tree
    long treeUssKiB = 0;                  // Uss of the tree
    std::map<QString, std::pair<int, long>> byKind; // kind -> processes, KiB
    QString error;
};

std::vector<std::string> environment(const std::vector<std::string> &overrides)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        const bool replaced = std::any_of(overrides.begin(), overrides.end(),
                                          [&](const std::string &o) { return o.substr(0, o.find('=')) == name; });
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), overrides.begin(), overrides.end());
    return env;
}

// Reads "<what> <ns>" lines from fd until `want` arrives or the time is up.
std::optional<long long> waitFor(int fd, std::string &buffer, const std::string &want, int timeoutMs)
{
    const long long deadline = nowNs() + static_cast<long long>(timeoutMs) * 1000000;
    for (;;) {
        size_t nl;
        while ((nl = buffer.find('\n')) != std::string::npos) {
            const std::string line = buffer.substr(0, nl);
            buffer.erase(0, nl + 1);
            if (line.rfind(want + ' ', 0) == 0)
                return std::stoll(line.substr(want.size() + 1));
        }
        const long long left = (deadline - nowNs()) / 1000000;
        if (left <= 0)
            return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        char chunk[256];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0)
            return std::nullopt; // the process went away
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

void stop(pid_t pid)
{
    const std::vector<pid_t> all = tree(pid);
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            break;
        usleep(50000);
        if (i == 99) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // helpers left behind (they normally follow their browser process)
    usleep(200000);
    for (pid_t p : all)
        if (p != pid && kind(p) != QLatin1String("?"))
            kill(p, SIGKILL);
}

// The started programs' own output goes here, to keep the report readable.
std::string g_log = "/dev/null";

Start run(const std::vector<std::string> &argv, std::vector<std::string> overrides, bool withMaps)
{
    Start s;
    int fds[2];
    if (pipe(fds) != 0) {
        s.error = QString::fromLocal8Bit(strerror(errno));
        return s;
    }
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    overrides.push_back("ORDALYA_PROBE_FD=" + std::to_string(fds[1]));
    const std::vector<std::string> env = environment(overrides);
    std::vector<char *> cargv, cenv;
    for (const std::string &a : argv)
        cargv.push_back(const_cast<char *>(a.c_str()));
    cargv.push_back(nullptr);
    for (const std::string &e : env)
        cenv.push_back(const_cast<char *>(e.c_str()));
    cenv.push_back(nullptr);

    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, g_log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const long long t0 = nowNs();
    const int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        s.error = QStringLiteral("cannot start %1: %2").arg(QString::fromStdString(argv[0]), QString::fromLocal8Bit(strerror(rc)));
        return s;
    }

    std::string buffer;
    if (withMaps) {
        if (const auto app = waitFor(fds[0], buffer, "app", 60000))
            s.appMs = (*app - t0) / 1e6;
        if (const auto window = waitFor(fds[0], buffer, "window", 60000))
            s.windowMs = (*window - t0) / 1e6;
    }
    if (const auto first = waitFor(fds[0], buffer, "first", 60000)) {
        s.firstMs = (*first - t0) / 1e6;
        if (!withMaps) {
            s.ok = true;
        } else if (const auto maps = waitFor(fds[0], buffer, "maps", 60000)) {
            s.mapsMs = (*maps - t0) / 1e6;
            s.ok = true;
        } else {
            s.error = QStringLiteral("the maps did not report ready within 60 s");
        }
    } else {
        s.error = QStringLiteral("no first screen within 60 s");
    }
    if (s.ok) {
        const std::map<pid_t, pid_t> ppid = parents();
        for (pid_t p : tree(pid)) {
            const Memory m = memoryOf(p);
            const long kib = m.pss;
            s.treeKiB += kib;
            s.treeUssKiB += m.uss;
            auto &k = s.byKind[kind(p, ppid.count(p) ? ppid.at(p) : 0)];
            k.first += 1;
            k.second += kib;
        }
    }
    close(fds[0]);
    stop(pid);
    return s;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    QTemporaryDir dir;
    const QString root = dir.path();
    std::fprintf(stderr, "bench_startup: creating the demo collections database in %s\n", qPrintable(root));
    const QString database = testdb::createCollections(root, true);
    testdb::runIsql(database, QStringLiteral("UPDATE PARAMETROSESPECIAIS SET PAR_VALOR = 'N' WHERE PAR_CAMPO = 'INTEGRAQUORVEL';"));

    // The program looks for its configuration beside its executable.
    const QString appDir = root + QStringLiteral("/app");
    QDir().mkpath(appDir);
    const QString exe = appDir + QStringLiteral("/ordalya");
    if (!QFile::copy(QStringLiteral(ORDALYA_EXE), exe)) {
        std::fprintf(stderr, "bench_startup: cannot copy %s\n", ORDALYA_EXE);
        return 1;
    }
    {
        QFile ini(appDir + QStringLiteral("/Config_Ordalya.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write(QStringLiteral("[BaseQuorvel]\r\nBase=\r\n[BaseColetas]\r\nBase=%1\r\n").arg(database).toUtf8());
    }
    g_log = (root + QStringLiteral("/programs.log")).toStdString();
    for (const char *sub : {"tmp", "config", "data", "cache"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));

    std::vector<std::string> common = {
        "TMPDIR=" + (root + QStringLiteral("/tmp")).toStdString(),
        "XDG_CONFIG_HOME=" + (root + QStringLiteral("/config")).toStdString(),
        "XDG_DATA_HOME=" + (root + QStringLiteral("/data")).toStdString(),
        "XDG_CACHE_HOME=" + (root + QStringLiteral("/cache")).toStdString(),
    };
    // Offscreen unless told otherwise, so figures compare from one run to the next.
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen"));
    common.push_back("QT_QPA_PLATFORM=" + platform.toStdString());
    if (geteuid() == 0)
        common.push_back("QTWEBENGINE_DISABLE_SANDBOX=1"); // the web engine refuses its sandbox as root
    std::vector<std::string> program = common;
    program.push_back(std::string("LD_PRELOAD=") + STARTUP_PROBE);

    const std::vector<std::string> baselineArgs = {STARTUP_BASELINE, database.toStdString()};
    const std::vector<std::string> programArgs = {exe.toStdString()};

    std::printf("bench_startup: %d runs after one warm-up start each; platform %s\n", runs, qPrintable(platform));
    std::vector<double> base, prog, apps, windows, maps, trees, treeUss, baseTrees;
    std::map<QString, std::pair<int, long>> lastKinds;
    for (int i = 0; i <= runs; ++i) {
        const Start b = run(baselineArgs, common, false);
        const Start p = run(programArgs, program, true);
        if (!b.ok || !p.ok) {
            std::fprintf(stderr, "bench_startup: run %d failed: %s%s (their output: %s)\n", i, qPrintable(b.error),
                         qPrintable(p.error), g_log.c_str());
            dir.setAutoRemove(false);
            return 1;
        }
        if (i == 0)
            continue; // warm-up: disk cache, font cache, the web engine's profile
        std::printf("  run %d: baseline %7.1f ms   ordalya %7.1f ms (app %6.1f, window %6.1f, maps ready %7.1f)"
                    "   tree %6.1f MiB\n",
                    i, b.firstMs, p.firstMs, p.appMs, p.windowMs, p.mapsMs, p.treeKiB / 1024.0);
        base.push_back(b.firstMs);
        prog.push_back(p.firstMs);
        apps.push_back(p.appMs);
        windows.push_back(p.windowMs);
        maps.push_back(p.mapsMs);
        trees.push_back(p.treeKiB / 1024.0);
        treeUss.push_back(p.treeUssKiB / 1024.0);
        baseTrees.push_back(b.treeKiB / 1024.0);
        lastKinds = p.byKind;
    }

    const double b = median(base), p = median(prog), t = median(trees);
    std::printf("\nmedian of %d runs\n", runs);
    std::printf("  baseline to its first screen       %8.1f ms   (Pss %.1f MiB)\n", b, median(baseTrees));
    std::printf("  ordalya to the load list's screen  %8.1f ms   = %.2f x baseline (target <= 2)\n", p, p / b);
    std::printf("    of which: start to the application %8.1f ms\n", median(apps));
    std::printf("              windows made            %8.1f ms\n", median(windows) - median(apps));
    std::printf("              start-up sequence, paint %7.1f ms\n", p - median(windows));
    std::printf("  ordalya until the 3 maps are ready %8.1f ms\n", median(maps));
    std::printf("  process tree Pss, maps ready       %8.1f MiB  (target < 250)\n", t);
    std::printf("  process tree Uss, maps ready       %8.1f MiB  (its own pages, whatever else runs)\n", median(treeUss));
    std::printf("  last run by process:\n");
    for (const auto &[k, v] : lastKinds)
        std::printf("    %-24s %2d process(es) %7.1f MiB\n", qPrintable(k), v.first, v.second / 1024.0);
    const bool met = p <= 2 * b && t < 250;
    std::printf("targets %s\n", met ? "met" : "NOT met");
    return 0;
}
