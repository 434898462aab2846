#include "DataSetModel.h"
#include "platform/NumberText.h"
#include "Query.h"
#include "TextInternal.h"

#include <QLocale>
#include <QSize>

#include <cmath>

namespace db {

using namespace internal;

namespace {

constexpr int FetchBatch = 64;

const QLocale &ptBR()
{
    static const QLocale l = [] {
        QLocale loc(QLocale::Portuguese, QLocale::Brazil);
        loc.setNumberOptions(QLocale::OmitGroupSeparator);
        return loc;
    }();
    return l;
}

bool isNumeric(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool isNumericFormat(const QString &f)
{
    for (QChar c : f)
        if (c == QLatin1Char('0') || c == QLatin1Char('#'))
            return true;
    return false;
}

// Delphi-style FormatFloat for one section: '0' digit, '#' optional digit,
// ',' thousands grouping, '.' decimal point, quoted text kept as is.
QString formatFloatSection(const Decimal &value, const QString &section, bool withSign)
{
    // split literal prefix / pattern / suffix
    QString prefix, suffix, pattern;
    int firstPh = -1, lastPh = -1;
    {
        bool inQuote = false;
        QChar quote;
        for (int i = 0; i < section.size(); ++i) {
            const QChar c = section[i];
            if (inQuote) {
                if (c == quote)
                    inQuote = false;
                continue;
            }
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                inQuote = true;
                quote = c;
                continue;
            }
            if (c == QLatin1Char('0') || c == QLatin1Char('#') || ((c == QLatin1Char(',') || c == QLatin1Char('.')) && firstPh >= 0)) {
                if (firstPh < 0)
                    firstPh = i;
                lastPh = i;
            }
        }
    }
    auto literal = [](const QString &s) {
        QString out;
        bool inQuote = false;
        QChar quote;
        for (QChar c : s) {
            if (inQuote) {
                if (c == quote)
                    inQuote = false;
                else
                    out += c;
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                inQuote = true;
                quote = c;
            } else {
                out += c;
            }
        }
        return out;
    };
    if (firstPh < 0)
        return literal(section);
    prefix = literal(section.left(firstPh));
    suffix = literal(section.mid(lastPh + 1));
    pattern = section.mid(firstPh, lastPh - firstPh + 1);

    const int point = pattern.indexOf(QLatin1Char('.'));
    const QString intPat = point < 0 ? pattern : pattern.left(point);
    const QString fracPat = point < 0 ? QString() : pattern.mid(point + 1);
    const bool grouping = intPat.contains(QLatin1Char(','));
    int minInt = 0;
    const int firstZero = intPat.indexOf(QLatin1Char('0'));
    if (firstZero >= 0)
        for (int i = firstZero; i < intPat.size(); ++i)
            if (intPat[i] == QLatin1Char('0') || intPat[i] == QLatin1Char('#'))
                ++minInt;
    int maxFrac = 0, minFrac = 0;
    for (int i = 0; i < fracPat.size(); ++i) {
        if (fracPat[i] == QLatin1Char('0') || fracPat[i] == QLatin1Char('#'))
            ++maxFrac;
        if (fracPat[i] == QLatin1Char('0'))
            minFrac = maxFrac;
    }

    const QByteArray digits = roundedDigits(value, maxFrac);
    QByteArray intDigits = digits.size() > maxFrac ? digits.left(digits.size() - maxFrac) : QByteArray("0");
    QByteArray fracDigits = maxFrac ? digits.right(qMin<int>(maxFrac, digits.size())) : QByteArray();
    while (fracDigits.size() < maxFrac)
        fracDigits.prepend('0');
    const bool isZero = !digits.contains("1") && !digits.contains("2") && !digits.contains("3") && !digits.contains("4")
        && !digits.contains("5") && !digits.contains("6") && !digits.contains("7") && !digits.contains("8") && !digits.contains("9");
    if (intDigits == "0")
        intDigits.clear();
    while (intDigits.size() < minInt)
        intDigits.prepend('0');
    while (fracDigits.size() > minFrac && fracDigits.endsWith('0'))
        fracDigits.chop(1);

    QString intText = QString::fromLatin1(intDigits);
    if (grouping)
        for (int i = intText.size() - 3; i > 0; i -= 3)
            intText.insert(i, QLatin1Char('.'));
    QString out = prefix;
    if (withSign && value.negative && !isZero)
        out += QLatin1Char('-');
    out += intText;
    if (!fracDigits.isEmpty())
        out += QLatin1Char(',') + QString::fromLatin1(fracDigits);
    out += suffix;
    return out;
}

QString formatFloat(const QVariant &v, const QString &format)
{
    Decimal dec;
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        dec = decimalFromDouble(v.toDouble());
    else
        parseDecimal(v.toString(), dec);
    const QStringList sections = format.split(QLatin1Char(';'));
    if (sections.size() >= 2 && dec.negative) {
        Decimal abs = dec;
        abs.negative = false;
        return formatFloatSection(abs, sections[1], false);
    }
    if (sections.size() >= 3 && roundedDigits(dec, 18) == QByteArray("0"))
        return formatFloatSection(dec, sections[2], false);
    return formatFloatSection(dec, sections[0], true);
}

} // namespace

QString DataSetModel::formatValue(const QVariant &value, const QString &displayFormat)
{
    if (value.isNull() || !value.isValid())
        return QString();
    const QLocale &loc = ptBR();
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(displayFormat.isEmpty() ? QStringLiteral("dd/MM/yyyy") : displayFormat);
    case QMetaType::QTime:
        return value.toTime().toString(displayFormat.isEmpty() ? QStringLiteral("HH:mm:ss") : displayFormat);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(displayFormat.isEmpty() ? QStringLiteral("dd/MM/yyyy HH:mm:ss") : displayFormat);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QByteArray:
        return decodeNoneCharset(value.toByteArray());
    default:
        break;
    }
    if (isNumeric(value)) {
        if (!displayFormat.isEmpty() && isNumericFormat(displayFormat))
            return formatFloat(value, displayFormat);
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
            return shortestNumber(value.toDouble(), loc);
        }
        return value.toString();
    }
    return value.toString();
}

struct DataSetModel::Private {
    QPointer<Query> query;
    QVector<ColumnSpec> specs;
    QVector<int> visible; // model column -> spec index
    int rows = 0;
    int current = -1;
    mutable QHash<int, int> sourceCache; // model column -> field index
};

DataSetModel::DataSetModel(Query *query, QObject *parent) : QAbstractTableModel(parent), d(std::make_shared<Private>())
{
    d->query = query;
    if (!query)
        return;
    connect(query, &Query::opened, this, [this] {
        beginResetModel();
        d->sourceCache.clear();
        d->rows = d->query->fetchedCount();
        endResetModel();
        d->current = d->query->currentRow();
        emit dataChange();
    });
    connect(query, &Query::closed, this, [this] {
        beginResetModel();
        d->sourceCache.clear();
        d->rows = 0;
        endResetModel();
        d->current = -1;
        emit dataChange();
    });
    connect(query, &Query::rowsFetched, this, [this](int, int) {
        const int n = d->query->fetchedCount();
        if (n <= d->rows)
            return;
        beginInsertRows({}, d->rows, n - 1);
        d->rows = n;
        endInsertRows();
    });
    connect(query, &Query::currentRowChanged, this, [this](int row) {
        if (row == d->current)
            return;
        d->current = row;
        emit dataChange();
    });
    if (query->isOpen()) {
        d->rows = query->fetchedCount();
        d->current = query->currentRow();
    }
}

void DataSetModel::setColumns(const QVector<ColumnSpec> &columns)
{
    beginResetModel();
    d->specs = columns;
    d->visible.clear();
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].visible)
            d->visible.append(i);
    d->sourceCache.clear();
    endResetModel();
}

QVector<ColumnSpec> DataSetModel::columns() const { return d->specs; }

int DataSetModel::sourceColumn(int modelColumn) const
{
    if (!d->query || modelColumn < 0)
        return -1;
    if (d->specs.isEmpty())
        return modelColumn < d->query->fieldCount() ? modelColumn : -1;
    if (modelColumn >= d->visible.size())
        return -1;
    auto it = d->sourceCache.constFind(modelColumn);
    if (it != d->sourceCache.constEnd())
        return *it;
    const int idx = d->query->fieldIndex(d->specs[d->visible[modelColumn]].field);
    if (idx >= 0)
        d->sourceCache.insert(modelColumn, idx);
    return idx;
}

Query *DataSetModel::query() const { return d->query; }
int DataSetModel::currentRow() const { return d->current; }

void DataSetModel::setCurrentRow(int row)
{
    if (!d->query || !d->query->isOpen() || row < 0 || row == d->current)
        return;
    d->query->moveTo(row); // the query reports the move back through currentRowChanged
}

int DataSetModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : d->rows; }

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    if (d->specs.isEmpty())
        return d->query ? d->query->fieldCount() : 0;
    return d->visible.size();
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !d->query || index.row() >= d->rows)
        return QVariant();
    const int src = sourceColumn(index.column());
    if (src < 0)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole: {
        const QVariant v = d->query->value(index.row(), src);
        const FieldType t = d->query->fieldType(src);
        if (t == FieldType::TextBlob)
            return v.isNull() || v.toString().isEmpty() ? QStringLiteral("(Memo)") : QStringLiteral("(MEMO)");
        if (t == FieldType::BinaryBlob)
            return v.isNull() || v.toByteArray().isEmpty() ? QStringLiteral("(Blob)") : QStringLiteral("(BLOB)");
        const QString fmt = d->specs.isEmpty() ? QString() : d->specs[d->visible[index.column()]].displayFormat;
        return formatValue(v, fmt);
    }
    case Qt::EditRole:
    case Qt::UserRole:
        return d->query->value(index.row(), src);
    case Qt::TextAlignmentRole:
        switch (d->query->fieldType(src)) {
        case FieldType::Integer: case FieldType::BigInt: case FieldType::SmallInt:
        case FieldType::Double: case FieldType::Numeric:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    default:
        return QVariant();
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (d->specs.isEmpty()) {
        if (role == Qt::DisplayRole && d->query)
            return d->query->fieldName(section);
        return QVariant();
    }
    if (section >= d->visible.size())
        return QVariant();
    const ColumnSpec &spec = d->specs[d->visible[section]];
    if (role == Qt::DisplayRole)
        return spec.title.isEmpty() ? spec.field : spec.title;
    return QVariant();
}

bool DataSetModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && d->query && d->query->isOpen() && !d->query->allFetched();
}

void DataSetModel::fetchMore(const QModelIndex &parent)
{
    if (canFetchMore(parent))
        d->query->fetchMore(FetchBatch); // rows arrive through rowsFetched
}

} // namespace db
