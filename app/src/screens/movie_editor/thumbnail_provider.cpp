/*
 * Decodes a picture, paints it through a rounded clip onto a transparent canvas of the asked size,
 * and hands the result to QML as an image provider.
 */
#include "screens/movie_editor/thumbnail_provider.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

namespace reelwick {

QImage roundedCover(const QString& file, QSize box, qreal radius)
{
    QImageReader reader(file);
    const QImage picture = reader.read();
    // An empty box is refused along with a failed decode, because a painter cannot work on a
    // canvas without pixels.
    if (picture.isNull() || box.isEmpty()) return {};
    // A 200 × 100 picture in a 66 × 46 box becomes 92 × 46; the draw offset below is then (66 -
    // 92) / 2 = -13, which crops both sides equally.
    const QImage scaled = picture.scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QImage rounded(box, QImage::Format_ARGB32_Premultiplied);
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(box)), radius, radius);
    painter.setClipPath(corners);
    painter.drawImage(
        QPoint((box.width() - scaled.width()) / 2, (box.height() - scaled.height()) / 2), scaled);
    return rounded;
}

ThumbnailProvider::ThumbnailProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage ThumbnailProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    // 66 × 46 with corners of 7 at the scale the view asks for.
    const QSize box = requestedSize.isValid() ? requestedSize : QSize(66, 46);
    // The radius follows the width: a box 132 wide gets corners of 14.
    const QImage image = roundedCover(QUrl::fromPercentEncoding(id.toUtf8()), box, 7.0 * box.width() / 66.0);
    if (size) *size = image.size();
    return image;
}

} // namespace reelwick
