#include "ui/evictingimagecache.h"

#include <QMutexLocker>

namespace quorlin::ui {

EvictingImageCache::EvictingImageCache(int maxEntries) : m_maxEntries(qMax(1, maxEntries))
{
    m_images.setMaxCost(m_maxEntries);
}

std::optional<QImage> EvictingImageCache::image(const QString &location) const
{
    const QMutexLocker lock(&m_lock);
    if (const QImage *found = m_images.object(location))
        return *found;
    return std::nullopt;
}

void EvictingImageCache::store(const QString &location, const QImage &image)
{
    if (image.isNull())
        return;
    const QMutexLocker lock(&m_lock);
    // QCache makes room before it looks for the key, so replacing an entry of a full cache would
    // also evict another one: the old entry goes first.
    m_images.remove(location);
    m_images.insert(location, new QImage(image), 1);
}

void EvictingImageCache::clear()
{
    const QMutexLocker lock(&m_lock);
    m_images.clear();
}

int EvictingImageCache::count() const
{
    const QMutexLocker lock(&m_lock);
    return int(m_images.count());
}

} // namespace quorlin::ui
