#pragma once

#include "platform/db/DataSetModel.h"

#include <QVector>

namespace review {

// The columns of the load list and of the collection list, in their order,
// with their titles and widths; hidden ones carry no title.
QVector<db::ColumnSpec> colunasCargas();
QVector<db::ColumnSpec> colunasColetas();

} // namespace review
