#pragma once

#include <QString>

namespace db {

// What a column of charset NONE holds once the text is written (each
// character outside Windows-1252 as "?"), cut to maxBytes bytes when given.
// Writing the result writes exactly those bytes.
QString noneCharsetText(const QString &text, int maxBytes = -1);

} // namespace db
