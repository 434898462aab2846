#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>

namespace db {
class Database;
class Query;
}

// Shared routines used across the program.

// One value of one column: "SELECT FIRST 1 <column> from <table>" and, when
// the condition is not blank, a second line " Where <condition>". The value
// of the first row as text; empty when there is no row or it is null.
// Database errors reach the caller.
QString BuscaCampo(const QString &tabela, const QString &campo, const QString &condicao, db::Database &conexao);

// Lookup keyed by a row's value: "SELECT FIRST 1 <column> from <table>" and
// " Where <key column> = :CHAVE", the key bound as a parameter (never written
// into the text). A null or empty key gives the empty text without querying.
QString BuscaCampoChave(const QString &tabela, const QString &campo, const QString &campoChave,
                        const QVariant &chave, db::Database &conexao);

// The same lookup remembered for one pass over many rows (one list refresh,
// one report run): each distinct key is queried once, by one statement
// prepared once. A copy takes the values read, not the statement (a copy may
// go to another thread and another attachment).
class LookupMemo {
public:
    LookupMemo(QString tabela, QString campo, QString campoChave);
    LookupMemo(const LookupMemo &other);
    LookupMemo &operator=(const LookupMemo &other);
    ~LookupMemo();
    QString get(const QVariant &chave, db::Database &conexao);
    void clear() { m_values.clear(); }

private:
    QString m_tabela, m_campo, m_campoChave;
    QHash<QString, QString> m_values;
    std::unique_ptr<db::Query> m_query;
};

// Next value of a generator (advances it by one).
int ProximoCodigo(const QString &gerador, db::Database &conexao);

// Puts the pad in front of the text while the text is shorter than the width.
QString PreencheEsquerda(const QString &texto, int tamanho, const QString &preenchimento);

// The workstation's name (at most 15 characters); "ESTACAO" when the system
// reports none.
QString NomeComputador();
// The same cut for a given host name: up to the first dot, at most 15
// characters, "ESTACAO" when nothing is left.
QString NomeComputador(const QString &hostName);

// Password transform of the ERP user table: reverse, then odd positions one
// code lower and even positions one code higher (16-bit, wrapping).
QString CodificaSenha(const QString &texto);

// A value as the printed load summary shows it: db::valueText, with a date
// and time at exactly midnight shown as its date alone.
QString valueAsText(const QVariant &value);
