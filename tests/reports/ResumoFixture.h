/*
 * Seeds the databases and builds the expected pages for the load summary printout. Bases opens a
 * collections database and an ERP database in a temporary directory and fills in route, reason,
 * producer and company rows. carga, coletada and naoColetada insert rows whose defaults match the
 * texts that linha5 to linha7, cabecalho and celulasColetada expect. Pagina places texts on a
 * TextDocument and reads back its lines. cabecalho draws the header and footer for one state and
 * returns the first body line, and COMPARE_PAGE names the first line where two pages differ.
 */
#pragma once

// Load summary fixtures: a workstation over fresh collections and ERP
// databases, row builders for a load with known values, and expected pages
// made from (line, column, text) placements.

#include "common/TestDb.h"
#include "data/AppContext.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/textprint/TextDocument.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <utility>

namespace resumofx {

inline QString tracos(int n) { return QString(n, QLatin1Char('-')); }

// The printed date the page tests fix.
inline QDate dataImpressao() { return QDate(2024, 3, 6); }

// Both databases with the route, reasons and company data the loads use.
struct Bases {
    // Declared before ctx, so it is destroyed after it: the databases close before the directory
    // is removed.
    QTemporaryDir dir;
    QString coletas, erp;
    AppContext ctx;

    Bases()
    {
        // The expected texts use Brazilian Portuguese number and date forms, such as "5230,5" and
        // "05/03/2024".
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        coletas = testdb::createCollections(dir.path());
        erp = testdb::createErp(dir.path());
        ctx.DBColetas()->setDatabaseName(coletas);
        ctx.DBColetas()->open();
        ctx.DBQuorvel()->setDatabaseName(erp);
        ctx.DBQuorvel()->open();
        // Integration mode makes the header carry the company lines that cabecalho writes when
        // integracao is true.
        ctx.setIntegrationMode(true);
        // This name is the one printed on the footer's "Impresso em ... por" line.
        ctx.setCurrentUserName(QStringLiteral("MARIA"));
        ctx.setConfigPath(dir.filePath(QStringLiteral("Config_Ordalya.ini")));

        db::Database &c = *ctx.DBColetas();
        testdb::insertRow(c, QStringLiteral("ROTAS"), {{QStringLiteral("ROT_CODIGO"), 7},
                                                       {QStringLiteral("ROT_DESCRICAO"), QStringLiteral("LINHA DA SERRA")}});
        // Reason 3 is naoColetada's default and prints as "Motivo:PORTEIRA FECHADA".
        testdb::insertRow(c, QStringLiteral("MOTIVO_NAOCOLETA"),
                          {{QStringLiteral("MOT_ID"), 3}, {QStringLiteral("MOT_DESCRICAO"), QStringLiteral("PORTEIRA FECHADA")}});
        testdb::insertRow(c, QStringLiteral("ROTAS"),
                          {{QStringLiteral("ROT_CODIGO"), 8},
                           {QStringLiteral("ROT_DESCRICAO"),
                            QStringLiteral("ESTRADA VELHA DO RIBEIRAO DAS PEDRAS ATE FAZENDA SANTA CLARA")}});
        testdb::insertRow(c, QStringLiteral("PRODUTORES"), {{QStringLiteral("PRO_CLIFOR"), 2001},
                                                            {QStringLiteral("CLI_RAZAO"), QStringLiteral("SITIO BOM JESUS")},
                                                            {QStringLiteral("ID_OUTROSISTEMA"), QStringLiteral("X-77")}});
        testdb::insertRow(c, QStringLiteral("PRODUTORES"),
                          {{QStringLiteral("PRO_CLIFOR"), 2002},
                           {QStringLiteral("CLI_RAZAO"),
                            QStringLiteral("AGROPECUARIA CORREGO FUNDO E SERRA DA MANTIQUEIRA - FAZENDA")}});
        // Producers 1001 to 1060 exist so that collection seq 1 to 60 of coletada always finds
        // "PRODUTOR 1000+seq", as celulasColetada expects.
        for (int p = 1; p <= 60; ++p)
            testdb::insertRow(c, QStringLiteral("PRODUTORES"),
                              {{QStringLiteral("PRO_CLIFOR"), 1000 + p},
                               {QStringLiteral("CLI_RAZAO"), QStringLiteral("PRODUTOR %1").arg(1000 + p)}});

        db::Database &e = *ctx.DBQuorvel();
        testdb::insertRow(e, QStringLiteral("PARAMETROS"), {{QStringLiteral("PAR_SEQ"), 1}, {QStringLiteral("PAR_FILIAL"), 2}});
        testdb::insertRow(e, QStringLiteral("CIDADES"), {{QStringLiteral("CID_CODIGO"), 10},
                                                         {QStringLiteral("CID_NOME"), QStringLiteral("VARGINHA")},
                                                         {QStringLiteral("CID_UF"), QStringLiteral("MG")}});
        testdb::insertRow(e, QStringLiteral("FILIAIS"),
                          {{QStringLiteral("FL_CODIGO"), 2},
                           {QStringLiteral("FL_DESCRICAO"), QStringLiteral("LATICINIO BOA VISTA LTDA")},
                           {QStringLiteral("FL_CNPJ"), QStringLiteral("12.345.678/0001-90")},
                           {QStringLiteral("FL_INSC_EST"), QStringLiteral("123.456.789.0012")},
                           {QStringLiteral("FL_CIDADE"), 10}});
    }

    db::Database &c() { return *ctx.DBColetas(); }

    // A finished, not confirmed load with known header values; `extra`
    // replaces or adds columns (QVariant() = null).
    void carga(int codigo, const QVariantMap &extra = {})
    {
        // Defaults match linha5 to linha7. KM 1000 and 1234 give "Distância: 234". 5230.5
        // collected against 5200 unloaded gives -30.5, printed as "Diferença: -31". 1234567.8
        // gives "1.234,57 KM", which is that value over 1000. A midnight end prints as the date
        // alone.
        QVariantMap v{{QStringLiteral("CAR_CODIGO"), codigo},
                      {QStringLiteral("CAR_DATA"), QDate(2024, 3, 5)},
                      {QStringLiteral("CAR_ROTA"), 7},
                      {QStringLiteral("CAR_TOTALCARGA"), 5230.5},
                      {QStringLiteral("CAR_TOTALDESCARREGADO"), 5200.0},
                      {QStringLiteral("CAR_NUMEROCOLETAS"), 3},
                      {QStringLiteral("CAR_DATAHORAINICIO"), QDateTime(QDate(2024, 3, 5), QTime(5, 30))},
                      {QStringLiteral("CAR_DATAHORAFIM"), QDateTime(QDate(2024, 3, 6), QTime(0, 0))},
                      {QStringLiteral("CAR_DISTANCIAPERCORRIDA"), 1234567.8},
                      {QStringLiteral("CAR_USUARIO"), QStringLiteral("JOAO")},
                      {QStringLiteral("CAR_FRETEIRO"), QStringLiteral("PEDRO ALVES")},
                      {QStringLiteral("CAR_KMINICIAL"), 1000},
                      {QStringLiteral("CAR_KMFINAL"), 1234},
                      {QStringLiteral("CAR_FINALIZADO"), QStringLiteral("S")},
                      {QStringLiteral("CAR_TRANSMITIDO"), QStringLiteral("N")},
                      {QStringLiteral("CAR_DESCARGAHORAINICIO"), QStringLiteral("12:10")},
                      {QStringLiteral("CAR_DESCARGAHORAFIM"), QStringLiteral("12:55")},
                      {QStringLiteral("CAR_GORDURA"), 3.45},
                      {QStringLiteral("CAR_ACIDEZ"), 16.0},
                      {QStringLiteral("CAR_DENSIDADE"), 1.031},
                      {QStringLiteral("CAR_SECO"), 12.1},
                      {QStringLiteral("CAR_CRIOSCOPIA"), QStringLiteral("-0,530")},
                      {QStringLiteral("CAR_ANTIBIOTICO"), QStringLiteral("1")},
                      {QStringLiteral("CAR_ALIZAROL"), QStringLiteral("0")},
                      {QStringLiteral("CAR_ALCOOL"), 72.0},
                      {QStringLiteral("CAR_TEMPERATURA"), 4.5},
                      {QStringLiteral("CAR_OBSERVACAO"), QStringLiteral("Sem ocorrências")}};
        // Extras are inserted after the defaults, so a same-named key replaces the default and a
        // new key is added; a QVariant() stays in the map as a null column.
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            v.insert(it.key(), it.value());
        testdb::insertRow(c(), QStringLiteral("CARGAS"), v);
    }

    // Collection `seq` of a load: producer 1000 + seq, known values.
    void coletada(int carga, int seq, const QVariantMap &extra = {})
    {
        // The minute is seq % 60, so seq 60 is stamped 06:00, matching the zero-padded minute in
        // the expected cells.
        QVariantMap v{{QStringLiteral("CAR_CODIGO"), carga},
                      {QStringLiteral("COL_SEQU"), seq},
                      {QStringLiteral("COL_PRODUTOR"), 1000 + seq},
                      {QStringLiteral("COL_QTDE"), 150.5},
                      {QStringLiteral("COL_TEMPERATURA"), 4.2},
                      {QStringLiteral("COL_DATAHORA"), QDateTime(QDate(2024, 3, 5), QTime(6, seq % 60))},
                      {QStringLiteral("COL_CANCELADA"), QStringLiteral("N")},
                      {QStringLiteral("COL_TESTEACIDEZ"), QStringLiteral("N")},
                      {QStringLiteral("COL_TANQUE"), 1},
                      {QStringLiteral("COL_NROAMOSTRA"), 0},
                      {QStringLiteral("COL_AMOSTRA"), QStringLiteral("A-%1").arg(seq)},
                      {QStringLiteral("COL_COLETOU"), QStringLiteral("1")}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            v.insert(it.key(), it.value());
        testdb::insertRow(c(), QStringLiteral("COLETAS"), v);
    }

    // A visit without collection: reason 3.
    void naoColetada(int carga, int seq, const QVariantMap &extra = {})
    {
        // These three values go to coletada as its extras, so they override its defaults; the
        // caller's extras are applied after them and win.
        QVariantMap v{{QStringLiteral("COL_COLETOU"), QStringLiteral("0")},
                      {QStringLiteral("COL_QTDE"), 0.0},
                      {QStringLiteral("COL_MOTIVONAOCOLETA"), 3}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            v.insert(it.key(), it.value());
        coletada(carga, seq, v);
    }
};

// An expected page: texts placed on a blank 66 x 150 page, later ones over
// earlier ones; compared as its 66 lines without trailing spaces.
class Pagina {
public:
    // Returns the page itself, so placements chain; a later text covers the columns of an earlier
    // one.
    Pagina &at(int linha, int coluna, const QString &texto)
    {
        m_doc.put(linha, coluna, texto);
        return *this;
    }
    // Only the first page's lines are read.
    QStringList linhas() const { return m_doc.pageLines(0); }
    // n counts from 1, so the first line is linha(1).
    QString linha(int n) const { return linhas().at(n - 1); }

private:
    textprint::TextDocument m_doc;
};

// One line made of cells (column -> text).
using Celulas = QMap<int, QString>;
inline QString linhaDe(const Celulas &celulas)
{
    Pagina p;
    for (auto it = celulas.cbegin(); it != celulas.cend(); ++it)
        p.at(1, it.key(), it.value());
    return p.linha(1);
}
// A null QString in trocas removes that column's cell. Any other value, an empty "" too, replaces
// or adds it.
inline Celulas com(Celulas base, const Celulas &trocas)
{
    for (auto it = trocas.cbegin(); it != trocas.cend(); ++it) {
        if (it.value().isNull())
            base.remove(it.key());
        else
            base.insert(it.key(), it.value());
    }
    return base;
}

// Header variants of the fixture load.
enum class Estado { FinalizadaNaoConfirmada, FinalizadaConfirmada, NaoFinalizadaNaoConfirmada, NaoFinalizadaConfirmada };

// Finished maps to CAR_FINALIZADO "S" and confirmed to CAR_TRANSMITIDO "S"; otherwise each is "N".
inline QVariantMap colunasDoEstado(Estado e)
{
    const bool finalizada = e == Estado::FinalizadaNaoConfirmada || e == Estado::FinalizadaConfirmada;
    const bool confirmada = e == Estado::FinalizadaConfirmada || e == Estado::NaoFinalizadaConfirmada;
    return {{QStringLiteral("CAR_FINALIZADO"), finalizada ? QStringLiteral("S") : QStringLiteral("N")},
            {QStringLiteral("CAR_TRANSMITIDO"), confirmada ? QStringLiteral("S") : QStringLiteral("N")}};
}

// Lines 5 to 7 of the fixture load's header, cell by cell.
inline Celulas linha5()
{
    return {{1, QStringLiteral("Rota: 7 - LINHA DA SERRA")},
            {60, QStringLiteral("Início: 05/03/2024 05:30:00")},
            {90, QStringLiteral("Fim: 06/03/2024")},
            {117, QStringLiteral("Distância: 1.234,57 KM")}};
}
inline Celulas linha6()
{
    return {{1, QStringLiteral("Volume Coletado: 5230,5 Litros.")},
            {34, QStringLiteral("Volume Descarregado: 5200 Litros.")},
            {70, QStringLiteral("Diferença: -31 Litros.")},
            {95, QStringLiteral("Número de Coletas: 3")},
            {122, QStringLiteral("Usuário Coletando: JOAO")}};
}
inline Celulas linha7()
{
    return {{1, QStringLiteral("Motorista: PEDRO ALVES")},
            {50, QStringLiteral("KM Inicial: 1000")},
            {80, QStringLiteral("KM Final: 1234")},
            {110, QStringLiteral("Distância: 234")}};
}

// Footer and header of a page of the fixture load; returns the line of the
// first body row.
inline int cabecalho(Pagina &p, int carga, Estado e, int pagina, int total, bool integracao = true)
{
    // The two signature lines appear only on the last page.
    if (pagina == total) {
        p.at(62, 70, tracos(34)).at(62, 110, tracos(34));
        p.at(63, 70, QStringLiteral("Assinatura Responsável Labotarório"));
        p.at(63, 110, QStringLiteral("      Assinatura Motorista"));
    }
    // The footer rule and the printed-by line go on every page.
    p.at(64, 1, tracos(149));
    p.at(65, 1, QStringLiteral("Impresso em 06/03/2024 por MARIA - Ordalya, coletas de leite"));
    p.at(65, 132, QStringLiteral("Página %1 de %2").arg(pagina).arg(total));

    p.at(1, 50, QStringLiteral("Resumo do Carregamento de Leite nº %1").arg(carga));
    if (integracao) {
        p.at(2, 1, QStringLiteral("LATICINIO BOA VISTA LTDA"))
            .at(2, 60, QStringLiteral("CNPJ: 12.345.678/0001-90"))
            .at(2, 88, QStringLiteral("I.E.: 123.456.789.0012"));
        p.at(3, 1, QStringLiteral("CIDADE: VARGINHA")).at(3, 60, QStringLiteral("UF: MG"));
    }
    p.at(4, 1, tracos(149));
    for (const auto &[linha, celulas] : {std::pair{5, linha5()}, std::pair{6, linha6()}, std::pair{7, linha7()}})
        for (auto it = celulas.cbegin(); it != celulas.cend(); ++it)
            p.at(linha, it.key(), it.value());

    // l holds the last line written so far. Finished and not confirmed: banner 8, rule 9, title
    // 10, captions 11, rule 12, returns 13. Finished and confirmed: analysis block 8 to 12, rule
    // 13, returns 17. Not finished and not confirmed: extra banner 9, returns 16.
    int l = 7;
    if (e == Estado::NaoFinalizadaNaoConfirmada || e == Estado::NaoFinalizadaConfirmada) {
        l = 9;
        p.at(l, 1, tracos(53) + QStringLiteral(" C A R G A   N Ã O   F I N A L I Z A D A ") + tracos(55));
        l = 10;
    }
    if (e == Estado::FinalizadaNaoConfirmada || e == Estado::NaoFinalizadaNaoConfirmada) {
        p.at(++l, 1, tracos(53) + QStringLiteral(" C A R G A   N Ã O   C O N F I R M A D A ") + tracos(55));
    } else {
        // Each full-width bar adds up to 149 columns, here 57 + 34 + 58, the same width as the
        // 149-dash rules.
        p.at(++l, 1, tracos(57) + QStringLiteral("    RESUMO DA ANALISE DA CARGA    ") + tracos(58));
        ++l;
        p.at(l, 1, "|").at(l, 3, QStringLiteral("Hora Início da Descarga: 12:10"))
            .at(l, 50, QStringLiteral("Hora Fim da Descarga: 12:55")).at(l, 149, "|");
        ++l;
        p.at(l, 1, "|").at(l, 3, QStringLiteral("Gordura: 3,45")).at(l, 30, QStringLiteral("Acidez: 16"))
            .at(l, 60, QStringLiteral("Densidade: 1,031")).at(l, 90, QStringLiteral("Extrato Seco: 12,1")).at(l, 149, "|");
        ++l;
        // With the fixture's CAR_ANTIBIOTICO "1" and CAR_ALIZAROL "0", the expected words are
        // "Negativo" and "Positivo".
        p.at(l, 1, "|").at(l, 3, QStringLiteral("Crioscopia: -0,530")).at(l, 30, QStringLiteral("Antibiótico: Negativo"))
            .at(l, 60, QStringLiteral("Alizarol: Positivo")).at(l, 90, QStringLiteral("Alcool: 72"))
            .at(l, 120, QStringLiteral("Temperatura: 4,5")).at(l, 149, "|");
        ++l;
        p.at(l, 1, "|").at(l, 3, QStringLiteral("Observação: Sem ocorrências")).at(l, 149, "|");
    }
    p.at(++l, 1, tracos(149));
    p.at(++l, 1, QStringLiteral("|") + tracos(57) + QStringLiteral("    Detalhamento das Coletas    ") + tracos(58) + "|");
    ++l;
    p.at(l, 1, QStringLiteral("|        Produtor")).at(l, 65, QStringLiteral("| Volume"))
        .at(l, 74, QStringLiteral("|Temperatura")).at(l, 86, QStringLiteral("| Data/hora"))
        .at(l, 106, QStringLiteral("|Alizarol")).at(l, 116, QStringLiteral("|Tanque"))
        .at(l, 123, QStringLiteral("|Cancelada")).at(l, 133, QStringLiteral("| Amostra")).at(l, 149, "|");
    p.at(++l, 1, QStringLiteral("|") + tracos(147) + "|");
    // The body starts on the line after the caption rule.
    return l + 1;
}

// Cells of the fixture's collected row `seq` and of its visit without collection.
inline Celulas celulasColetada(int seq)
{
    return {{1, QStringLiteral("|%1 - PRODUTOR %1").arg(1000 + seq)},
            {65, QStringLiteral("|  150,5")},
            {74, QStringLiteral("|    4,2")},
            {86, QStringLiteral("|05/03/2024 06:%1:00").arg(seq % 60, 2, 10, QLatin1Char('0'))},
            {106, QStringLiteral("|Negativo")},
            {116, QStringLiteral("|   1")},
            {123, QStringLiteral("|   NAO")},
            {133, QStringLiteral("| A-%1").arg(seq)},
            {149, QStringLiteral("|")}};
}
inline Celulas celulasNaoColetada(int seq)
{
    return {{1, QStringLiteral("|%1 - PRODUTOR %1").arg(1000 + seq)},
            {65, QStringLiteral("|05/03/2024 06:%1:00").arg(seq % 60, 2, 10, QLatin1Char('0'))},
            {85, QStringLiteral("| Motivo:PORTEIRA FECHADA")},
            {128, QStringLiteral("|   NAO")},
            {149, QStringLiteral("|")}};
}
inline void linhaNa(Pagina &p, int linha, const Celulas &celulas)
{
    for (auto it = celulas.cbegin(); it != celulas.cend(); ++it)
        p.at(linha, it.key(), it.value());
}

// Each of these bars is 149 columns wide: 1 + 147 + 1, 108 + 27 + 14 and 64 + 27 + 58.
inline QString fechamento() { return QStringLiteral("|") + tracos(147) + "|"; }
inline QString continua() { return tracos(108) + QStringLiteral("   C o n t i n u a . . .   ") + tracos(14); }
inline QString tituloSemColeta() { return tracos(64) + QStringLiteral("   PRODUTORES SEM COLETA   ") + tracos(58); }

// Compares two pages line by line, naming the first line that differs.
inline bool mesmaPagina(const QStringList &obtida, const QStringList &esperada, QString *diferenca)
{
    // Runs to the longer list. A line missing from one side reads as an empty string, so only a
    // missing non-empty line counts as a difference.
    for (int i = 0; i < qMax(obtida.size(), esperada.size()); ++i) {
        const QString a = obtida.value(i), b = esperada.value(i);
        if (a != b) {
            *diferenca = QStringLiteral("line %1\n   got: [%2]\nwanted: [%3]").arg(i + 1).arg(a, b);
            return false;
        }
    }
    return true;
}

} // namespace resumofx

// The do/while(false) wrapper makes the macro one statement, so it can follow an unbraced if.
// QVERIFY2 leaves the test function on failure with the message.
#define COMPARE_PAGE(got, wanted)                                                                                     \
    do {                                                                                                              \
        QString diff_;                                                                                                \
        QVERIFY2(resumofx::mesmaPagina((got), (wanted), &diff_), qPrintable(diff_));                                  \
    } while (false)
