#pragma once

#include "ReportObjects.h"

#include <QLineF>
#include <QList>
#include <QSizeF>
#include <QStringList>

namespace bandreport {

enum class BandType { PageHeader, ColumnHeader, GroupHeader, MasterData, GroupFooter, PageFooter };

// One thing to draw on a laid-out page. Positions in millimetres from the
// top-left corner of the paper.
struct DrawItem {
    ReportObject::Kind kind = ReportObject::Memo;
    BandType band = BandType::MasterData;
    QString objectName;
    QRectF rect;            // memo box; picture: the scaled image; line: bounding box

    // Memo
    QString text;
    FontSpec font;
    HAlign alignment = HAlign::Left;
    bool wordWrap = true;
    QColor color = Qt::black;

    // Picture
    QImage image;
    QRectF box;             // the picture object's box

    // Line
    QLineF line;
    LineStyle lineStyle = LineStyle::Solid;
    double penWidthMm = 0.26;
};

struct PreparedPage {
    QList<DrawItem> items;  // in the order they were laid out

    // The items laid out for the object of that name, top to bottom as placed.
    QList<DrawItem> named(const QString &name) const
    {
        QList<DrawItem> out;
        for (const DrawItem &item : items)
            if (item.objectName == name)
                out.append(item);
        return out;
    }

    QStringList texts() const
    {
        QStringList out;
        for (const DrawItem &item : items)
            if (item.kind == ReportObject::Memo)
                out.append(item.text);
        return out;
    }
};

// The result of laying a report out: pages ready to paint or to inspect.
struct PreparedReport {
    QString title;
    QSizeF pageSizeMm{210, 297};
    QList<PreparedPage> pages;

    int pageCount() const { return int(pages.size()); }
};

} // namespace bandreport
