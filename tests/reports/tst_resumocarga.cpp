// Pages of the load summary, built without printing and compared whole.

#include "ResumoFixture.h"

#include "reports/ResumoCarga.h"

using namespace resumofx;

// Declared as a metatype so QTest data columns can hold cell lists.
Q_DECLARE_METATYPE(resumofx::Celulas)

class TstResumoCarga : public QObject {
    Q_OBJECT

    std::unique_ptr<Bases> b;
    int m_ultima = 100;

    int novaCarga() { return ++m_ultima; }
    // A fixed print date from dataImpressao keeps the footer stable, so whole pages can be
    // compared.
    QList<QStringList> paginas(int carga) { return ResumoCarga::build(b->ctx, carga, dataImpressao()); }

private slots:
    void initTestCase() { b = std::make_unique<Bases>(); }
    // Restores integration mode, which one cabecalhos row turns off.
    void cleanup() { b->ctx.setIntegrationMode(true); }

    void cabecalhos_data()
    {
        QTest::addColumn<int>("estado");
        QTest::addColumn<bool>("integracao");
        QTest::addColumn<int>("primeiraLinha");
        // The first body line depends on the load's state: 13 for finished and unconfirmed, 17
        // when confirmed (four more header lines), 16 when unfinished (three more), and 20 when
        // both.
        QTest::newRow("finalizada, não confirmada") << int(Estado::FinalizadaNaoConfirmada) << true << 13;
        QTest::newRow("finalizada, confirmada") << int(Estado::FinalizadaConfirmada) << true << 17;
        QTest::newRow("não finalizada, não confirmada") << int(Estado::NaoFinalizadaNaoConfirmada) << true << 16;
        QTest::newRow("não finalizada, confirmada") << int(Estado::NaoFinalizadaConfirmada) << true << 20;
        // Without integration the first body line stays at 17: the lines are left blank, not
        // removed.
        QTest::newRow("sem integração: linhas 2 e 3 em branco") << int(Estado::FinalizadaConfirmada) << false << 17;
    }

    void cabecalhos()
    {
        QFETCH(int, estado);
        QFETCH(bool, integracao);
        QFETCH(int, primeiraLinha);
        const Estado e = Estado(estado);
        const int carga = novaCarga();
        b->carga(carga, colunasDoEstado(e));
        b->coletada(carga, 1);
        b->ctx.setIntegrationMode(integracao);

        const QList<QStringList> obtidas = paginas(carga);
        QCOMPARE(obtidas.size(), 1);
        Pagina p;
        // cabecalho fills the expected header and returns the line where the body starts.
        const int l = cabecalho(p, carga, e, 1, 1, integracao);
        QCOMPARE(l, primeiraLinha);
        linhaNa(p, l, celulasColetada(1));
        p.at(l + 1, 1, fechamento());
        COMPARE_PAGE(obtidas.at(0), p.linhas());
    }

    void semColetas()
    {
        const int carga = novaCarga();
        b->carga(carga);
        const QList<QStringList> obtidas = paginas(carga);
        QCOMPARE(obtidas.size(), 1);
        Pagina p;
        cabecalho(p, carga, Estado::FinalizadaNaoConfirmada, 1, 1);
        // The empty-load text sits at column 65, between the borders at columns 1 and 149.
        p.at(13, 1, "|").at(13, 65, QStringLiteral("CARGA SEM COLETAS")).at(13, 149, "|");
        p.at(14, 1, fechamento());
        COMPARE_PAGE(obtidas.at(0), p.linhas());
    }

    void soProdutoresSemColeta()
    {
        const int carga = novaCarga();
        b->carga(carga);
        b->naoColetada(carga, 1);
        b->naoColetada(carga, 2);
        const QList<QStringList> obtidas = paginas(carga);
        QCOMPARE(obtidas.size(), 1);
        Pagina p;
        cabecalho(p, carga, Estado::FinalizadaNaoConfirmada, 1, 1);
        p.at(13, 1, "|").at(13, 65, QStringLiteral("CARGA SEM COLETAS")).at(13, 149, "|");
        // Even with no collections the empty-load line appears, followed by a rule, a blank line
        // and then the title of the section for visits without collection.
        p.at(14, 1, tracos(149));
        p.at(16, 1, tituloSemColeta());
        linhaNa(p, 17, celulasNaoColetada(1));
        linhaNa(p, 18, celulasNaoColetada(2));
        p.at(19, 1, fechamento());
        COMPARE_PAGE(obtidas.at(0), p.linhas());
    }

    // 43 rows fill a page; the 44th gets the continuation line, a new page
    // with the whole header, and is that page's first row.
    void quebraDePagina_data()
    {
        QTest::addColumn<int>("estado");
        QTest::addColumn<int>("linhas");
        QTest::newRow("43 coletas: uma página") << int(Estado::FinalizadaNaoConfirmada) << 43;
        QTest::newRow("44 coletas: continua na segunda") << int(Estado::FinalizadaNaoConfirmada) << 44;
        QTest::newRow("44 coletas, cabeçalho mais longo (até a linha 63)") << int(Estado::NaoFinalizadaConfirmada) << 44;
    }

    void quebraDePagina()
    {
        QFETCH(int, estado);
        QFETCH(int, linhas);
        const Estado e = Estado(estado);
        const int carga = novaCarga();
        b->carga(carga, colunasDoEstado(e));
        for (int s = 1; s <= linhas; ++s)
            b->coletada(carga, s);

        const QList<QStringList> obtidas = paginas(carga);
        const int total = linhas > 43 ? 2 : 1;
        QCOMPARE(obtidas.size(), total);

        Pagina p1;
        // Pages are numbered as page and total, so page 1 already knows the total.
        int l = cabecalho(p1, carga, e, 1, total);
        for (int s = 1; s <= qMin(linhas, 43); ++s)
            linhaNa(p1, l++, celulasColetada(s));
        if (linhas == 43) {
            p1.at(l, 1, fechamento());
            COMPARE_PAGE(obtidas.at(0), p1.linhas());
            return;
        }
        // A page that goes on ends with the continuation line in place of the closing one.
        p1.at(l, 1, continua());
        COMPARE_PAGE(obtidas.at(0), p1.linhas());

        Pagina p2;
        // Page 2 repeats the whole header, numbered 2 of 2.
        l = cabecalho(p2, carga, e, 2, 2);
        linhaNa(p2, l, celulasColetada(44));
        p2.at(l + 1, 1, fechamento());
        COMPARE_PAGE(obtidas.at(1), p2.linhas());
    }

    // 50 collections make two pages; the section title stays on page 1 and
    // its rows continue the page's count: the break comes after its third row.
    void quarentaColetadasDezSemColeta()
    {
        const int carga = novaCarga();
        b->carga(carga);
        for (int s = 1; s <= 40; ++s)
            b->coletada(carga, s);
        for (int s = 41; s <= 50; ++s)
            b->naoColetada(carga, s);

        const QList<QStringList> obtidas = paginas(carga);
        QCOMPARE(obtidas.size(), 2);

        Pagina p1;
        int l = cabecalho(p1, carga, Estado::FinalizadaNaoConfirmada, 1, 2);
        QCOMPARE(l, 13);
        for (int s = 1; s <= 40; ++s)
            linhaNa(p1, l++, celulasColetada(s));
        p1.at(53, 1, tracos(149));
        p1.at(55, 1, tituloSemColeta());
        linhaNa(p1, 56, celulasNaoColetada(41));
        linhaNa(p1, 57, celulasNaoColetada(42));
        linhaNa(p1, 58, celulasNaoColetada(43));
        p1.at(59, 1, continua());
        COMPARE_PAGE(obtidas.at(0), p1.linhas());

        Pagina p2;
        l = cabecalho(p2, carga, Estado::FinalizadaNaoConfirmada, 2, 2);
        // The remaining seven rows follow the header at once: the section title is not repeated.
        for (int s = 44; s <= 50; ++s)
            linhaNa(p2, l++, celulasNaoColetada(s));
        p2.at(l, 1, fechamento());
        COMPARE_PAGE(obtidas.at(1), p2.linhas());
    }

    // Lines 5 to 7 of the header for load values around their rules.
    void linhasDaCarga_data()
    {
        QTest::addColumn<QVariantMap>("colunas");
        QTest::addColumn<Celulas>("l5");
        QTest::addColumn<Celulas>("l6");
        QTest::addColumn<Celulas>("l7");
        const QString sem; // null: the cell is absent
        QTest::newRow("valores da carga") << QVariantMap{} << Celulas{} << Celulas{} << Celulas{};
        // The route cell is cut to 59 characters so that it ends before the start cell at column
        // 60; a null start leaves only its label.
        QTest::newRow("rota longa cortada em 59")
            << QVariantMap{{"CAR_ROTA", 8}, {"CAR_DATAHORAINICIO", QVariant()}}
            << Celulas{{1, "Rota: 8 - ESTRADA VELHA DO RIBEIRAO DAS PEDRAS ATE FAZENDA "}, {60, "Início: "}}
            << Celulas{} << Celulas{};
        // A route with no record prints its code and an empty description; a null route prints
        // neither.
        QTest::newRow("rota sem cadastro") << QVariantMap{{"CAR_ROTA", 99}} << Celulas{{1, "Rota: 99 - "}} << Celulas{}
                                           << Celulas{};
        QTest::newRow("rota nula") << QVariantMap{{"CAR_ROTA", QVariant()}} << Celulas{{1, "Rota:  - "}} << Celulas{}
                                   << Celulas{};
        // A start at midnight prints only the date; an end with a time prints the time as well.
        QTest::newRow("início à meia-noite, fim com hora")
            << QVariantMap{{"CAR_DATAHORAINICIO", QDateTime(QDate(2024, 3, 5), QTime(0, 0))},
                           {"CAR_DATAHORAFIM", QDateTime(QDate(2024, 3, 5), QTime(18, 0, 5))}}
            << Celulas{{60, "Início: 05/03/2024"}, {90, "Fim: 05/03/2024 18:00:05"}} << Celulas{} << Celulas{};
        QTest::newRow("distância nula") << QVariantMap{{"CAR_DISTANCIAPERCORRIDA", QVariant()}}
                                        << Celulas{{117, "Distância: 0,00 KM"}} << Celulas{} << Celulas{};
        // 999999 comes out as 1.000,00: divided by 1000, rounded to two places and shown with a
        // thousands dot.
        QTest::newRow("distância de mil quilômetros") << QVariantMap{{"CAR_DISTANCIAPERCORRIDA", 999999.0}}
                                                      << Celulas{{117, "Distância: 1.000,00 KM"}} << Celulas{}
                                                      << Celulas{};
        QTest::newRow("diferença arredonda a zero")
            << QVariantMap{{"CAR_TOTALDESCARREGADO", 5230.9}} << Celulas{}
            << Celulas{{34, "Volume Descarregado: 5230,9 Litros."}, {70, "Diferença:  Litros."}} << Celulas{};
        QTest::newRow("volumes iguais") << QVariantMap{{"CAR_TOTALDESCARREGADO", 5230.5}} << Celulas{}
                                        << Celulas{{34, "Volume Descarregado: 5230,5 Litros."}, {70, "Diferença:  Litros."}}
                                        << Celulas{};
        QTest::newRow("meio litro arredonda para cima")
            << QVariantMap{{"CAR_TOTALDESCARREGADO", 5231.0}} << Celulas{}
            << Celulas{{34, "Volume Descarregado: 5231 Litros."}, {70, "Diferença: 1 Litros."}} << Celulas{};
        QTest::newRow("volumes redondos sem expoente")
            << QVariantMap{{"CAR_TOTALCARGA", 20000.0}, {"CAR_TOTALDESCARREGADO", 1000000.0}} << Celulas{}
            << Celulas{{1, "Volume Coletado: 20000 Litros."}, {34, "Volume Descarregado: 1000000 Litros."},
                       {70, "Diferença: 980000 Litros."}}
            << Celulas{};
        QTest::newRow("volumes nulos")
            << QVariantMap{{"CAR_TOTALCARGA", QVariant()}, {"CAR_TOTALDESCARREGADO", QVariant()}} << Celulas{}
            << Celulas{{1, "Volume Coletado:  Litros."}, {34, "Volume Descarregado:  Litros."}, {70, "Diferença:  Litros."}}
            << Celulas{};
        QTest::newRow("km inicial zero") << QVariantMap{{"CAR_KMINICIAL", 0}} << Celulas{} << Celulas{}
                                         << Celulas{{50, sem}, {80, sem}, {110, sem}};
        QTest::newRow("km inicial nulo") << QVariantMap{{"CAR_KMINICIAL", QVariant()}} << Celulas{} << Celulas{}
                                         << Celulas{{50, sem}, {80, sem}, {110, sem}};
        QTest::newRow("km inicial negativo") << QVariantMap{{"CAR_KMINICIAL", -3}} << Celulas{} << Celulas{}
                                             << Celulas{{50, sem}, {80, sem}, {110, sem}};
        QTest::newRow("km final nulo")
            << QVariantMap{{"CAR_KMINICIAL", 5}, {"CAR_KMFINAL", QVariant()}} << Celulas{} << Celulas{}
            << Celulas{{50, "KM Inicial: 5"}, {80, "KM Final: "}, {110, "Distância: -5"}};
    }

    void linhasDaCarga()
    {
        QFETCH(QVariantMap, colunas);
        QFETCH(Celulas, l5);
        QFETCH(Celulas, l6);
        QFETCH(Celulas, l7);
        const int carga = novaCarga();
        b->carga(carga, colunas);
        const QList<QStringList> obtidas = paginas(carga);
        QCOMPARE(obtidas.size(), 1);
        QCOMPARE(obtidas.at(0).at(4), linhaDe(com(linha5(), l5)));
        QCOMPARE(obtidas.at(0).at(5), linhaDe(com(linha6(), l6)));
        QCOMPARE(obtidas.at(0).at(6), linhaDe(com(linha7(), l7)));
    }

    // Lines 10 and 11 of a confirmed, finished load: the analysis block for
    // values around its rules.
    void blocoDeAnalise_data()
    {
        QTest::addColumn<QVariantMap>("colunas");
        QTest::addColumn<Celulas>("l10");
        QTest::addColumn<Celulas>("l11");
        QTest::newRow("antibiótico positivo, alizarol negativo")
            << QVariantMap{{"CAR_ANTIBIOTICO", "0"}, {"CAR_ALIZAROL", "1"}}
            << Celulas{} << Celulas{{30, "Antibiótico: Positivo"}, {60, "Alizarol: Negativo"}};
        QTest::newRow("testes vazios ou nulos contam como positivos")
            << QVariantMap{{"CAR_ANTIBIOTICO", ""}, {"CAR_ALIZAROL", QVariant()}}
            << Celulas{} << Celulas{{30, "Antibiótico: Positivo"}, {60, "Alizarol: Positivo"}};
        QTest::newRow("valores sem expoente, com 15 dígitos")
            << QVariantMap{{"CAR_GORDURA", 0.1 + 0.2}, {"CAR_DENSIDADE", 1000.0}, {"CAR_ALCOOL", 100000.0}}
            << Celulas{{3, "Gordura: 0,3"}, {60, "Densidade: 1000"}} << Celulas{{90, "Alcool: 100000"}};
        QTest::newRow("análise nula") << QVariantMap{{"CAR_GORDURA", QVariant()}, {"CAR_CRIOSCOPIA", QVariant()}}
                                      << Celulas{{3, "Gordura: "}} << Celulas{{3, "Crioscopia: "}};
    }

    void blocoDeAnalise()
    {
        QFETCH(QVariantMap, colunas);
        QFETCH(Celulas, l10);
        QFETCH(Celulas, l11);
        const int carga = novaCarga();
        // The confirmed, finished state is what brings the analysis block into the header.
        colunas.insert(colunasDoEstado(Estado::FinalizadaConfirmada));
        b->carga(carga, colunas);
        const QList<QStringList> obtidas = paginas(carga);
        QCOMPARE(obtidas.size(), 1);
        const Celulas linha10{{1, "|"}, {3, "Gordura: 3,45"}, {30, "Acidez: 16"}, {60, "Densidade: 1,031"},
                              {90, "Extrato Seco: 12,1"}, {149, "|"}};
        const Celulas linha11{{1, "|"}, {3, "Crioscopia: -0,530"}, {30, "Antibiótico: Negativo"},
                              {60, "Alizarol: Positivo"}, {90, "Alcool: 72"}, {120, "Temperatura: 4,5"}, {149, "|"}};
        QCOMPARE(obtidas.at(0).at(9), linhaDe(com(linha10, l10)));
        QCOMPARE(obtidas.at(0).at(10), linhaDe(com(linha11, l11)));
    }

    // One body row: cells of a collected row (line 13) or of a visit without
    // collection (line 17) for values around their rules.
    void linhaDoCorpo_data()
    {
        QTest::addColumn<bool>("coletou");
        QTest::addColumn<QVariantMap>("colunas");
        QTest::addColumn<Celulas>("celulas");
        QTest::newRow("coletada") << true << QVariantMap{} << Celulas{};
        // Only "S" makes the test positive; a result of 0 counts as no result, any other result is
        // shown in parentheses, and lowercase "s" reads as negative.
        QTest::newRow("alizarol positivo") << true << QVariantMap{{"COL_TESTEACIDEZ", "S"}} << Celulas{{106, "|Positivo"}};
        QTest::newRow("resultado zero, positivo")
            << true << QVariantMap{{"COL_TESTEACIDEZ", "S"}, {"COL_RESULTADOALIZAROL", 0}} << Celulas{{106, "|Positivo"}};
        QTest::newRow("resultado zero, negativo")
            << true << QVariantMap{{"COL_RESULTADOALIZAROL", 0}} << Celulas{{106, "|Negativo"}};
        QTest::newRow("resultado, positivo")
            << true << QVariantMap{{"COL_TESTEACIDEZ", "S"}, {"COL_RESULTADOALIZAROL", 12}} << Celulas{{106, "|Pos.(12)"}};
        QTest::newRow("resultado, negativo")
            << true << QVariantMap{{"COL_RESULTADOALIZAROL", 12}} << Celulas{{106, "|Neg.(12)"}};
        QTest::newRow("teste em minúscula é negativo")
            << true << QVariantMap{{"COL_TESTEACIDEZ", "s"}, {"COL_RESULTADOALIZAROL", 7}} << Celulas{{106, "|Neg.(7)"}};
        QTest::newRow("número da amostra") << true << QVariantMap{{"COL_NROAMOSTRA", 345}} << Celulas{{133, "|   345"}};
        QTest::newRow("número da amostra nulo")
            << true << QVariantMap{{"COL_NROAMOSTRA", QVariant()}} << Celulas{{133, "|   "}};
        QTest::newRow("cancelada") << true << QVariantMap{{"COL_CANCELADA", "S"}} << Celulas{{123, "|   SIM"}};
        QTest::newRow("tanque, temperatura negativa, meia-noite")
            << true
            << QVariantMap{{"COL_TANQUE", 12}, {"COL_TEMPERATURA", -1.5},
                           {"COL_DATAHORA", QDateTime(QDate(2024, 3, 5), QTime(0, 0))}}
            << Celulas{{116, "|  12"}, {74, "|   -1,5"}, {86, "|05/03/2024"}};
        QTest::newRow("volume maior que a coluna fica inteiro")
            << true << QVariantMap{{"COL_QTDE", 1234567.25}} << Celulas{{65, "|1234567,25"}};
        QTest::newRow("volume redondo sem expoente, temperatura com 15 dígitos")
            << true << QVariantMap{{"COL_QTDE", 10000.0}, {"COL_TEMPERATURA", 0.1 + 0.2}}
            << Celulas{{65, "|  10000"}, {74, "|    0,3"}};
        QTest::newRow("identificador no outro sistema")
            << true << QVariantMap{{"COL_PRODUTOR", 2001}} << Celulas{{1, "|2001 - SITIO BOM JESUS - X-77"}};
        QTest::newRow("nome longo sob a coluna do volume")
            << true << QVariantMap{{"COL_PRODUTOR", 2002}}
            << Celulas{{1, "|2002 - AGROPECUARIA CORREGO FUNDO E SERRA DA MANTIQUEIRA - FAZENDA"}};
        QTest::newRow("produtor sem cadastro") << true << QVariantMap{{"COL_PRODUTOR", 999}} << Celulas{{1, "|999 - "}};
        QTest::newRow("produtor nulo") << true << QVariantMap{{"COL_PRODUTOR", QVariant()}} << Celulas{{1, "| - "}};

        QTest::newRow("sem coleta") << false << QVariantMap{} << Celulas{};
        QTest::newRow("sem coleta, motivo sem cadastro")
            << false << QVariantMap{{"COL_MOTIVONAOCOLETA", 99}} << Celulas{{85, "| Motivo:"}};
        QTest::newRow("sem coleta, motivo nulo")
            << false << QVariantMap{{"COL_MOTIVONAOCOLETA", QVariant()}} << Celulas{{85, "| Motivo:"}};
        QTest::newRow("sem coleta, cancelada") << false << QVariantMap{{"COL_CANCELADA", "S"}} << Celulas{{128, "|   SIM"}};
        QTest::newRow("sem coleta, produtor nulo")
            << false << QVariantMap{{"COL_PRODUTOR", QVariant()}} << Celulas{{1, "| - "}};
        QTest::newRow("sem coleta, identificador no outro sistema")
            << false << QVariantMap{{"COL_PRODUTOR", 2001}} << Celulas{{1, "|2001 - SITIO BOM JESUS - X-77"}};
    }

    void linhaDoCorpo()
    {
        QFETCH(bool, coletou);
        QFETCH(QVariantMap, colunas);
        QFETCH(Celulas, celulas);
        const int carga = novaCarga();
        b->carga(carga);
        if (coletou)
            b->coletada(carga, 1, colunas);
        else
            b->naoColetada(carga, 1, colunas);
        const QList<QStringList> obtidas = paginas(carga);
        QCOMPARE(obtidas.size(), 1);
        if (coletou) {
            QCOMPARE(obtidas.at(0).at(12), linhaDe(com(celulasColetada(1), celulas)));
            QCOMPARE(obtidas.at(0).at(13), fechamento());
        } else {
            QCOMPARE(obtidas.at(0).at(16), linhaDe(com(celulasNaoColetada(1), celulas)));
            QCOMPARE(obtidas.at(0).at(17), fechamento());
        }
    }

    // Rows sharing a producer, and producers met in both sections, each
    // print their own producer.
    void produtoresRepetidos()
    {
        const int carga = novaCarga();
        b->carga(carga);
        b->coletada(carga, 1);
        b->coletada(carga, 2, {{QStringLiteral("COL_PRODUTOR"), 1001}});
        b->coletada(carga, 3, {{QStringLiteral("COL_PRODUTOR"), 2001}});
        b->naoColetada(carga, 4, {{QStringLiteral("COL_PRODUTOR"), 2001}});
        b->naoColetada(carga, 5, {{QStringLiteral("COL_PRODUTOR"), 1001}});
        const QList<QStringList> obtidas = paginas(carga);
        QCOMPARE(obtidas.size(), 1);
        Pagina p;
        cabecalho(p, carga, Estado::FinalizadaNaoConfirmada, 1, 1);
        const QString bomJesus = QStringLiteral("|2001 - SITIO BOM JESUS - X-77");
        linhaNa(p, 13, celulasColetada(1));
        // Row 2 names producer 1001 outright and prints the same text as row 1, whose default
        // producer is also 1001.
        linhaNa(p, 14, com(celulasColetada(2), {{1, celulasColetada(1).value(1)}}));
        linhaNa(p, 15, com(celulasColetada(3), {{1, bomJesus}}));
        p.at(16, 1, tracos(149));
        p.at(18, 1, tituloSemColeta());
        linhaNa(p, 19, com(celulasNaoColetada(4), {{1, bomJesus}}));
        linhaNa(p, 20, com(celulasNaoColetada(5), {{1, celulasColetada(1).value(1)}}));
        p.at(21, 1, fechamento());
        COMPARE_PAGE(obtidas.at(0), p.linhas());
    }

    // A missing load gives no pages at all, not an empty page.
    void cargaInexistenteNaoTemPaginas() { QVERIFY(paginas(99999).isEmpty()); }
};

QTEST_MAIN(TstResumoCarga)
#include "tst_resumocarga.moc"
