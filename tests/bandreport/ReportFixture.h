/*
 * Supplies the shared rows and layout for the band report tests. company() and routes() build the
 * maps fed to MemoryDataSource, and buildRouteReport() lays out a page header, a caption band and
 * a data band over them. runTool() and inOrder() read an exported PDF back as text, and
 * ReadOnlyFolder blocks writes to a folder so that an export can be made to fail. Only a
 * ReadOnlyFolder holds state, and it must be released or destroyed before the folder is written
 * again.
 */
#pragma once

#include "platform/bandreport/Report.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

// Small shared pieces of the band report tests.
namespace fixture {

inline QVariantMap company(const QByteArray &logo = QByteArray())
{
    return {
        {QStringLiteral("FL_DESCRICAO"), QStringLiteral("Laticínio Serra Azul Ltda")},
        {QStringLiteral("FL_ENDERECO"), QStringLiteral("Rodovia MG-050, km 12")},
        {QStringLiteral("FL_BAIRRO"), QStringLiteral("Zona Rural")},
        {QStringLiteral("CID_NOME"), QStringLiteral("Formiga")},
        {QStringLiteral("CID_UF"), QStringLiteral("MG")},
        {QStringLiteral("FL_LOGO"), logo},
    };
}

// Encodes the image as PNG into a byte array through an in-memory QBuffer, giving bytes that an
// FL_LOGO field can carry.
inline QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// `count` rows: CAR_ROTA = 1.., ROT_DESCRICAO = "Rota n".
inline QList<QVariantMap> routes(int count)
{
    QList<QVariantMap> rows;
    // TOTAL grows with the row number, so row 59 holds 59029.5, which the PDF test looks for as
    // 59029,5.
    for (int i = 1; i <= count; ++i)
        rows.append({{QStringLiteral("CAR_ROTA"), i},
                     {QStringLiteral("ROT_DESCRICAO"), QStringLiteral("Rota %1").arg(i)},
                     {QStringLiteral("TOTAL"), 1000.5 * i}});
    return rows;
}

// The distance-report shape: page header 34 mm, caption 6 mm, rows 4 mm.
inline void buildRouteReport(bandreport::Report &report, bandreport::DataSource *rows, bandreport::DataSource *companyRow)
{
    using namespace bandreport;
    report.setTitle(QStringLiteral("Relação de Visitas"));
    report.addDataSource(QStringLiteral("frxDBDataset1"), companyRow);
    // The master rows are bound as IBXQuery1, the name the data band reads below. The company row
    // is bound as frxDBDataset1, the name the header's qualified fields use.
    report.addDataSource(QStringLiteral("IBXQuery1"), rows, true);
    // The variable's value is itself evaluated as an expression, so quoteString wraps the text to
    // make it print as a literal. Bare text fails to evaluate.
    report.setVariable(QStringLiteral("periodo"), quoteString(QStringLiteral("Período: 01/12/2026 até 31/12/2026")));

    Band *header = report.addPageHeader(34);
    header->addPicture(0, 0, 26, 26, QStringLiteral("frxDBDataset1.\"FL_LOGO\"")).setName(QStringLiteral("Logo"));
    header->addMemo(0, 0, 190, 5, QStringLiteral("Relação de Visitas")).setBold().setUnderline().setAlignment(HAlign::Center);
    header->addMemo(140.7, 0, 49.1, 5, QStringLiteral("Página [Page#] de [TotalPages#]")).setAlignment(HAlign::Right).setName(QStringLiteral("Pagina"));
    header->addMemo(30, 5, 145, 4, QStringLiteral("[frxDBDataset1.\"FL_DESCRICAO\"]"));
    header->addMemo(30, 9, 145, 4, QStringLiteral("[frxDBDataset1.\"FL_ENDERECO\"] - [frxDBDataset1.\"FL_BAIRRO\"]"));
    header->addHLine(0, 26, 190, LineStyle::Dotted);
    header->addMemo(1, 28, 174, 5, QStringLiteral("[periodo]")).setFont(QStringLiteral("Arial"), 10);

    Band *caption = report.addColumnHeader(6);
    caption->addMemo(1, 0, 85, 5, QStringLiteral("Rota")).setAlignment(HAlign::Center);
    caption->addMemo(109, 0, 18, 5, QStringLiteral("Qtde Coleta")).setAlignment(HAlign::Center);

    // Each master row fills one 4 mm band. The CAR_ROTA memo at x 1 lands at 11 mm on the page,
    // and the tests use that to pick out one item per row.
    Band *data = report.addMasterData(4, QStringLiteral("IBXQuery1"));
    data->addMemo(1, 0, 10, 4, QStringLiteral("[CAR_ROTA]"));
    data->addMemo(14, 0, 72, 4, QStringLiteral("[ROT_DESCRICAO]"));
    data->addMemo(109, 0, 18, 4, QStringLiteral("[TOTAL]")).setAlignment(HAlign::Right);
}

inline QString pdfTool(const QString &name) { return QStandardPaths::findExecutable(name); }

// Output of a poppler tool, or a null text when it could not run.
inline QString runTool(const QString &name, const QStringList &args)
{
    const QString exe = pdfTool(name);
    if (exe.isEmpty())
        return QString();
    QProcess p;
    p.start(exe, args);
    // Waits with no time limit. A failed start, a crash or a nonzero exit each give the null text,
    // which callers tell apart from real output with isNull().
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// True when each needle occurs after the previous one.
inline bool inOrder(const QString &haystack, const QStringList &needles, QString *missing = nullptr)
{
    // Each search starts just past the previous match, so one piece of text can't match two
    // needles. In "a b a", the needles a, a match at 0 and then at 4. An empty list gives true.
    qsizetype from = 0;
    for (const QString &needle : needles) {
        const qsizetype at = haystack.indexOf(needle, from);
        if (at < 0) {
            if (missing)
                *missing = needle;
            return false;
        }
        from = at + needle.size();
    }
    return true;
}

// Makes a folder refuse new files for as long as it lives: by its permissions,
// or (for root, whom permissions do not stop) by the immutable attribute.
// ok() is false when neither works here.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString &path) : m_path(path)
    {
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // The immutable attribute is tried only when the probe still succeeds, as it can for root.
        // m_immutable records whether chattr reported success, so release() undoes only what was
        // done.
        if (!writable())
            return;
        m_immutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0;
    }
    ~ReadOnlyFolder() { release(); }
    bool ok() const { return !writable(); }
    void release()
    {
        // Can run twice, as when a test releases early and the destructor runs later: the flag is
        // cleared, so the second pass only resets the permissions.
        if (m_immutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
        m_immutable = false;
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

private:
    bool writable() const
    {
        // Opening the probe for writing creates it, so the probe is removed again to leave the
        // folder's contents as found.
        QFile probe(m_path + QStringLiteral("/.probe"));
        if (!probe.open(QIODevice::WriteOnly))
            return false;
        probe.remove();
        return true;
    }
    QString m_path;
    bool m_immutable = false;
};

} // namespace fixture
