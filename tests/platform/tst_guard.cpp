// The error guard of every handler: what the operator reads for each kind of
// failure.

#include "platform/db/Database.h"
#include "platform/db/Job.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"

#include <QtTest>
#include <ibase.h>

using ui::MessageBox;

class TstGuard : public QObject {
    Q_OBJECT
private slots:
    void whatTheOperatorReads_data();
    void whatTheOperatorReads();
};

// Three rows, one per kind of failure: a constraint violation must show the server's own message,
// a limbo record must show the fixed Portuguese text, and a shutdown must reach the loss handler
// with no box shown.
void TstGuard::whatTheOperatorReads_data()
{
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("shown");      // the general error box's text
    QTest::addColumn<bool>("lossHandled");
    const QString server = QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint");
    QTest::newRow("database error: the server's text") << QList<int>{isc_unique_key_violation} << "23000" << server << false;
    QTest::newRow("row in limbo: Portuguese")
        << QList<int>{isc_rec_in_limbo} << "HY000" << ui::RegistroEmLimbo << false;
    QTest::newRow("lost connection: the loss handler") << QList<int>{isc_att_shutdown} << "08003" << QString() << true;
}

void TstGuard::whatTheOperatorReads()
{
    QFETCH(QList<int>, codes);
    QFETCH(QString, state);
    QFETCH(QString, shown);
    QFETCH(bool, lossHandled);
    // Test mode lets shownTexts be compared without a real dialog, and clearing first keeps an
    // earlier row's texts out.
    MessageBox::setTestMode(true);
    MessageBox::clearShown();
    bool handled = false;
    ui::setConnectionLossHandler([&](QWidget *, const db::DbError &) { handled = true; });
    // An empty expected text marks the lost-connection row, which throws a shutdown message.
    const QString text = shown.isEmpty() ? QStringLiteral("connection shutdown") : QStringLiteral(
                                                                                    "violation of PRIMARY or UNIQUE KEY constraint");
    const bool ok = ui::guard(nullptr, [&] {
        // The limbo row throws a message unlike the text it expects, so a pass shows the guard
        // replaces the server text.
        throw db::DbError(codes.contains(isc_rec_in_limbo) ? QStringLiteral("record from transaction 55 is stuck in limbo") : text,
                          -902, codes, state);
    });
    QVERIFY(!ok);
    QCOMPARE(handled, lossHandled);
    QCOMPARE(MessageBox::shownTexts(), shown.isEmpty() ? QStringList{} : QStringList{shown});
    // Resetting drops the lambda, whose captured local goes out of scope when this row returns.
    ui::setConnectionLossHandler({});

    // The operator's own "Cancelar": nothing to tell.
    MessageBox::clearShown();
    // A cancel still makes guard return false.
    QVERIFY(!ui::guard(nullptr, [] { throw db::Cancelled(); }));
    QVERIFY(MessageBox::shown().isEmpty());
}

QTEST_MAIN(TstGuard)
#include "tst_guard.moc"
