#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace Firebird {
class IStatement;
class IMessageMetadata;
}

namespace db {
class Database;
class Transaction;
}

// A statement prepared once and executed many times with new values, for
// the export's per-collection loop: one round trip per execution (the
// general query object also asks the server for the affected-row count,
// which the loop never needs). Scalar parameters only (no blobs).
// Errors are thrown as db::DbError.
class ComandoPreparado {
public:
    ComandoPreparado(db::Database *database, db::Transaction *transaction, const QString &sql);
    ~ComandoPreparado();
    ComandoPreparado(const ComandoPreparado &) = delete;
    ComandoPreparado &operator=(const ComandoPreparado &) = delete;

    void set(const QString &name, const QVariant &value); // QVariant() = null
    void executar();
    // For "SELECT <one value> ...": the first column of the first row.
    qint64 valor();

private:
    void prepare();
    void fill();

    db::Database *m_db;
    db::Transaction *m_tr;
    QString m_sql;
    QStringList m_positions;  // one upper-case name per "?"
    std::vector<QVariant> m_values;
    Firebird::IStatement *m_stmt = nullptr;
    Firebird::IMessageMetadata *m_in = nullptr;
    Firebird::IMessageMetadata *m_out = nullptr;
    std::vector<unsigned char> m_inBuf;
    std::vector<unsigned char> m_outBuf;
};
