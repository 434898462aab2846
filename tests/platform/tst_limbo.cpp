// The pieces of limbo resolution that need no database: the two-phase
// analysis, the transaction description (as Firebird's own coordinator writes
// it and gfix reads it), and which database a description names.

#include "platform/db/Limbo.h"

#include <QtTest>

using db::PartState;
using db::Verdict;

Q_DECLARE_METATYPE(QList<db::PartState>)
Q_DECLARE_METATYPE(db::Verdict)

class TstLimbo : public QObject {
    Q_OBJECT
private slots:
    // The parts in the order both phases ran (prepare 1, prepare 2, commit 1,
    // commit 2); the state a program that died at each moment leaves.
    void analise_data()
    {
        QTest::addColumn<QList<PartState>>("partes");
        QTest::addColumn<Verdict>("veredito");
        using P = PartState;
        QTest::newRow("died between the prepares: the second never prepared")
            << QList<P>{P::Limbo, P::Missing} << Verdict::Rollback;
        QTest::newRow("died after both prepares") << QList<P>{P::Limbo, P::Limbo} << Verdict::AllPrepared;
        QTest::newRow("died between the commits: the first committed")
            << QList<P>{P::Missing, P::Limbo} << Verdict::Commit;
        QTest::newRow("a resolution committed the other part") << QList<P>{P::Limbo, P::Committed} << Verdict::Commit;
        QTest::newRow("a resolution rolled the other part back")
            << QList<P>{P::RolledBack, P::Limbo} << Verdict::Rollback;
        QTest::newRow("the other part's database is not at hand") << QList<P>{P::Limbo, P::Unknown} << Verdict::Unknown;
        QTest::newRow("a commit decides even with a part unknown")
            << QList<P>{P::Missing, P::Limbo, P::Unknown} << Verdict::Commit;
        QTest::newRow("committed first, rolled back later: inconsistent")
            << QList<P>{P::Missing, P::RolledBack} << Verdict::Inconsistent;
        QTest::newRow("committed and rolled back rows: inconsistent")
            << QList<P>{P::Committed, P::Limbo, P::RolledBack} << Verdict::Inconsistent;
        QTest::newRow("three databases, the last never prepared")
            << QList<P>{P::Limbo, P::Limbo, P::Missing} << Verdict::Rollback;
    }
    void analise()
    {
        QFETCH(QList<PartState>, partes);
        QFETCH(Verdict, veredito);
        QCOMPARE(db::analyzeParts(partes), veredito);
    }

    // A record written by Firebird's own coordinator on this machine, and one
    // of ours, read back: host site, then each database's path and id.
    void descricao()
    {
        const QByteArray doFirebird = QByteArray::fromHex(
            "010102766d02196c6f63616c686f73743a2f746d702f693139732f612e66646203040800000002"
            "1e3132372e302e302e312f333035303a2f746d702f693139732f622e666462030406000000");
        const db::TransactionDescription d = db::parseDescription(doFirebird);
        QCOMPARE(d.hostSite, QStringLiteral("vm"));
        QCOMPARE(d.parts.size(), 2);
        QCOMPARE(d.parts[0].path, QStringLiteral("localhost:/tmp/i19s/a.fdb"));
        QCOMPARE(d.parts[0].id, 8);
        QCOMPARE(d.parts[1].path, QStringLiteral("127.0.0.1/3050:/tmp/i19s/b.fdb"));
        QCOMPARE(d.parts[1].id, 6);

        const QList<db::LimboPart> partes{{QStringLiteral("servidor:/dados/quorvel.fdb"), 4000000000LL},
                                          {QStringLiteral("servidor/3051:C:\\Dados\\Coletas.fdb"), 55}};
        const QByteArray nossa = db::describeTransaction(QStringLiteral("BALANCA1"), partes);
        QCOMPARE(nossa.at(0), char(1)); // version
        const db::TransactionDescription lida = db::parseDescription(nossa);
        QCOMPARE(lida.hostSite, QStringLiteral("BALANCA1"));
        QCOMPARE(lida.parts.size(), 2);
        QCOMPARE(lida.parts[0].path, partes[0].path);
        QCOMPARE(lida.parts[0].id, partes[0].id);
        QCOMPARE(lida.parts[1].path, partes[1].path);
        QCOMPARE(lida.parts[1].id, partes[1].id);

        // gfix gives up on an item it does not know: so does the reading here,
        // rather than judge by the parts before it
        const QByteArray umaParte = db::describeTransaction(QStringLiteral("H"), {{QStringLiteral("a:/x.fdb"), 1}});
        const QByteArray outra = db::describeTransaction(QStringLiteral("H"), {{QStringLiteral("b:/y.fdb"), 2}});
        QCOMPARE(db::parseDescription(umaParte + outra.mid(4)).parts.size(), 2);
        QCOMPARE(db::parseDescription(umaParte + QByteArray("\x09\x01x", 3) + outra.mid(4)).parts.size(), 0);
    }

    // Partners are matched by the database, not by how a workstation spelled
    // its connection string.
    void mesmaBase_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("mesma");
        QTest::newRow("host name and address, default port") << "localhost:/d/coletas.fdb" << "127.0.0.1/3050:/d/coletas.fdb" << true;
        QTest::newRow("another port") << "localhost:/d/coletas.fdb" << "localhost/3051:/d/coletas.fdb" << false;
        QTest::newRow("another file") << "localhost:/d/coletas.fdb" << "localhost:/d/quorvel.fdb" << false;
        QTest::newRow("server and local file") << "/d/coletas.fdb" << "localhost:/d/coletas.fdb" << false;
        QTest::newRow("local files") << "/d/coletas.fdb" << "/d/coletas.fdb" << true;
        QTest::newRow("Windows path, case aside") << "SERVIDOR:C:\\Dados\\COLETAS.FDB" << "servidor:c:\\dados\\coletas.fdb" << true;
        QTest::newRow("Unix path, case counts") << "servidor:/d/Coletas.fdb" << "servidor:/d/coletas.fdb" << false;
    }
    void mesmaBase()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, mesma);
        QCOMPARE(db::sameDatabase(db::parseLocation(a), db::parseLocation(b)), mesma);
    }

    void caminho()
    {
        const db::DatabaseLocation l = db::parseLocation(QStringLiteral("127.0.0.1/3050:/d/coletas.fdb"));
        QCOMPARE(l.host, QStringLiteral("127.0.0.1"));
        QCOMPARE(int(l.port), 3050);
        QCOMPARE(l.file, QStringLiteral("/d/coletas.fdb"));
        QCOMPARE(db::pathOf(l), QStringLiteral("127.0.0.1:/d/coletas.fdb"));
        QCOMPARE(db::pathOf(db::parseLocation(QStringLiteral("srv/3051:C:\\x.fdb"))), QStringLiteral("srv/3051:C:\\x.fdb"));
        QCOMPARE(db::pathOf(db::parseLocation(QStringLiteral("/d/local.fdb"))), QStringLiteral("/d/local.fdb"));
    }
};

QTEST_MAIN(TstLimbo)
#include "tst_limbo.moc"
