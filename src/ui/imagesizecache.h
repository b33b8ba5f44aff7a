#pragma once

#include <QHash>
#include <QMutex>
#include <QSize>
#include <QString>

#include <optional>

namespace quorlin::ui {

// The layout size of every picture decoded so far, by file location, kept as long as the cache
// (a few bytes each) so a bubble that scrolls back in has its final size at once. Safe to use from
// any thread.
class ImageSizeCache {
public:
    [[nodiscard]] std::optional<QSize> size(const QString &location) const;
    void store(const QString &location, const QSize &size);
    [[nodiscard]] qsizetype count() const;

private:
    mutable QMutex m_lock;
    QHash<QString, QSize> m_sizes;
};

} // namespace quorlin::ui
