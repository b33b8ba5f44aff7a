#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

namespace quorlin {

// An attributed string as an archive stores it, before anything is made of its attributes: the
// text, then consecutive runs, each covering `length` UTF-16 units with its attribute dictionary.
// A value is a qint64 or double for an NSNumber, a QString for an NSString, and invalid for any
// other object.
struct ArchivedAttributedString {
    struct Run {
        qint64 length = 0;
        QList<std::pair<QString, QVariant>> attributes;
    };
    QString text;
    QList<Run> runs;
};

} // namespace quorlin
