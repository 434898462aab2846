#pragma once

#include "SheetExport.h"

#include <memory>

namespace sheet::internal {

// One file format: receives the header and the rows, completes the file
// aside at finish, and puts it in place only at commit. Dropping it before
// commit leaves nothing behind.
class Writer {
public:
    virtual ~Writer() = default;
    // types: the field type of each column, for the values that need it.
    virtual bool open(const QString &path, const Layout &layout, const QVector<db::FieldType> &types, QString *error) = 0;
    virtual bool row(const QVector<QVariant> &values, QString *error) = 0;
    virtual bool finish(QString *error) = 0;
    virtual bool commit(QString *error) = 0;
};

std::unique_ptr<Writer> csvWriter();
std::unique_ptr<Writer> xlsxWriter();

bool isNumber(const QVariant &value);

} // namespace sheet::internal
