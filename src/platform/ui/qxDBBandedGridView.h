// A grid view whose columns stand under bands: captions drawn in rows above the
// column captions, a band nested under its parent band. Each column names its
// band (GridColumn::Band, an index into Bands()); a band's caption spans the
// visible columns under it and its visible child bands. GUI thread only.
#pragma once
#include <QHeaderView>

#include "qxDBGridView.h"

namespace qx::ui {

struct GridBand {
    std::string Caption;
    int Parent = -1;  // index of the band above; -1 for the top row
    bool Visible = true;
};

class DBBandedGridView : public DBGridView {
    Q_OBJECT
public:
    explicit DBBandedGridView(QWidget* parent = nullptr);
    std::vector<GridBand>& Bands() { return bands_; }
    const std::vector<GridBand>& Bands() const { return bands_; }
    void SetBands(std::vector<GridBand> bands);
    // Depth of a band (0 for a top band); -1 for an index outside.
    int BandLevel(int band) const;
    int LevelCount() const;
    // Whether the band holds the model column, directly or through child bands.
    bool BandHolds(int band, int column) const;

private:
    std::vector<GridBand> bands_;
};

// The horizontal header of a banded view: band rows, then the column captions.
class BandedHeaderView : public QHeaderView {
    Q_OBJECT
public:
    explicit BandedHeaderView(DBBandedGridView* view);
    QSize sizeHint() const override;
    int BandRowHeight() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    DBBandedGridView* view_;
};

}  // namespace qx::ui
