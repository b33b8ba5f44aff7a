#include "export/heictranscoder.h"

#include "export/heifpicture.h"

#include <QImageWriter>
#include <QSaveFile>

namespace quorlin {

bool transcodeToJPEG(const QString &source, const QString &destination, PictureVerdict *verdict)
{
    bool written = false;
    // The JPEG is written while the decoded picture holds its turn.
    const PictureVerdict outcome = decodeHeif(source, 0, [&destination, &written](const QImage &picture) {
        QSaveFile file(destination);
        if (!file.open(QIODevice::WriteOnly))
            return;
        QImageWriter writer(&file, "jpeg");
        writer.setQuality(85);
        if (!writer.write(picture)) {
            file.cancelWriting();
            return;
        }
        written = file.commit();
    });
    if (verdict)
        *verdict = outcome;
    return written;
}

} // namespace quorlin
