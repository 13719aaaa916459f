/*
 * Draws a grid header whose band captions stand in rows above the column captions. A column names
 * its band by index and a band names its parent likewise, so BandLevel and BandHolds climb these
 * links, with a bound on the steps in case the parents form a cycle. LevelCount sets the header's
 * height in sizeHint and how far paintSection pushes the captions down; paintEvent then fills the
 * rows left free.
 */
#include "qxDBBandedGridView.h"

#include <QPainter>
#include <QStyleOptionHeader>

namespace qx::ui {

DBBandedGridView::DBBandedGridView(QWidget* parent) : DBGridView(parent) {
    setHorizontalHeader(new BandedHeaderView(this));
}

void DBBandedGridView::SetBands(std::vector<GridBand> bands) {
    bands_ = std::move(bands);
    // A new list can change the number of band rows, so the header's size hint and the view's
    // margins are worked out again; a change made through Bands() skips this.
    horizontalHeader()->updateGeometry();
    updateGeometries();
    viewport()->update();
}

int DBBandedGridView::BandLevel(int band) const {
    if (band < 0 || band >= static_cast<int>(bands_.size())) return -1;
    int level = 0;
    // A parent chain longer than the list is a cycle: stop there.
    for (int b = bands_[static_cast<size_t>(band)].Parent; b >= 0 && b < static_cast<int>(bands_.size()) &&
                                                           level <= static_cast<int>(bands_.size());
         b = bands_[static_cast<size_t>(b)].Parent)
        ++level;
    return level;
}

int DBBandedGridView::LevelCount() const {
    int n = 0;
    // Level 0 is one row, hence the + 1: a top band with one child gives 2, no bands give 0.
    // Hidden bands count too.
    for (int b = 0; b < static_cast<int>(bands_.size()); ++b) n = std::max(n, BandLevel(b) + 1);
    return n;
}

bool DBBandedGridView::BandHolds(int band, int column) const {
    const auto& cs = const_cast<DBBandedGridView*>(this)->Model().Columns();
    if (column < 0 || column >= static_cast<int>(cs.size())) return false;
    int b = cs[static_cast<size_t>(column)].Band;
    for (size_t guard = 0; b >= 0 && b < static_cast<int>(bands_.size()) && guard <= bands_.size(); ++guard) {
        if (b == band) return true;
        b = bands_[static_cast<size_t>(b)].Parent;
    }
    return false;
}

BandedHeaderView::BandedHeaderView(DBBandedGridView* view) : QHeaderView(Qt::Horizontal, view), view_(view) {
    // A header made by hand is not clickable by default, unlike the one QTableView creates itself.
    setSectionsClickable(true);
    setHighlightSections(true);
}

int BandedHeaderView::BandRowHeight() const { return QHeaderView::sizeHint().height(); }

QSize BandedHeaderView::sizeHint() const {
    QSize s = QHeaderView::sizeHint();
    s.setHeight(s.height() * (1 + view_->LevelCount()));
    return s;
}

void BandedHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    // Column captions take the bottom row; the band rows are drawn by paintEvent.
    QRect r = rect;
    r.setTop(rect.top() + BandRowHeight() * view_->LevelCount());
    QHeaderView::paintSection(painter, r, logicalIndex);
}

void BandedHeaderView::paintEvent(QPaintEvent* e) {
    QHeaderView::paintEvent(e);
    QPainter p(viewport());
    const int rowH = BandRowHeight();
    const auto& bands = view_->Bands();
    for (int b = 0; b < static_cast<int>(bands.size()); ++b) {
        if (!bands[static_cast<size_t>(b)].Visible) continue;
        int left = INT_MAX, right = INT_MIN;
        for (int c = 0; c < count(); ++c) {
            if (isSectionHidden(c) || !view_->BandHolds(b, c)) continue;
            const int x = sectionViewportPosition(c);
            left = std::min(left, x);
            right = std::max(right, x + sectionSize(c));
        }
        // No visible column leaves left above right. Columns at 100 (50 wide) and 300 (80 wide)
        // give one caption from 100 to 380, across whatever lies between.
        if (left >= right) continue;
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = QRect(left, rowH * view_->BandLevel(b), right - left, rowH);
        opt.text = QString::fromStdString(bands[static_cast<size_t>(b)].Caption);
        opt.textAlignment = Qt::AlignCenter;
        opt.section = 0;
        style()->drawControl(QStyle::CE_Header, &opt, &p, this);
    }
}

}  // namespace qx::ui
