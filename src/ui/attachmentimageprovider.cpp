#include "ui/attachmentimageprovider.h"

#include "ui/attachmentimageloader.h"
#include "ui/picturecaches.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QThread>

namespace quorlin::ui {

namespace {

class DecodeJob : public QObject, public QRunnable {
    Q_OBJECT

public:
    DecodeJob(std::optional<MediaRequest> request, QSize requestedSize, PictureCaches &caches)
        : m_request(std::move(request)), m_requestedSize(requestedSize), m_caches(caches)
    {
    }

    void run() override
    {
        const bool offMain = QThread::currentThread() != QCoreApplication::instance()->thread();
        QString error;
        QImage image;
        if (m_request)
            image = renderMediaRequest(*m_request, m_requestedSize, m_caches, &error);
        else
            error = QStringLiteral("Not an attachment image address");
        emit done(image, error, offMain);
    }

signals:
    void done(const QImage &image, const QString &error, bool offMainThread);

private:
    std::optional<MediaRequest> m_request;
    QSize m_requestedSize;
    PictureCaches &m_caches;
};

QImage fitted(const QImage &image, const QSize &box)
{
    if (!box.isValid() || box.isEmpty())
        return image;
    const QSize target = image.size().scaled(box, Qt::KeepAspectRatio);
    if (target.width() >= image.width() || target.height() >= image.height())
        return image; // never enlarged: QML scales a small picture up itself
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage rounded(const QImage &image, int radius)
{
    if (radius <= 0 || image.isNull())
        return image;
    QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const qreal r = qMin<qreal>(radius, qMin(image.width(), image.height()) / 2.0);
    path.addRoundedRect(QRectF(out.rect()), r, r);
    painter.setClipPath(path);
    painter.drawImage(0, 0, image);
    painter.end();
    return out;
}

} // namespace

QImage renderMediaRequest(const MediaRequest &request, const QSize &requestedSize, PictureCaches &caches,
                          QString *error)
{
    QImage image;
    switch (request.kind) {
    case MediaRequest::Kind::picture:
        if (auto decoded = media::pictureThumbnail(request.location, caches))
            image = decoded->image;
        break;
    case MediaRequest::Kind::poster:
        image = media::videoPoster(request.location, caches);
        break;
    case MediaRequest::Kind::preview:
        image = media::previewPicture(request.location);
        break;
    }
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("Cannot decode %1").arg(request.location);
        return {};
    }
    return rounded(fitted(image, requestedSize), request.cornerRadius);
}

AttachmentImageProvider::AttachmentImageProvider(PictureCaches &caches) : m_caches(caches)
{
    // Decoding is background work: it must never compete with the window for the processor.
    m_pool.setThreadPriority(QThread::LowPriority);
    m_pool.setMaxThreadCount(qBound(1, QThread::idealThreadCount(), 4));
}

AttachmentImageProvider::~AttachmentImageProvider()
{
    m_pool.clear();
    m_pool.waitForDone();
}

QQuickImageResponse *AttachmentImageProvider::requestImageResponse(const QString &id,
                                                                   const QSize &requestedSize)
{
    return new AttachmentImageResponse(MediaRequest::fromId(id), requestedSize, m_pool, m_caches);
}

AttachmentImageResponse::AttachmentImageResponse(std::optional<MediaRequest> request, QSize requestedSize,
                                                 QThreadPool &pool, PictureCaches &caches)
{
    // The pool deletes the job after it ran; its result is queued back to this response's thread.
    auto *job = new DecodeJob(std::move(request), requestedSize, caches);
    connect(job, &DecodeJob::done, this, &AttachmentImageResponse::deliver, Qt::QueuedConnection);
    pool.start(job);
}

QQuickTextureFactory *AttachmentImageResponse::textureFactory() const
{
    return QQuickTextureFactory::textureFactoryForImage(m_image);
}

void AttachmentImageResponse::deliver(const QImage &image, const QString &error, bool offMainThread)
{
    m_image = image;
    m_error = error;
    m_offMainThread = offMainThread;
    emit finished();
}

} // namespace quorlin::ui

#include "attachmentimageprovider.moc"
