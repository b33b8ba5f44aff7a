#pragma once

#include <QCache>
#include <QImage>
#include <QMutex>
#include <QString>

#include <optional>

namespace quorlin::ui {

// Decoded pictures by file location, at most `maxEntries` of them: the least recently used goes
// first. Safe to use from any thread.
class EvictingImageCache {
public:
    static constexpr int defaultMaxEntries = 200;

    explicit EvictingImageCache(int maxEntries = defaultMaxEntries);

    [[nodiscard]] std::optional<QImage> image(const QString &location) const;
    void store(const QString &location, const QImage &image);
    void clear();

    [[nodiscard]] int count() const;
    [[nodiscard]] int maxEntries() const { return m_maxEntries; }

private:
    const int m_maxEntries;
    mutable QMutex m_lock;
    mutable QCache<QString, QImage> m_images; // a lookup refreshes an entry's age
};

} // namespace quorlin::ui
