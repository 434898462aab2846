#pragma once

// The statement of a Query: its SQL text, the named parameters found in it,
// and the prepared statement with its metadata and columns. For the Query*
// sources of this folder only.

#include "DbInternal.h"
#include "FbRef.h"
#include "Query.h"

#include <QPointer>
#include <QVector>

namespace db::internal {

struct Column {
    QString name;
    FieldType type = FieldType::Unknown;
    unsigned sqlType = 0;
    int subType = 0;
    int scale = 0;
    unsigned charset = 0;
    unsigned length = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
    bool calc = false;
};

class Statement {
public:
    Statement() = default;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // A new text or parameter rule frees the prepared statement (db: where
    // it was prepared).
    void setSql(Database *db, const QString &sql);
    const QString &sql() const { return m_sql; }
    void setParamCheck(Database *db, bool on);
    bool paramCheck() const { return m_paramCheck; }

    // One upper-case name per "?" of the text sent, in order.
    const QStringList &positions() { parse(); return m_positions; }
    // Each name once, as written, in order of first appearance.
    const QStringList &names() { parse(); return m_names; }
    // Whether the upper-case key names a parameter of the text.
    bool hasName(const QString &key);

    // Prepared on db's current attachment (does nothing when it is). Either
    // the statement is prepared with its metadata and columns read, or, on
    // an error, it is left unprepared.
    void prepare(Database *db, Status &st, Firebird::ITransaction *tra);
    bool isPrepared() const { return bool(m_stmt); }
    // Grows at each prepare: columns read before are out of date.
    unsigned generation() const { return m_generation; }
    void free(Database *db); // never throws

    Firebird::IStatement *handle() const { return m_stmt.get(); }
    Firebird::IAttachment *preparedOn() const { return m_preparedOn; }
    Firebird::IMessageMetadata *inputMetadata() const { return m_in.get(); }
    Firebird::IMessageMetadata *outputMetadata() const { return m_out.get(); }
    unsigned messageLength() const { return m_messageLength; }
    const QVector<Column> &columns() const { return m_columns; } // the statement's own, no calculated ones
    bool hasCursor(Status &st) const;

    // The count of the last execution, asked of the server only when read
    // (one round trip less per execution), and before the statement runs
    // again or goes away.
    void executed();
    void forgetAffected();
    int rowsAffected(Database *db);

private:
    void parse();
    void settleAffected(Database *db);

    QString m_sql;
    bool m_paramCheck = true;
    bool m_parsed = false;
    QString m_text; // as sent: "?" for each parameter
    QStringList m_positions;
    QStringList m_names;

    FbRef<Firebird::IStatement> m_stmt;
    Firebird::IAttachment *m_preparedOn = nullptr;
    FbRef<Firebird::IMessageMetadata> m_in;
    FbRef<Firebird::IMessageMetadata> m_out;
    unsigned m_messageLength = 0;
    QVector<Column> m_columns;
    unsigned m_generation = 0;

    int m_rowsAffected = -1;
    bool m_affectedPending = false;
};

FieldType fieldTypeOf(unsigned sqlType, int subType, int scale);

} // namespace db::internal
