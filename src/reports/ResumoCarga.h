#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class AppContext;

namespace textprint { class TextDocument; }

// The pages of the load summary ("Resumo do Carregamento de Leite"): one load,
// 66 x 150 text pages, without any window or printer.
//
// The load and its collections are read through two queries of the report's
// own, each in its own read-committed transaction on DBColetas; both are
// released by release() or, at the latest, by the destructor (so an error
// thrown while building leaves nothing open). The producers of the load are
// read at once, each reason once per run; the route and company lines of the
// header are read once per run too, and every page repeats them.
class ResumoCarga {
public:
    static constexpr int LinhasPorPagina = 43; // collection rows per page
    // Ends line 65 of every page, after the user's name.
    static const QString Creditos;

    ResumoCarga(AppContext &ctx, int carga);
    ~ResumoCarga();
    ResumoCarga(const ResumoCarga &) = delete;
    ResumoCarga &operator=(const ResumoCarga &) = delete;

    // Reads the load row; false when the load does not exist.
    bool abreCarga();
    // Builds every page into the document (cleared first). Needs abreCarga().
    // Database errors are thrown as db::DbError.
    void monta(textprint::TextDocument &doc);
    // Closes the queries and ends the report's transactions.
    void release();

    // The date printed in the footer (today unless set).
    void setDataImpressao(const QDate &date);

    // The whole summary as text pages (each 66 lines, trailing spaces
    // removed); an empty list when the load does not exist.
    static QList<QStringList> build(AppContext &ctx, int carga, const QDate &dataImpressao = QDate());

private:
    struct Private;
    std::unique_ptr<Private> d;
};
