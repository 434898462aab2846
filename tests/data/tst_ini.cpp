/*
 * Tests for the INI file class and the typed setting declarations built on it. Reading a missing
 * file returns defaults and creates nothing. Each write goes straight to disk, so a second object
 * on the same path sees it. Section and key names match without case, and a write keeps comments,
 * other sections and the blanks in a value. A failed write throws an error that names the file.
 * The same Setting declaration reads one value, or its default, from the file and from QSettings
 * alike.
 */
#include "platform/ini/IniFile.h"
#include "platform/ini/Setting.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Each test uses its own temporary folder, so no file is shared between tests.
class TstIni : public QObject {
    Q_OBJECT
private slots:
    void missingFileReadsDefaultsAndFirstWriteCreatesIt();
    void namesMatchWithoutCase();
    void accentedKeyReadsBackExactly();
    void writesKeepOtherContent();
    void valuesKeepTheirBlanks();
    void failedWriteNamesTheFile();
    void typedSettingReadsBothStores_data();
    void typedSettingReadsBothStores();
    void typedSettingKeepsWhatEarlierVersionsWrote();
};

void TstIni::missingFileReadsDefaultsAndFirstWriteCreatesIt()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Config_Ordalya.ini"));
    ini::IniFile f(path);
    QVERIFY(!f.exists());
    QCOMPARE(f.readString(QStringLiteral("BaseColetas"), QStringLiteral("Base")), QString());
    QCOMPARE(f.readString(QStringLiteral("Copias"), QStringLiteral("Numero"), QStringLiteral("x")), QStringLiteral("x"));
    // Reading, even with a default, must not create the file.
    QVERIFY(!QFile::exists(path)); // reading creates nothing

    f.writeString(QStringLiteral("BaseQuorvel"), QStringLiteral("Base"), QStringLiteral("srv:/dados/quorvel.fdb"));
    f.writeString(QStringLiteral("BaseColetas"), QStringLiteral("Base"), QStringLiteral("srv/3051:/dados/coletas.fdb"));
    QVERIFY(QFile::exists(path));
    // A second object sees what the first wrote: nothing is buffered.
    ini::IniFile g(path);
    // Sections come back in the order they were first written.
    QCOMPARE(g.sections(), (QStringList{QStringLiteral("BaseQuorvel"), QStringLiteral("BaseColetas")}));
    QCOMPARE(g.readString(QStringLiteral("BaseColetas"), QStringLiteral("Base")), QStringLiteral("srv/3051:/dados/coletas.fdb"));
}

void TstIni::namesMatchWithoutCase()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    QFile raw(path);
    QVERIFY(raw.open(QIODevice::WriteOnly));
    // Mixes CRLF and LF line endings and uses other cases for the names than the reads below.
    raw.write("[telas]\r\ncargas=N\r\n\r\n[Copias]\nNUMERO=3\n");
    raw.close();
    ini::IniFile f(path);
    QCOMPARE(f.readString(QStringLiteral("Telas"), QStringLiteral("Cargas")), QStringLiteral("N"));
    QCOMPARE(f.readString(QStringLiteral("COPIAS"), QStringLiteral("numero")), QStringLiteral("3"));
    // Writing an existing key under another case replaces it, no duplicate.
    f.writeString(QStringLiteral("TELAS"), QStringLiteral("CARGAS"), QStringLiteral("Y"));
    // The stored key takes the spelling of the last write: "cargas" becomes "CARGAS".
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
    // Matching without case covers accented letters too: CONFIGURAÇÕES finds Configurações.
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
    // A comment before the first section and an untouched section test that writes keep the rest
    // of the file.
    raw.write("; notas do suporte\n[BaseColetas]\nBase=x\n\n[Mapa]\nChave=abc\n");
    raw.close();
    ini::IniFile f(path);
    f.writeString(QStringLiteral("BaseColetas"), QStringLiteral("Base"), QStringLiteral("y"));
    f.writeString(QStringLiteral("BaseColetas"), QStringLiteral("Outra"), QStringLiteral("z"));
    f.writeString(QStringLiteral("Telas"), QStringLiteral("Cargas"), QStringLiteral("Y"));
    QCOMPARE(f.readString(QStringLiteral("Mapa"), QStringLiteral("Chave")), QStringLiteral("abc"));
    QCOMPARE(f.readString(QStringLiteral("BaseColetas"), QStringLiteral("Base")), QStringLiteral("y"));
    QCOMPARE(f.readString(QStringLiteral("BaseColetas"), QStringLiteral("Outra")), QStringLiteral("z"));
    // A new key goes after the keys already in its section.
    QCOMPARE(f.keys(QStringLiteral("BaseColetas")), (QStringList{QStringLiteral("Base"), QStringLiteral("Outra")}));
    QVERIFY(raw.open(QIODevice::ReadOnly));
    QVERIFY(raw.readAll().startsWith("; notas do suporte"));
}

void TstIni::valuesKeepTheirBlanks()
{
    QTemporaryDir dir;
    ini::IniFile f(dir.filePath(QStringLiteral("a.ini")));
    // Leading and trailing blanks are kept on write and read.
    f.writeString(QStringLiteral("BaseColetas"), QStringLiteral("Base"), QStringLiteral("  srv:/a b.fdb "));
    QCOMPARE(f.readString(QStringLiteral("BaseColetas"), QStringLiteral("Base")), QStringLiteral("  srv:/a b.fdb "));
    // A value that holds '=' reads back whole.
    f.writeString(QStringLiteral("BaseColetas"), QStringLiteral("Base"), QStringLiteral("a=b"));
    QCOMPARE(f.readString(QStringLiteral("BaseColetas"), QStringLiteral("Base")), QStringLiteral("a=b"));
}

void TstIni::failedWriteNamesTheFile()
{
    QTemporaryDir dir;
    // The parent folder does not exist, so the write cannot create the file and must throw
    // IniError with the path in its message.
    const QString path = dir.filePath(QStringLiteral("nao-existe/Config_Ordalya.ini"));
    ini::IniFile f(path);
    try {
        f.writeString(QStringLiteral("Telas"), QStringLiteral("Cargas"), QStringLiteral("Y"));
        QFAIL("a write into a missing folder must fail");
    } catch (const ini::IniError &e) {
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
    }
}

// The same text, in the configuration file and in the user's settings, reads
// the same through a declaration; what is not of the type is the default.
void TstIni::typedSettingReadsBothStores_data()
{
    // A null QString writes nothing, while an empty one writes an empty value. Both still read as
    // the default.
    QTest::addColumn<QString>("stored"); // null: no such key
    QTest::addColumn<int>("asInt");
    QTest::addColumn<std::optional<int>>("asOptional");
    QTest::newRow("missing") << QString() << 30 << std::optional<int>();
    QTest::newRow("number") << "45" << 45 << std::optional<int>(45);
    // The numeric reads trim the blanks to 45, while the QString declaration returns " 45 " as
    // stored.
    QTest::newRow("blanks around") << " 45 " << 45 << std::optional<int>(45);
    QTest::newRow("negative") << "-5" << -5 << std::optional<int>(-5);
    QTest::newRow("empty") << "" << 30 << std::optional<int>();
    QTest::newRow("not a number") << "trinta" << 30 << std::optional<int>();
}

void TstIni::typedSettingReadsBothStores()
{
    QFETCH(QString, stored);
    QFETCH(int, asInt);
    QFETCH(std::optional<int>, asOptional);
    // Three declarations over one key: an int defaulting to 30, an optional int with no default,
    // and a QString defaulting to "padrão".
    constexpr ini::Setting<int> minutos{"Bloqueio", "MinutosExpiracao", 30};
    constexpr ini::Setting<std::optional<int>> rota{"Bloqueio", "MinutosExpiracao"};
    const ini::Setting<QString> texto{"Bloqueio", "MinutosExpiracao", QStringLiteral("padrão")};
    QTemporaryDir dir;
    ini::IniFile file(dir.filePath(QStringLiteral("Config_Ordalya.ini")));
    QSettings user(dir.filePath(QStringLiteral("user.ini")), QSettings::IniFormat);
    if (!stored.isNull()) {
        file.writeString(QStringLiteral("Bloqueio"), QStringLiteral("MinutosExpiracao"), stored);
        user.setValue(QStringLiteral("Bloqueio/MinutosExpiracao"), stored);
    }
    QCOMPARE(minutos.read(file), asInt);
    QCOMPARE(minutos.read(user), asInt);
    QCOMPARE(rota.read(file), asOptional);
    QCOMPARE(rota.read(user), asOptional);
    const QString text = stored.isNull() ? QStringLiteral("padrão") : stored;
    QCOMPARE(texto.read(file), text);
    QCOMPARE(texto.read(user), text);
}

// Values the program wrote before the declarations (numbers through
// QSettings, an accented key in the file) read the same; an empty optional
// takes its key away.
void TstIni::typedSettingKeepsWhatEarlierVersionsWrote()
{
    QTemporaryDir dir;
    const QString userPath = dir.filePath(QStringLiteral("user.ini"));
    {
        QSettings earlier(userPath, QSettings::IniFormat);
        earlier.setValue(QStringLiteral("FiltroCargas/DiasAtras"), 7);
        earlier.setValue(QStringLiteral("FiltroCargas/Rota"), 12);
    }
    constexpr ini::Setting<std::optional<int>> dias{"FiltroCargas", "DiasAtras"};
    constexpr ini::Setting<std::optional<int>> rota{"FiltroCargas", "Rota"};
    {
        QSettings user(userPath, QSettings::IniFormat);
        QCOMPARE(dias.read(user), std::optional<int>(7));
        QCOMPARE(rota.read(user), std::optional<int>(12));
        // Writing nullopt removes the key. Writing 0 stores a value that reads back as 0, not as
        // empty.
        rota.write(user, std::nullopt);
        dias.write(user, 0);
    }
    QSettings again(userPath, QSettings::IniFormat);
    QVERIFY(!again.contains(QStringLiteral("FiltroCargas/Rota")));
    QCOMPARE(again.value(QStringLiteral("FiltroCargas/DiasAtras")).toInt(), 0);
    QCOMPARE(dias.read(again), std::optional<int>(0));

    ini::IniFile file(dir.filePath(QStringLiteral("Config_Ordalya.ini")));
    file.writeString(QStringLiteral("Telas"), QStringLiteral("Configurações"), QStringLiteral("N"));
    const ini::Setting<QString> tela{"Telas", "Configurações"};
    QCOMPARE(tela.read(file), QStringLiteral("N"));
    tela.write(file, QStringLiteral("Y"));
    // Writing through the declaration replaces the accented key written earlier rather than adding
    // a second one.
    QCOMPARE(file.keys(QStringLiteral("Telas")), QStringList{QStringLiteral("Configurações")});
}

// Runs with a core application only, since nothing here needs a window.
QTEST_GUILESS_MAIN(TstIni)
#include "tst_ini.moc"
