#pragma once

#include "Expression.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

namespace bandreport {

enum class HAlign { Left, Center, Right };
enum class LineStyle { Solid, Dotted, Dashed };

// Font of a memo. "Arial" prints with its metric twin Liberation Sans where
// Arial is not installed.
struct FontSpec {
    QString family = QStringLiteral("Arial");
    double pointSize = 9;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

// An object of a band. Geometry in millimetres from the left edge of the
// printable area and from the top of the band.
class ReportObject {
public:
    enum Kind { Memo, Picture, Line };
    virtual ~ReportObject() = default;
    virtual Kind kind() const = 0;

    QString name;
    QRectF rect;
};

// Fixed text mixed with [expressions].
class MemoObject : public ReportObject {
public:
    Kind kind() const override { return Memo; }

    MemoObject &setFont(const QString &family, double pointSize)
    {
        font.family = family;
        font.pointSize = pointSize;
        return *this;
    }
    MemoObject &setBold(bool on = true) { font.bold = on; return *this; }
    MemoObject &setItalic(bool on = true) { font.italic = on; return *this; }
    MemoObject &setUnderline(bool on = true) { font.underline = on; return *this; }
    MemoObject &setAlignment(HAlign a) { alignment = a; return *this; }
    MemoObject &setFormat(const DisplayFormat &f) { format = f; return *this; }
    MemoObject &setWordWrap(bool on) { wordWrap = on; return *this; }
    MemoObject &setName(const QString &n) { name = n; return *this; }
    // The box grows downwards to show the whole wrapped text; the objects
    // below it in the band move down and the band grows with it.
    MemoObject &setCanGrow(bool on = true) { canGrow = on; return *this; }

    QString text;
    FontSpec font;
    HAlign alignment = HAlign::Left;
    bool wordWrap = true;
    bool canGrow = false;
    QColor color = Qt::black;
    DisplayFormat format;
};

// A picture scaled into its box: a fixed image, or the value of an expression
// (a blob field holding an image file: PNG, JPEG, BMP ...).
class PictureObject : public ReportObject {
public:
    Kind kind() const override { return Picture; }

    PictureObject &setName(const QString &n) { name = n; return *this; }

    QString expression;    // e.g. `FL_LOGO` or `source."FL_LOGO"`; empty = use image
    QImage image;
    bool keepAspectRatio = true;
    bool center = false;
};

// A straight line from rect.topLeft() to rect.bottomRight(): a horizontal
// rule has height 0, a vertical one width 0.
class LineObject : public ReportObject {
public:
    Kind kind() const override { return Line; }

    LineObject &setName(const QString &n) { name = n; return *this; }

    LineStyle style = LineStyle::Solid;
    double penWidthMm = 0.26;
    QColor color = Qt::black;
};

} // namespace bandreport
