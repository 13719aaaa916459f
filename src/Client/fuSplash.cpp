/*
 * Paints the start-up picture in code and lays out the splash window over it: picture, version
 * line, waiting text and status bar, at fixed pixel positions in a 450 x 257 frame. The
 * constructor builds the whole window once; after that SetStatus changes the text of the bottom
 * bar.
 */
#include "fuSplash.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

#include "qxClientAppInit.h"
#include "qxVersions.h"

namespace qx {

namespace {

// The picture: a blue band with the product's name.
QPixmap SplashPicture() {
    // QPixmap needs a running QGuiApplication, so this may not be called from a static
    // initialiser.
    QPixmap pix(450, 257);
    pix.fill(Qt::white);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 450, 0);
    g.setColorAt(0, QColor(0x1f, 0x4e, 0x9a));
    g.setColorAt(1, QColor(0x4a, 0x8b, 0xd8));
    p.fillRect(0, 0, 450, 150, g);
    QFont f(ClientFontFamily("隶书"));
    f.setPixelSize(34);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 30, 450, 60), Qt::AlignCenter, QString::fromUtf8("商业管理系统"));
    p.fillRect(0, 150, 450, 3, QColor(0xf0, 0xa0, 0x30));
    return pix;
}

}  // namespace

TfmSplash::TfmSplash(QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint | Qt::SplashScreen) {
    setObjectName("fmSplash");
    setFixedSize(450, 257);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(0, 0, 450, 257);
    Image1->setPixmap(SplashPicture());
    lbVersionStr = new QLabel(this);
    lbVersionStr->setObjectName("lbVersionStr");
    QFont vf(ClientFontFamily("隶书"));
    vf.setPixelSize(21);
    vf.setBold(true);
    lbVersionStr->setFont(vf);
    lbVersionStr->setStyleSheet("color: white;");
    lbVersionStr->setAlignment(Qt::AlignCenter);
    // Lies inside the 150 pixel high blue band of the picture, which the white text needs to be
    // readable. The label is created after Image1 and therefore stacks above it.
    lbVersionStr->setGeometry(0, 95, 450, 36);
    lbVersionStr->setText(QString::fromStdString(AppVersion().GetProductName() + " " + TqxAppVersion::GetProductVersion()));
    cxLabel1 = new QLabel(QString::fromUtf8("系统正在启动，请稍等..."), this);
    cxLabel1->setObjectName("cxLabel1");
    cxLabel1->setGeometry(20, 180, 410, 24);
    QFont lf(ClientFontFamily("宋体"));
    lf.setPixelSize(14);
    cxLabel1->setFont(lf);
    lbStatus = new QLabel(this);
    lbStatus->setObjectName("lbStatus");
    lbStatus->setTextFormat(Qt::PlainText);
    lbStatus->setGeometry(0, 227, 450, 30);
    lbStatus->setStyleSheet("color: white; background: #1f4e9a; padding-left: 8px;");
    lbStatus->setFont(lf);
    // Centre minus half the window gives the top left corner: on a free area of 1920 x 1080 that
    // is (959, 539) - (224, 128) = (735, 411).
    if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
}

void TfmSplash::SetStatus(const QString& text) {
    lbStatus->setText(text);
    lbStatus->repaint();
}

void TfmSplash::keyPressEvent(QKeyEvent* e) { e->accept(); }

}  // namespace qx
