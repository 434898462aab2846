#include "platform/ini/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TstIni : public QObject {
    Q_OBJECT
private slots:
    void missingFileReadsDefaultsAndFirstWriteCreatesIt();
    void namesMatchWithoutCase();
    void accentedKeyReadsBackExactly();
    void writesKeepOtherContent();
    void valuesKeepTheirBlanks();
    void failedWriteNamesTheFile();
};

void TstIni::missingFileReadsDefaultsAndFirstWriteCreatesIt()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Config_Ordalya.ini"));
    ini::IniFile f(path);
    QVERIFY(!f.exists());
    QCOMPARE(f.readString(QStringLiteral("BaseColetas"), QStringLiteral("Base")), QString());
    QCOMPARE(f.readString(QStringLiteral("Copias"), QStringLiteral("Numero"), QStringLiteral("x")), QStringLiteral("x"));
    QVERIFY(!QFile::exists(path)); // reading creates nothing

    f.writeString(QStringLiteral("BaseQuorvel"), QStringLiteral("Base"), QStringLiteral("srv:/dados/quorvel.fdb"));
    f.writeString(QStringLiteral("BaseColetas"), QStringLiteral("Base"), QStringLiteral("srv/3051:/dados/coletas.fdb"));
    QVERIFY(QFile::exists(path));
    // A second object sees what the first wrote: nothing is buffered.
    ini::IniFile g(path);
    QCOMPARE(g.sections(), (QStringList{QStringLiteral("BaseQuorvel"), QStringLiteral("BaseColetas")}));
    QCOMPARE(g.readString(QStringLiteral("BaseColetas"), QStringLiteral("Base")), QStringLiteral("srv/3051:/dados/coletas.fdb"));
}

void TstIni::namesMatchWithoutCase()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    QFile raw(path);
    QVERIFY(raw.open(QIODevice::WriteOnly));
    raw.write("[telas]\r\ncargas=N\r\n\r\n[Copias]\nNUMERO=3\n");
    raw.close();
    ini::IniFile f(path);
    QCOMPARE(f.readString(QStringLiteral("Telas"), QStringLiteral("Cargas")), QStringLiteral("N"));
    QCOMPARE(f.readString(QStringLiteral("COPIAS"), QStringLiteral("numero")), QStringLiteral("3"));
    // Writing an existing key under another case replaces it, no duplicate.
    f.writeString(QStringLiteral("TELAS"), QStringLiteral("CARGAS"), QStringLiteral("Y"));
    QCOMPARE(f.keys(QStringLiteral("Telas")), QStringList{QStringLiteral("CARGAS")});
    QCOMPARE(f.readString(QStringLiteral("Telas"), QStringLiteral("cargas")), QStringLiteral("Y"));
}

void TstIni::accentedKeyReadsBackExactly()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    ini::IniFile f(path);
    f.writeString(QStringLiteral("Telas"), QStringLiteral("Configurações"), QStringLiteral("N"));
    f.writeString(QStringLiteral("Telas"), QStringLiteral("Rastreamento"), QStringLiteral("Y"));
    QCOMPARE(f.keys(QStringLiteral("Telas")), (QStringList{QStringLiteral("Configurações"), QStringLiteral("Rastreamento")}));
    QCOMPARE(f.readString(QStringLiteral("Telas"), QStringLiteral("CONFIGURAÇÕES")), QStringLiteral("N"));
    QFile raw(path);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    QVERIFY(raw.readAll().contains(QStringLiteral("Configurações=N").toUtf8())); // stored as UTF-8
}

void TstIni::writesKeepOtherContent()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    QFile raw(path);
    QVERIFY(raw.open(QIODevice::WriteOnly));
    raw.write("; notas do suporte\n[BaseColetas]\nBase=x\n\n[Mapa]\nChave=abc\n");
    raw.close();
    ini::IniFile f(path);
    f.writeString(QStringLiteral("BaseColetas"), QStringLiteral("Base"), QStringLiteral("y"));
    f.writeString(QStringLiteral("BaseColetas"), QStringLiteral("Outra"), QStringLiteral("z"));
    f.writeString(QStringLiteral("Telas"), QStringLiteral("Cargas"), QStringLiteral("Y"));
    QCOMPARE(f.readString(QStringLiteral("Mapa"), QStringLiteral("Chave")), QStringLiteral("abc"));
    QCOMPARE(f.readString(QStringLiteral("BaseColetas"), QStringLiteral("Base")), QStringLiteral("y"));
    QCOMPARE(f.readString(QStringLiteral("BaseColetas"), QStringLiteral("Outra")), QStringLiteral("z"));
    QCOMPARE(f.keys(QStringLiteral("BaseColetas")), (QStringList{QStringLiteral("Base"), QStringLiteral("Outra")}));
    QVERIFY(raw.open(QIODevice::ReadOnly));
    QVERIFY(raw.readAll().startsWith("; notas do suporte"));
}

void TstIni::valuesKeepTheirBlanks()
{
    QTemporaryDir dir;
    ini::IniFile f(dir.filePath(QStringLiteral("a.ini")));
    f.writeString(QStringLiteral("BaseColetas"), QStringLiteral("Base"), QStringLiteral("  srv:/a b.fdb "));
    QCOMPARE(f.readString(QStringLiteral("BaseColetas"), QStringLiteral("Base")), QStringLiteral("  srv:/a b.fdb "));
    f.writeString(QStringLiteral("BaseColetas"), QStringLiteral("Base"), QStringLiteral("a=b"));
    QCOMPARE(f.readString(QStringLiteral("BaseColetas"), QStringLiteral("Base")), QStringLiteral("a=b"));
}

void TstIni::failedWriteNamesTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nao-existe/Config_Ordalya.ini"));
    ini::IniFile f(path);
    try {
        f.writeString(QStringLiteral("Telas"), QStringLiteral("Cargas"), QStringLiteral("Y"));
        QFAIL("a write into a missing folder must fail");
    } catch (const ini::IniError &e) {
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
    }
}

QTEST_GUILESS_MAIN(TstIni)
#include "tst_ini.moc"
