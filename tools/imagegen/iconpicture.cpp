#include "iconpicture.h"

#include "signpicture.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTextStream>
#include <QVector>

namespace {

// The sign cut round, so that the desktop shows through outside its ring.
QImage drawIconPicture(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(drawSignPicture(size));
    painter.drawEllipse(QRectF(0, 0, size, size));
    painter.end();
    return image;
}

// Small sizes as a bottom-up 32-bit bitmap with its AND mask, which every version of Windows
// reads; the largest as PNG, as Windows expects it there.
QByteArray iconImageData(const QImage &image)
{
    QByteArray data;
    if (image.width() >= 256) {
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return data;
    }
    const int size = image.width();
    const int maskStride = ((size + 31) / 32) * 4;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint32(40) << qint32(size) << qint32(2 * size) << quint16(1) << quint16(32)
        << quint32(0) << quint32(size * size * 4 + size * maskStride) << qint32(0) << qint32(0)
        << quint32(0) << quint32(0);
    for (int y = size - 1; y >= 0; --y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < size; ++x)
            out << quint8(qBlue(line[x])) << quint8(qGreen(line[x])) << quint8(qRed(line[x]))
                << quint8(qAlpha(line[x]));
    }
    for (int y = size - 1; y >= 0; --y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        QByteArray mask(maskStride, '\0');
        for (int x = 0; x < size; ++x) {
            if (qAlpha(line[x]) == 0)
                mask[x / 8] = char(mask.at(x / 8) | (0x80 >> (x % 8)));
        }
        out.writeRawData(mask.constData(), mask.size());
    }
    return data;
}

// The icon file format: a directory of the images, then the images one after the other.
QByteArray drawIconFile(const QVector<int> &sizes)
{
    QVector<QByteArray> images;
    for (int size : sizes)
        images.append(iconImageData(drawIconPicture(size)));

    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0) << quint16(1) << quint16(sizes.size());
    quint32 offset = 6 + 16 * sizes.size();
    for (int i = 0; i < sizes.size(); ++i) {
        // A width or height of 256 is written as 0.
        const quint8 side = quint8(sizes.at(i) & 0xff);
        out << side << side << quint8(0) << quint8(0) << quint16(1) << quint16(32)
            << quint32(images.at(i).size()) << offset;
        offset += images.at(i).size();
    }
    for (const QByteArray &image : images)
        out.writeRawData(image.constData(), image.size());
    return file;
}

} // namespace

bool saveIconPicture(const QString &path)
{
    const QByteArray data = drawIconFile({ 16, 32, 48, 256 });
    QFile file(path);
    const bool saved = file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
    QTextStream(saved ? stdout : stderr) << (saved ? "wrote " : "cannot write ") << path << '\n';
    return saved;
}
