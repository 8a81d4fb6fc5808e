#include "qtbrantol.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTime>
#include <QVariant>

namespace {

// qsrand/qrand are deprecated, but their one sequence per thread, shared by every animation
// widget, is how the widgets draw their random points.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
void seedRandom(uint seed)
{
    qsrand(seed);
}

int nextRandom()
{
    return qrand();
}
QT_WARNING_POP

} // namespace

QtBrantol::QtBrantol(QWidget *parent)
    : QtWidget(parent)
{
    settingsPath = QCoreApplication::applicationDirPath() + "/qvBrantol.ini";
    frameCount = 0;
    picture = new QImage(":/Images/qvBrantol.png");
    seedRandom(uint(QTime::currentTime().msecsSinceStartOfDay()));
    const QImage *frame = getImage();
    // The frame buffer starts at the toolkit's initial widget size, never empty.
    x0 = nextRandom() % frame->width();
    y0 = nextRandom() % frame->height();
    x1 = nextRandom() % frame->width();
    y1 = nextRandom() % frame->height();
    readSettings();
}

QtBrantol::~QtBrantol()
{
    delete picture;
}

int QtBrantol::getDrawMode()
{
    return drawMode;
}

void QtBrantol::setDrawMode(const int &mode)
{
    drawMode = mode;
}

void QtBrantol::darkenPicture()
{
    const int pictureWidth = picture->width();
    const int pictureHeight = picture->height();
    for (int y = 0; y < pictureHeight; ++y) {
        auto *row = reinterpret_cast<quint32 *>(picture->scanLine(y));
        for (int x = 0; x < pictureWidth; ++x) {
            const quint32 p = row[x];
            row[x] = 0xff000000u | ((p >> 1) & 0x7f0000u) | ((p >> 1) & 0x7f00u) | ((p & 0xffu) >> 1);
        }
    }
}

void QtBrantol::readSettings()
{
    if (!QFile::exists(settingsPath)) {
        drawMode = 1;
        return;
    }
    QSettings settings(settingsPath, QSettings::IniFormat, parent());
    drawMode = settings.value("DrawMode", QVariant()).toInt();
}

// Returns false when the file could not be written (an unwritable folder, a directory standing at
// the path), so that the caller can tell the user instead of acting as if the mode were saved.
bool QtBrantol::writeSettings()
{
    QSettings settings(settingsPath, QSettings::IniFormat, parent());
    settings.setValue("DrawMode", QVariant(drawMode));
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QString QtBrantol::getSettingsPath()
{
    return settingsPath;
}

QRect QtBrantol::placeRect()
{
    const int W = getImage()->width();
    const int H = getImage()->height();
    const int PW = picture->width();
    const int PH = picture->height();
    if (PH <= 0)
        return QRect();

    const int h = H / 3 <= PH ? H / 3 : PH;
    const int w = (PW * h) / PH;
    const int mode = drawMode;

    if (mode == 1) {
        if (frameCount % 25 == 0) {
            // Keep the points when the frame has no pixel to land on.
            if (W <= 0 || H <= 0)
                return QRect();
            x0 = nextRandom() % W;
            y0 = nextRandom() % H;
        }
        return QRect(x0 - w / 2, y0 - h / 2, w, h);
    }

    if (mode == 2 || mode == 3) {
        const int k = int(frameCount % 50);
        if (k == 0) {
            if (W <= 0 || H <= 0)
                return QRect();
            x0 = x1;
            y0 = y1;
            x1 = nextRandom() % W;
            y1 = nextRandom() % H;
        }
        if (mode == 2) {
            const int cx = x0 + ((x1 - x0) * k) / 50;
            const int cy = y0 + ((y1 - y0) * k) / 50;
            return QRect(cx - w / 2, cy - h / 2, w, h);
        }
        const int L0 = x0 - w / 2;
        const int T0 = y0 - h / 2;
        const int dx = x1 - x0 + w;
        const int dy = y1 - y0 + h;
        const int sx = (dx * k) / 50;
        const int sy = (dy * k) / 50;
        const int left = dx > 0 ? L0 : L0 + sx;
        const int width = dx > 0 ? sx : -sx;
        const int top = dy > 0 ? T0 : T0 + sy;
        const int height = dy > 0 ? sy : -sy;
        return QRect(left, top, width, height);
    }

    return QRect((W - w) / 2, (H - h) / 2, w, h);
}

void QtBrantol::drawFrame()
{
    QImage *frame = getImage();
    frame->fill(Qt::black);
    {
        // The frame is opaque black now, so the painter may work on the buffer's RGB32 view: the
        // picture lands on the same bytes without the per-pixel ARGB32 conversion. A picture in
        // another format goes onto the ARGB32 buffer itself.
        const QImage *source = pictureSource();
        // A null buffer (the widget has no area) cannot take a painter; the frame still counts.
        QPainter painter;
        if (!frame->isNull())
            painter.begin(source ? opaqueFrame() : frame);
        const QRect r = placeRect();
        const int PW = picture->width();
        const int PH = picture->height();
        if (painter.isActive())
            painter.drawImage(QRectF(r.left(), r.top(), r.width(), r.height()),
                              source ? *source : *picture, QRectF(0, 0, PW, PH), Qt::AutoColor);
    }
    ++frameCount;
    emit drawEvent(frame);
}

// The picture as the painter gets it on the RGB32 view of the frame: as ARGB32, read in place.
// The raster engine's scaler for an RGB32 picture picks its source pixels differently from the
// one that draws into an ARGB32 buffer; handed ARGB32, it scales as on the ARGB32 buffer and
// writes the same bytes. An RGB32 pixel has the alpha byte 0xff, so it reads the same as ARGB32.
// A picture with an alpha channel blends with other roundings on RGB32: it gets no view.
const QImage *QtBrantol::pictureSource()
{
    if (picture->format() != QImage::Format_RGB32)
        return nullptr;
    const uchar *bits = picture->constBits();
    if (pictureView.constBits() != bits || pictureView.size() != picture->size()
        || pictureView.bytesPerLine() != picture->bytesPerLine())
        pictureView = QImage(bits, picture->width(), picture->height(), picture->bytesPerLine(),
                             QImage::Format_ARGB32);
    return &pictureView;
}
