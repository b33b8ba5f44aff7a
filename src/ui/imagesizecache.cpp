#include "ui/imagesizecache.h"

#include <QMutexLocker>

namespace quorlin::ui {

std::optional<QSize> ImageSizeCache::size(const QString &location) const
{
    const QMutexLocker lock(&m_lock);
    const auto found = m_sizes.constFind(location);
    if (found == m_sizes.constEnd())
        return std::nullopt;
    return *found;
}

void ImageSizeCache::store(const QString &location, const QSize &size)
{
    if (!size.isValid() || size.isEmpty())
        return;
    const QMutexLocker lock(&m_lock);
    m_sizes.insert(location, size);
}

qsizetype ImageSizeCache::count() const
{
    const QMutexLocker lock(&m_lock);
    return m_sizes.size();
}

} // namespace quorlin::ui
