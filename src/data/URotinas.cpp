/*
 * Database lookup and small text helpers. Each single-value read goes through primeiroValor, which
 * opens the query, takes the first column of the first row as text through valueAsText, and closes
 * it. LookupMemo caches keyed lookups by the key's trimmed text and reuses one prepared statement
 * per connection. Copying or assigning a memo keeps the cached values but not the statement. The
 * rest are standalone: generator reads, left padding, trimming the workstation name, and the ERP
 * password transform.
 */
#include "URotinas.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/ValueText.h"

#include <QSysInfo>

QString valueAsText(const QVariant &value) { return db::valueText(value, QString(), db::Midnight::Omitted); }

namespace {

// The first column of the first row, as text; empty without a row.
QString primeiroValor(db::Query &q)
{
    q.open();
    const QString result = q.eof() ? QString() : valueAsText(q.field(0).value());
    q.close();
    return result;
}

} // namespace

QString BuscaCampo(const QString &tabela, const QString &campo, const QString &condicao, db::Database &conexao)
{
    db::Query q(&conexao);
    q.setUnidirectional(true);
    // Table, column and condition are joined into the statement text exactly as passed.
    QStringList sql{QStringLiteral("SELECT FIRST 1 ") + campo + QStringLiteral(" from ") + tabela};
    if (!condicao.trimmed().isEmpty())
        sql << QStringLiteral(" Where ") + condicao;
    q.setSql(sql);
    return primeiroValor(q);
}

namespace {

// The keyed lookup's statement: the key bound as :CHAVE.
void preparaChave(db::Query &q, const QString &tabela, const QString &campo, const QString &campoChave)
{
    q.setUnidirectional(true);
    q.setSql(QStringList{QStringLiteral("SELECT FIRST 1 ") + campo + QStringLiteral(" from ") + tabela,
                         QStringLiteral(" Where ") + campoChave + QStringLiteral(" = :CHAVE")});
}

QString buscaPorChave(db::Query &q, const QVariant &chave)
{
    // String keys are trimmed before binding; other types are bound unchanged.
    q.setParam(QStringLiteral("CHAVE"), chave.typeId() == QMetaType::QString ? QVariant(chave.toString().trimmed()) : chave);
    return primeiroValor(q);
}

} // namespace

QString BuscaCampoChave(const QString &tabela, const QString &campo, const QString &campoChave,
                        const QVariant &chave, db::Database &conexao)
{
    return LookupMemo(tabela, campo, campoChave).get(chave, conexao);
}

LookupMemo::LookupMemo(QString tabela, QString campo, QString campoChave)
    : m_tabela(std::move(tabela)), m_campo(std::move(campo)), m_campoChave(std::move(campoChave)) {}

LookupMemo::LookupMemo(const LookupMemo &other)
    : m_tabela(other.m_tabela), m_campo(other.m_campo), m_campoChave(other.m_campoChave), m_values(other.m_values) {}

LookupMemo &LookupMemo::operator=(const LookupMemo &other)
{
    if (this != &other) {
        m_tabela = other.m_tabela;
        m_campo = other.m_campo;
        m_campoChave = other.m_campoChave;
        m_values = other.m_values;
        // The statement belongs to the old connection, so it is dropped; the next get prepares one
        // on whichever connection it receives.
        m_query.reset();
    }
    return *this;
}

LookupMemo::~LookupMemo() = default;

QString LookupMemo::get(const QVariant &chave, db::Database &conexao)
{
    // Keys are compared by trimmed text, so 5 and "5 " share one entry. Empty results are cached
    // too, so a missing row is queried only once.
    const QString key = valueAsText(chave).trimmed();
    auto it = m_values.constFind(key);
    if (it != m_values.constEnd())
        return *it;
    if (key.isEmpty()) // a null or empty key finds nothing: no statement runs
        return QString();
    // One statement for the whole pass, prepared once, run again for each key.
    if (!m_query || m_query->database() != &conexao) {
        m_query = std::make_unique<db::Query>(&conexao);
        preparaChave(*m_query, m_tabela, m_campo, m_campoChave);
    }
    const QString v = buscaPorChave(*m_query, chave);
    m_values.insert(key, v);
    return v;
}

int ProximoCodigo(const QString &gerador, db::Database &conexao)
{
    db::Query q(&conexao);
    q.setUnidirectional(true);
    // GEN_ID with step 1 advances the generator and returns the new value, so every call consumes
    // a number, even if the caller discards it.
    q.setSql(QStringLiteral("SELECT GEN_ID( ") + gerador + QStringLiteral(",1) from RDB$DATABASE"));
    q.open();
    const int v = q.field(0).asInteger();
    q.close();
    return v;
}

QString PreencheEsquerda(const QString &texto, int tamanho, const QString &preenchimento)
{
    QString t = texto;
    if (preenchimento.isEmpty())
        return t; // an empty pad would never reach the width
    // The whole pad is prepended each round, so a longer pad can overshoot: "7", 4, "00" gives
    // "007" and then "00007".
    while (t.size() < tamanho)
        t.prepend(preenchimento);
    return t;
}

QString NomeComputador() { return NomeComputador(QSysInfo::machineHostName()); }

QString NomeComputador(const QString &hostName)
{
    QString name = hostName;
    // A dot at index 0 is not treated as a cut, so a name starting with a dot keeps its text
    // before the 15-character limit.
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    name = name.left(15);
    return name.isEmpty() ? QStringLiteral("ESTACAO") : name;
}

QString CodificaSenha(const QString &texto)
{
    QString out;
    out.reserve(texto.size());
    // Reversal comes first, so the shifts apply to positions of the reversed text: "ab" becomes
    // "ba", then 'b'-1 and 'a'+1 give "ab".
    for (int i = texto.size() - 1; i >= 0; --i)
        out.append(texto.at(i));
    for (int i = 0; i < out.size(); ++i) {
        const ushort c = out.at(i).unicode();
        // position i+1: odd positions go down, even ones up (16-bit wrap)
        out[i] = QChar(ushort((i % 2 == 0) ? c - 1 : c + 1));
    }
    return out;
}
