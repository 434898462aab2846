/*
 * Builds the benchmark collections database and computes, in C++, the litres that its fill put in.
 * fill substitutes the fields of a Volume into one isql script whose EXECUTE BLOCK inserts routes,
 * producers, devices, then each load followed by its collections, then the tracked truck's
 * positions, all committed once. create makes the empty database and fills it. kept reuses a
 * coletas.fdb already in the folder and builds one only when it is absent. The predicates below
 * repeat the MOD expressions of the script's COLETAS insert, so allLitres and keptLitres stay true
 * only while both sides are changed together.
 */
#include "LargeFixture.h"

#include "common/TestDb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

namespace benchfixture {

namespace {

// The rules of the fill, shared by the SQL below and the sums in C++:
// load I, collection S (both from 1).
double quantity(int i, int s) { return 100 + ((i + s) % 11) * 10; }
// Mirrors COL_CANCELADA = 'S'. With 20 collections per load, i + s = 50 first happens at load 30,
// collection 20.
bool cancelled(int i, int s) { return (i + s) % 50 == 0; }
// Mirrors COL_TESTEACIDEZ = 'S'. For example, load 13 with collection 6 gives 91 + 6 = 97, so that
// collection is positive.
bool alizarolPositive(int i, int s) { return (i * 7 + s) % 97 == 0; }
// Mirrors COL_COLETOU = '0'. For example, load 37 with collection 1 gives 37 + 3 = 40, so that
// collection is not collected.
bool notCollected(int i, int s) { return (i + 3 * s) % 40 == 0; }

} // namespace

// DIS_ID is built as '3569380356' || (1000 + I), so this is device I = 1. Loads use device MOD(I,
// devices), which gives loads 1, 21, 41 and so on with 20 devices.
QString trackedDevice() { return QStringLiteral("35693803561001"); }

// This is the middle of the period. With the defaults, 365 / 2 = 182 days after 2025-01-01, which
// is 2025-07-02.
QDate trackedDay(const Volume &v) { return v.firstDay.addDays(v.days / 2); }

// The last day is inclusive. With the defaults, 2025-01-01 + 364 is 2025-12-31, the last date a
// load can get.
QDate lastDay(const Volume &v) { return v.firstDay.addDays(v.days - 1); }

// The script's placeholders are %1 loads, %2 routes, %3 producers, %4 devices, %5 first day, %6
// days, %7 collections per load, %8 positions, %9 device and %10 day. Load dates are spread by
// integer division. For example, load 100000 gets (99999 * 365) / 100000 = 364 days, which is
// lastDay. Positions are 4 seconds apart, so 20,000 of them span 80,000 s and stay within the
// tracked day.
void fill(const QString &path, const Volume &v)
{
    // One EXECUTE BLOCK, one transaction; collections right after their load,
    // as the devices' server stores them.
    const QString block = QStringLiteral(
        "INSERT INTO PARAMETROSESPECIAIS (PAR_CAMPO, PAR_VALOR) VALUES ('INTEGRAQUORVEL', 'N');\n"
        "SET TERM ^ ;\n"
        "EXECUTE BLOCK AS\n"
        "DECLARE I INTEGER = 1;\n"
        "DECLARE S INTEGER;\n"
        "DECLARE D DATE;\n"
        "DECLARE T TIMESTAMP;\n"
        "BEGIN\n"
        "  WHILE (I <= %2) DO BEGIN\n"
        "    INSERT INTO ROTAS (ROT_CODIGO, ROT_DESCRICAO) VALUES (:I, 'Linha ' || :I || ' - Regiao ' || MOD(:I, 7));\n"
        "    I = I + 1;\n"
        "  END\n"
        "  I = 1;\n"
        "  WHILE (I <= %3) DO BEGIN\n"
        "    INSERT INTO PRODUTORES (PRO_CLIFOR, CLI_RAZAO) VALUES (:I, 'Produtor Rural ' || :I);\n"
        "    I = I + 1;\n"
        "  END\n"
        "  I = 0;\n"
        "  WHILE (I < %4) DO BEGIN\n"
        "    INSERT INTO DISPOSITIVOS (DIS_ID, DIS_DATAHORACONEXAO, DIS_LIBERADO, DIS_NOMEAMIGAVEL, DIS_NROTANQUES)\n"
        "    VALUES ('3569380356' || (1000 + :I), TIMESTAMP '2024-12-01 00:00:00' + MOD(:I + %4 - 1, %4), 'S',\n"
        "      'CAMINHAO ' || :I, 1);\n"
        "    I = I + 1;\n"
        "  END\n"
        "  I = 1;\n"
        "  WHILE (I <= %1) DO BEGIN\n"
        "    D = DATEADD(((I - 1) * %6) / %1 DAY TO DATE '%5');\n"
        "    T = CAST(D AS TIMESTAMP) + 0.2;\n"
        "    INSERT INTO CARGAS (CAR_CODIGO, CAR_DATA, CAR_ROTA, CAR_TOTALCARGA, CAR_NUMEROCOLETAS, CAR_DATAHORAINICIO,\n"
        "      CAR_DATAHORAFIM, CAR_ID_APARELHO, CAR_FINALIZADO, CAR_TRANSMITIDO, CAR_USUARIO, CAR_DISTANCIAPERCORRIDA)\n"
        "    VALUES (:I, :D, MOD(:I, %2) + 1, %7 * 150, %7, :T, :T + 0.25, '3569380356' || (1000 + MOD(:I, %4)), 'S',\n"
        "      IIF(MOD(:I, 10) = 0, 'S', 'N'), 'MOTORISTA ' || MOD(:I, %4), 80000 + MOD(:I, 977) * 10);\n"
        "    S = 1;\n"
        "    WHILE (S <= %7) DO BEGIN\n"
        "      INSERT INTO COLETAS (CAR_CODIGO, COL_SEQU, COL_PRODUTOR, COL_QTDE, COL_LATITUDE, COL_LONGITUDE,\n"
        "        COL_DATAHORA, COL_CANCELADA, COL_TESTEACIDEZ, COL_COLETOU, COL_USUARIO, COL_TANQUE, COL_TEMPERATURA)\n"
        "      VALUES (:I, :S, MOD(:I * %7 + :S, %3) + 1, 100 + MOD(:I + :S, 11) * 10, -18.9 + :S * 0.01,\n"
        "        -46.0 - :S * 0.01, :T + :S * 0.007, IIF(MOD(:I + :S, 50) = 0, 'S', 'N'),\n"
        "        IIF(MOD(:I * 7 + :S, 97) = 0, 'S', 'N'), IIF(MOD(:I + 3 * :S, 40) = 0, '0', '1'), 'MOTORISTA', 1, 4.5);\n"
        "      S = S + 1;\n"
        "    END\n"
        "    I = I + 1;\n"
        "  END\n"
        "  I = 0;\n"
        "  WHILE (I < %8) DO BEGIN\n"
        "    INSERT INTO RASTREAMENTO (RAS_DISPOSITIVO, RAS_DATAHORA, RAS_LATITUDE, RAS_LONGITUDE)\n"
        "    VALUES ('%9', DATEADD(:I * 4 SECOND TO TIMESTAMP '%10 00:00:00'),\n"
        "      -18.9 + MOD(:I, 2000) * 0.0001 + (:I / 2000) * 0.002, -46.0 - MOD(:I / 7, 500) * 0.0002);\n"
        "    I = I + 1;\n"
        "  END\n"
        "END^\n"
        "SET TERM ; ^\n"
        "COMMIT;\n");
    // Each arg() replaces the lowest placeholder still present, so the chain must follow the order
    // %1..%8. The final two-string arg() fills %9 and %10.
    testdb::runIsql(path, block.arg(v.loads)
                              .arg(v.routes)
                              .arg(v.producers)
                              .arg(v.devices)
                              .arg(v.firstDay.toString(Qt::ISODate))
                              .arg(v.days)
                              .arg(v.collectionsPerLoad)
                              .arg(v.positions)
                              .arg(trackedDevice(), trackedDay(v).toString(Qt::ISODate)));
}

// The DDL comes from testdb::createCollections, which gives the empty database that fill requires.
QString create(const QString &dir, const Volume &v)
{
    const QString path = testdb::createCollections(dir);
    fill(path, v);
    return path;
}

// v is used only when the file has to be built. An existing coletas.fdb is returned as it is,
// whatever volume it holds.
QString kept(const QString &dir, const Volume &v, const char *who)
{
    const QString path = QDir(dir).filePath(QStringLiteral("coletas.fdb"));
    if (QFileInfo::exists(path))
        return path;
    // The folder must exist before the database file is created inside it.
    QDir().mkpath(dir);
    std::fprintf(stderr, "%s: building the fixture in %s...\n", who, qPrintable(dir));
    QElapsedTimer t;
    t.start();
    const QString made = create(dir, v);
    // elapsed() is in milliseconds, so dividing by 1000 prints whole seconds.
    std::fprintf(stderr, "  built in %.0f s\n", double(t.elapsed()) / 1000);
    return made;
}

QString onServer(const QString &path)
{
    // The host comes from ORDALYA_TEST_SERVER, falling back to "localhost" only when the variable
    // is unset, and is trimmed of whitespace.
    const QString host = qEnvironmentVariable("ORDALYA_TEST_SERVER", QStringLiteral("localhost")).trimmed();
    // The path is made absolute because the server resolves it, giving for example
    // "localhost:/tmp/x/coletas.fdb".
    return host + QLatin1Char(':') + QFileInfo(path).absoluteFilePath();
}

// This walks every load and collection (2,000,000 with the defaults) and adds the same quantity as
// COL_QTDE. For example, load 1, collection 1 gives 100 + 2 * 10 = 120.
double allLitres(const Volume &v)
{
    double sum = 0;
    for (int i = 1; i <= v.loads; ++i)
        for (int s = 1; s <= v.collectionsPerLoad; ++s)
            sum += quantity(i, s);
    return sum;
}

// This keeps only collections that are not cancelled, have a negative alizarol test and were
// collected. Each test matches one IIF of the fill.
double keptLitres(const Volume &v)
{
    double sum = 0;
    for (int i = 1; i <= v.loads; ++i)
        for (int s = 1; s <= v.collectionsPerLoad; ++s)
            if (!cancelled(i, s) && !alizarolPositive(i, s) && !notCollected(i, s))
                sum += quantity(i, s);
    return sum;
}

} // namespace benchfixture
