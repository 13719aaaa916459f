/*
 * Fills two image lists with the icons that windows refer to by index. An icon comes either from
 * the application's Qt style or from Drawn, which runs one drawing routine at both sizes, and the
 * same icon goes into both lists. The small helpers (page, text lines, magnifier, check mark)
 * share a 32-unit square and leave their pen, and mostly their brush, set on the painter. A
 * picture is therefore composed back to front, setting its own pen and brush again after a helper
 * has run.
 */
#include "qxSystemImages.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <functional>

namespace qx {

namespace {

using Draw = std::function<void(QPainter&)>;

// A picture drawn on a 32-unit square, at 16 and 32 pixels.
QIcon Drawn(const Draw& draw) {
    // The routine runs once per size, each time on a fresh transparent pixmap with its own
    // painter, so a scale or translate made inside it does not carry over. The factor is 0.5 for
    // 16 pixels and 1 for 32: a pen 2.5 units wide becomes 1.25 pixels wide in the small picture.
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap p(size, size);
        p.fill(Qt::transparent);
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        g.scale(size / 32.0, size / 32.0);
        draw(g);
        // Painting is ended before the pixmap goes to the icon, so that the icon takes the
        // finished picture and no active painter still holds the pixmap.
        g.end();
        icon.addPixmap(p);
    }
    return icon;
}

QPen Line(const QColor& c, double width = 2.5) { return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// Plain colour values, which unlike pixmaps may be built before the application object exists.
const QColor kInk(0x33, 0x44, 0x55), kPaper(0xfb, 0xfb, 0xf6), kGreen(0x2e, 0x9e, 0x4f), kRed(0xd0, 0x32, 0x2b),
    kBlue(0x2f, 0x6f, 0xc0), kGold(0xe0, 0xa0, 0x20);

void Page(QPainter& g, const QRectF& r = QRectF(6, 3, 20, 26)) {
    g.setPen(Line(kInk, 1.6));
    g.setBrush(kPaper);
    g.drawRect(r);
}

// Lines are spaced by gap from top downwards: three lines from 9 with the default gap lie at 9,
// 13.5 and 18. The brush is left as it was.
void Lines(QPainter& g, double left, double top, double right, int count, double gap = 4.5) {
    g.setPen(Line(kInk.lighter(150), 1.6));
    for (int i = 0; i < count; ++i) g.drawLine(QPointF(left, top + i * gap), QPointF(right, top + i * gap));
}

// The handle is drawn first so that the filled lens covers its inner end, which lies just inside
// the rim. For centre (19, 18) and radius 6 it runs from (23.2, 22.2) to (28.6, 27.6).
void Magnifier(QPainter& g, const QPointF& c, double r) {
    g.setPen(Line(kInk, 3.5));
    g.drawLine(c + QPointF(r * 0.7, r * 0.7), c + QPointF(r * 1.6, r * 1.6));
    g.setPen(Line(kBlue.darker(120), 2.2));
    g.setBrush(QColor(0xd8, 0xe8, 0xfa));
    g.drawEllipse(c, r, r);
}

void Badge(QPainter& g, const QColor& c, bool plus) {
    g.setPen(Qt::NoPen);
    g.setBrush(c);
    g.drawEllipse(QRectF(4, 4, 24, 24));
    g.setPen(Line(Qt::white, 4));
    // The round caps add half the pen width at each end, so this bar covers 8 to 24 and stays
    // within the circle, which spans 4 to 28.
    g.drawLine(QPointF(10, 16), QPointF(22, 16));
    if (plus) g.drawLine(QPointF(16, 10), QPointF(16, 22));
}

// The three points are fixed; a caller that wants the mark smaller or elsewhere transforms the
// painter first, as picture 84 does.
void Check(QPainter& g, const QColor& c, double width) {
    g.setPen(Line(c, width));
    g.setBrush(Qt::NoBrush);
    g.drawPolyline(QPolygonF({QPointF(7, 17), QPointF(13, 23), QPointF(25, 9)}));
}

// Drawn back to front: the upper sheet, the body over its lower edge, then the lower sheet over
// the body.
void Printer(QPainter& g) {
    g.setPen(Line(kInk, 1.6));
    g.setBrush(kPaper);
    g.drawRect(QRectF(9, 3, 14, 10));
    g.setBrush(QColor(0x9a, 0xa5, 0xb1));
    g.drawRoundedRect(QRectF(3, 12, 26, 11), 2, 2);
    g.setBrush(kPaper);
    g.drawRect(QRectF(9, 19, 14, 10));
    g.setPen(Qt::NoPen);
    g.setBrush(kGreen);
    g.drawEllipse(QRectF(24, 15, 3, 3));
}

void Sheet(QPainter& g) {
    Page(g, QRectF(4, 4, 24, 24));
    g.setPen(Qt::NoPen);
    g.setBrush(kGreen);
    // The band is inset by 0.8, half of the page outline's 1.6 pen, so the border stays visible
    // around it.
    g.drawRect(QRectF(4.8, 4.8, 22.4, 5.5));
    g.setPen(Line(kGreen.darker(110), 1.4));
    for (double y : {16.0, 22.0}) g.drawLine(QPointF(5, y), QPointF(27, y));
    for (double x : {12.0, 20.0}) g.drawLine(QPointF(x, 10), QPointF(x, 27));
}

void Exit(QPainter& g) {
    g.setPen(Line(kInk, 1.6));
    g.setBrush(QColor(0xb0, 0x80, 0x50));
    g.drawRect(QRectF(5, 4, 14, 24));
    g.setPen(Line(kRed, 3));
    // The arrow begins inside the rectangle, whose right edge is at 19, and so must be drawn after
    // it.
    g.drawLine(QPointF(13, 16), QPointF(28, 16));
    g.drawPolyline(QPolygonF({QPointF(23, 11), QPointF(28, 16), QPointF(23, 21)}));
}

}  // namespace

void FillSystemImages(ui::ImageList& small, ui::ImageList& large) {
    const QStyle* look = QApplication::style();
    auto standard = [look](QStyle::StandardPixmap which) { return look->standardIcon(which); };
    // Stores one icon under each given index in both lists, so {2, 3, 252} makes three entries in
    // each. A QIcon is implicitly shared, so copying it does not duplicate its pixmaps.
    auto set = [&](std::initializer_list<int> indexes, const QIcon& icon) {
        for (int i : indexes) {
            small.Set(i, icon);
            large.Set(i, icon);
        }
    };
    // Commands of the windows.
    set({0}, standard(QStyle::SP_DialogSaveButton));  // 保存
    set({2, 3, 252}, Drawn([](QPainter& g) {           // 查询, a query's tab
        Page(g, QRectF(4, 3, 18, 24));
        Lines(g, 7, 9, 18, 3);
        Magnifier(g, QPointF(19, 18), 6);
    }));
    set({4}, standard(QStyle::SP_ArrowBack));     // 上一单
    set({16}, standard(QStyle::SP_ArrowForward));  // 下一单
    set({9}, standard(QStyle::SP_TrashIcon));      // 删除
    set({11}, standard(QStyle::SP_DirClosedIcon));  // a class in a tree
    set({12}, standard(QStyle::SP_DirOpenIcon));    // the class opened
    set({21}, standard(QStyle::SP_MessageBoxWarning));
    set({24}, Drawn([](QPainter& g) { Check(g, kGreen, 5); }));  // 审核
    set({28, 123}, Drawn(Exit));                                  // 退出
    set({33}, standard(QStyle::SP_FileIcon));                    // 新单, a window's tab
    set({36}, Drawn(Printer));                                   // 打印
    set({37}, Drawn([](QPainter& g) {                            // 打印预览
        Page(g, QRectF(4, 3, 18, 24));
        Lines(g, 7, 9, 18, 4);
        Magnifier(g, QPointF(20, 19), 6);
    }));
    set({41}, standard(QStyle::SP_BrowserReload));  // 刷新成本
    set({55, 309}, Drawn(Sheet));                   // 生成电子表格
    set({60, 253}, standard(QStyle::SP_FileDialogDetailedView));  // 打印样式, 查看序列号, 明细
    set({61}, standard(QStyle::SP_FileDialogListView));           // 序列号快速录入
    set({65}, Drawn([](QPainter& g) {                              // 历史价格
        g.setPen(Line(kInk, 2));
        g.setBrush(kPaper);
        g.drawEllipse(QRectF(4, 4, 24, 24));
        g.setPen(Line(kBlue, 2.5));
        g.drawPolyline(QPolygonF({QPointF(16, 8), QPointF(16, 16), QPointF(22, 19)}));
    }));
    set({68}, Drawn([](QPainter& g) {  // 修改
        Page(g);
        Lines(g, 9, 9, 22, 3);
        g.setPen(Line(kGold.darker(130), 1.5));
        g.setBrush(kGold);
        g.drawPolygon(QPolygonF({QPointF(14, 26), QPointF(27, 13), QPointF(30, 16), QPointF(17, 29), QPointF(13, 30)}));
    }));
    set({84}, Drawn([](QPainter& g) {  // 结算明细
        Page(g);
        Lines(g, 9, 9, 22, 3);
        // Check has fixed points, so the painter is moved instead. As the scale comes first, the
        // translation counts in scaled units: a point goes to 0.6 * (x + 18), 0.6 * (y + 20), and
        // the mark's end (25, 9) lands on (25.8, 17.4). Nothing needs restoring, since the mark is
        // the last thing drawn on this painter.
        g.scale(0.6, 0.6);
        g.translate(18, 20);
        Check(g, kGreen, 5);
    }));
    set({210}, Drawn([](QPainter& g) {  // 查看凭证
        Page(g);
        Lines(g, 9, 9, 22, 4);
        g.setPen(Line(kRed, 1.8));
        g.setBrush(Qt::NoBrush);
        g.drawEllipse(QRectF(16, 19, 9, 9));
    }));
    set({145}, standard(QStyle::SP_FileDialogContentsView));  // 采用明细
    set({153}, Drawn([](QPainter& g) {                         // 定位
        g.setPen(Line(kRed, 2.2));
        g.setBrush(Qt::NoBrush);
        g.drawEllipse(QRectF(7, 7, 18, 18));
        // Each arm crosses the ring, which spans 7 to 25, and stops at 11 or 21, leaving the
        // centre open.
        for (auto [a, b] : {std::pair{QPointF(16, 2), QPointF(16, 11)}, {QPointF(16, 21), QPointF(16, 30)},
                            {QPointF(2, 16), QPointF(11, 16)}, {QPointF(21, 16), QPointF(30, 16)}})
            g.drawLine(a, b);
    }));
    set({168}, Drawn([](QPainter& g) {  // 上传附件
        QPainterPath clip;
        clip.moveTo(20, 9);
        clip.lineTo(20, 23);
        // arcTo takes degrees, with 0 at the right and positive angles counter-clockwise, and
        // joins the current point to the arc's start by a line. This arc runs from (20, 23.5)
        // through the bottom to (11, 23.5); the next one goes from (11, 7) over the top to (23,
        // 7).
        clip.arcTo(QRectF(11, 19, 9, 9), 0, -180);
        clip.lineTo(11, 7);
        clip.arcTo(QRectF(11, 2, 12, 10), 180, -180);
        clip.lineTo(23, 21);
        g.setPen(Line(kInk, 2.2));
        g.setBrush(Qt::NoBrush);
        g.drawPath(clip);
    }));
    set({171}, Drawn([](QPainter& g) {  // 作废
        g.setPen(Line(kRed, 3.5));
        g.setBrush(Qt::NoBrush);
        g.drawEllipse(QRectF(5, 5, 22, 22));
        g.drawLine(QPointF(9, 23), QPointF(23, 9));
    }));
    set({193}, Drawn([](QPainter& g) {  // 列配置
        g.setPen(Line(kInk, 1.6));
        g.setBrush(kPaper);
        g.drawRect(QRectF(3, 5, 26, 22));
        g.setPen(Qt::NoPen);
        g.setBrush(kBlue);
        for (double x : {5.5, 13.5, 21.5}) g.drawRect(QRectF(x, 8, 5, 17));
    }));
    set({226}, Drawn([](QPainter& g) { Badge(g, kRed, false); }));   // 删除明细
    set({236}, Drawn([](QPainter& g) { Badge(g, kGreen, true); }));  // 增加明细
    set({241}, Drawn([](QPainter& g) {                               // 红冲
        Page(g);
        Lines(g, 9, 9, 22, 2);
        g.setPen(Line(kRed, 3));
        g.setBrush(Qt::NoBrush);
        QPainterPath back;
        back.moveTo(23, 25);
        // The path rises from (23, 25) to the arc's start at (23, 20) and passes over the top to
        // (11, 20). The arrow head drawn next has its tip just below that end, at (11, 21).
        back.arcTo(QRectF(11, 15, 12, 10), 0, 180);
        g.drawPath(back);
        g.drawPolyline(QPolygonF({QPointF(8, 17), QPointF(11, 21), QPointF(14, 17)}));
    }));
    set({276}, standard(QStyle::SP_FileLinkIcon));  // 调用单据
    set({282}, Drawn([](QPainter& g) {              // 调用报价单
        Page(g);
        Lines(g, 9, 9, 22, 2);
        g.setPen(Line(kGold.darker(140), 1.5));
        g.setBrush(kGold);
        g.drawPolygon(QPolygonF({QPointF(12, 18), QPointF(22, 18), QPointF(28, 23), QPointF(22, 28), QPointF(12, 28)}));
        g.setBrush(Qt::white);
        g.drawEllipse(QPointF(22, 23), 1.4, 1.4);
    }));
    set({278}, Drawn([](QPainter& g) {                    // 自动分摊
        g.setPen(Line(kBlue, 2.5));
        g.setBrush(Qt::NoBrush);
        g.drawLine(QPointF(3, 16), QPointF(14, 16));
        for (double y : {6.0, 16.0, 26.0}) {
            g.drawLine(QPointF(14, 16), QPointF(27, y));
            g.drawEllipse(QPointF(27, y), 1.5, 1.5);
        }
    }));
    set({287}, Drawn([](QPainter& g) {  // a base-information list's tab
        g.setPen(Line(kInk, 1.6));
        g.setBrush(kPaper);
        g.drawRoundedRect(QRectF(3, 7, 26, 19), 2, 2);
        g.setPen(Qt::NoPen);
        g.setBrush(kBlue);
        g.drawEllipse(QRectF(7, 11, 7, 7));
        // drawChord takes sixteenths of a degree, unlike arcTo: 180 * 16 gives the upper half of
        // the ellipse, from 17 down to a flat edge at 22.
        g.drawChord(QRectF(5.5, 17, 10, 10), 0, 180 * 16);
        Lines(g, 18, 13, 25, 3);
    }));
    set({301}, Drawn([](QPainter& g) {  // 全选 (a check column's header)
        g.setPen(Line(kInk, 1.8));
        g.setBrush(kPaper);
        g.drawRect(QRectF(5, 5, 22, 22));
        Check(g, kGreen, 3.5);
    }));
    set({302}, Drawn([](QPainter& g) {  // 费用单
        g.setPen(Line(kGold.darker(140), 1.8));
        g.setBrush(kGold);
        g.drawEllipse(QRectF(4, 4, 24, 24));
        g.setPen(Line(Qt::white, 2.4));
        g.drawPolyline(QPolygonF({QPointF(11, 9), QPointF(16, 16), QPointF(21, 9)}));
        g.drawLine(QPointF(16, 16), QPointF(16, 24));
        g.drawLine(QPointF(11, 17), QPointF(21, 17));
        g.drawLine(QPointF(11, 21), QPointF(21, 21));
    }));
    // The message box's buttons.
    set({207}, standard(QStyle::SP_DialogOkButton));
    set({246}, standard(QStyle::SP_DialogCancelButton));
    set({242}, standard(QStyle::SP_DialogYesButton));
    set({214}, standard(QStyle::SP_DialogNoButton));
}

}  // namespace qx
