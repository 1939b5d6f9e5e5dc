// Project thumbnails for the recent projects list: the image scaled to cover the requested box and
// cut to rounded corners. An image that cannot be decoded gives none, and the list shows its film icon.
#pragma once

#include <QImage>
#include <QQuickImageProvider>

namespace reelwick {

// `file` scaled to cover `box`, centred, with corners rounded by `radius`; a null image when the file
// cannot be decoded.
QImage roundedCover(const QString& file, QSize box, qreal radius);

class ThumbnailProvider : public QQuickImageProvider {
public:
    ThumbnailProvider();
    // `id` is the percent-encoded path of the image file.
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

} // namespace reelwick
