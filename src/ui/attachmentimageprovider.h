#pragma once

#include "support/mediaurl.h"

#include <QImage>
#include <QQuickAsyncImageProvider>
#include <QRunnable>
#include <QThreadPool>

namespace quorlin::ui {

struct PictureCaches;

// Serves pictures, video posters and preview pictures to QML. Every decode runs on the provider's
// own pool at low priority, never on the main thread or the scene graph's threads.
class AttachmentImageProvider : public QQuickAsyncImageProvider {
public:
    // `caches` must outlive the provider, which waits for its decodes when it goes.
    explicit AttachmentImageProvider(PictureCaches &caches);
    ~AttachmentImageProvider() override;

    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

    [[nodiscard]] QThreadPool &pool() { return m_pool; }

private:
    PictureCaches &m_caches;
    QThreadPool m_pool;
};

// One request: decodes on the pool and reports back to the thread that asked.
class AttachmentImageResponse : public QQuickImageResponse {
    Q_OBJECT

public:
    AttachmentImageResponse(std::optional<MediaRequest> request, QSize requestedSize, QThreadPool &pool,
                            PictureCaches &caches);

    [[nodiscard]] QQuickTextureFactory *textureFactory() const override;
    [[nodiscard]] QString errorString() const override { return m_error; }
    [[nodiscard]] QImage image() const { return m_image; }
    // Whether the decode ran on a thread other than the application's main thread.
    [[nodiscard]] bool decodedOffMainThread() const { return m_offMainThread; }

private slots:
    void deliver(const QImage &image, const QString &error, bool offMainThread);

private:
    QImage m_image;
    QString m_error;
    bool m_offMainThread = false;
};

// The decode itself: what a request yields, fitted to the requested size, corners rounded.
[[nodiscard]] QImage renderMediaRequest(const MediaRequest &request, const QSize &requestedSize,
                                        PictureCaches &caches, QString *error = nullptr);

} // namespace quorlin::ui
