#include "export/pdfrenderer.h"

#include "export/exportheader.h"
#include "export/pdffonts.h"
#include "export/pdflayout.h"
#include "export/pdftext.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

namespace quorlin {

namespace {

QColor outgoingTextColor(const ChatStyle &style)
{
    switch (style.type) {
    case ChatStyle::Type::imessage:
        return Qt::white;
    case ChatStyle::Type::whatsapp:
        return Qt::black;
    case ChatStyle::Type::custom:
        return style.customOutgoingTextColor ? style.customOutgoingTextColor->toColor() : QColor(Qt::white);
    }
    return Qt::white;
}

QColor incomingTextColor(const ChatStyle &style)
{
    if (style.type == ChatStyle::Type::custom && style.customIncomingTextColor)
        return style.customIncomingTextColor->toColor();
    return Qt::black;
}

class PageDrawer {
public:
    PageDrawer(QPdfWriter &writer, QPainter &painter, const Chat &chat, const ExportOptions &options,
               ExportProgressReporter *progress)
        : m_writer(writer), m_painter(painter), m_chat(chat), m_options(options),
          m_pictures(preparePictures(chat.items, progress))
    {
    }

    void drawHeader()
    {
        const QStringList lines = headerLines(m_chat, ExportFormat::pdf);
        const qreal width = pdfpage::rightEdge - pdfpage::leftEdge;
        qreal lineTop = 40;
        for (const QString &line : lines) {
            // A long participants line wraps inside the margins instead of running off the page.
            if (naturalTextSize(line, pdffonts::header(), &m_writer).width() <= width) {
                drawTextAt(m_painter, QPointF(pdfpage::leftEdge, lineTop), line, pdffonts::header(),
                           pdffonts::darkGrey());
                lineTop += 15;
                continue;
            }
            const QSizeF size = measureText(line, pdffonts::header(), width, pdfpage::height, &m_writer);
            drawText(m_painter, QRectF(QPointF(pdfpage::leftEdge, lineTop), size), line, pdffonts::header(),
                     pdffonts::darkGrey());
            lineTop += std::max<qreal>(15, size.height() + 3);
        }
        const qreal y = lineTop + 6;
        m_painter.save();
        m_painter.setPen(QPen(pdffonts::separator(), 0.5));
        m_painter.drawLine(QPointF(pdfpage::leftEdge, y), QPointF(pdfpage::rightEdge, y));
        m_painter.restore();
        drawTextAt(m_painter, QPointF(pdfpage::leftEdge, y + 12), m_chat.title, pdffonts::title(), Qt::black);
        m_top = y + 12 + naturalTextSize(m_chat.title, pdffonts::title(), &m_writer).height() + 20;
    }

    void drawMessage(const Message &message)
    {
        const PDFMessageLayout layout = layoutMessage(m_chat, message, m_options, &m_writer, m_pictures);
        // A message is never split: one taller than a page simply runs off its page.
        if (m_top + layout.totalHeight() > pdfpage::bottomLimit) {
            m_writer.newPage();
            m_top = pdfpage::top;
        }
        const qreal bubbleX = layout.outgoing ? pdfpage::rightEdge - layout.bubbleWidth : pdfpage::leftEdge;

        if (layout.dateHeight > 0) {
            drawDateRow(layout);
            m_top += 18;
        }
        if (layout.systemLine) {
            drawTextAt(m_painter, QPointF((pdfpage::width - layout.textSize.width()) / 2, m_top), layout.text,
                       pdffonts::label(), pdffonts::grey());
            m_top += layout.bubbleHeight + 10;
            return;
        }
        drawSenderLines(layout, bubbleX);
        m_top += layout.namesHeight;

        const QColor fill = layout.outgoing ? m_chat.style.outgoingBubbleColor(message.serviceType)
                                            : m_chat.style.incomingBubbleColor();
        drawBubble(QRectF(bubbleX, m_top, layout.bubbleWidth, layout.bubbleHeight), fill);

        QColor textColor =
            layout.outgoing ? outgoingTextColor(m_chat.style) : incomingTextColor(m_chat.style);
        if (m_options.inkSaving)
            textColor = Qt::black;
        drawContent(layout, QPointF(bubbleX + 12, m_top + 8), textColor);
        drawReactions(message, layout, bubbleX);
        drawNotes(layout, bubbleX);
        m_top += layout.bubbleHeight + layout.reactionsHeight + layout.notesHeight + 10;
    }

private:
    // The date centred, with the edited label after it in the smaller caption type.
    void drawDateRow(const PDFMessageLayout &layout)
    {
        const qreal gap = layout.dateLabel.isEmpty() || layout.editedLabel.isEmpty() ? 0 : 6;
        const qreal dateWidth = naturalTextSize(layout.dateLabel, pdffonts::dateTime(), &m_writer).width();
        const qreal editedWidth = naturalTextSize(layout.editedLabel, pdffonts::caption(), &m_writer).width();
        const qreal left = (pdfpage::width - dateWidth - gap - editedWidth) / 2;
        if (!layout.dateLabel.isEmpty())
            drawTextAt(m_painter, QPointF(left, m_top), layout.dateLabel, pdffonts::dateTime(),
                       pdffonts::grey());
        if (!layout.editedLabel.isEmpty())
            drawTextAt(m_painter, QPointF(left + dateWidth + gap, m_top + 1), layout.editedLabel,
                       pdffonts::caption(), pdffonts::grey());
    }

    void drawSenderLines(const PDFMessageLayout &layout, qreal bubbleX)
    {
        for (int i = 0; i < layout.senderLines.size(); ++i) {
            const QString &line = layout.senderLines.at(i);
            qreal x = bubbleX + 12;
            if (layout.outgoing)
                x = bubbleX + layout.bubbleWidth - 12 -
                    naturalTextSize(line, pdffonts::name(), &m_writer).width();
            drawTextAt(m_painter, QPointF(x, m_top + 16 * i), line, pdffonts::name(), pdffonts::systemBlue());
        }
    }

    void drawBubble(const QRectF &rect, const QColor &fill)
    {
        QPainterPath path;
        path.addRoundedRect(rect, 16, 16);
        m_painter.save();
        if (m_options.inkSaving) {
            m_painter.setPen(QPen(fill, 1.5));
            m_painter.setBrush(Qt::NoBrush);
            m_painter.drawPath(path);
        } else {
            m_painter.fillPath(path, fill);
        }
        m_painter.restore();
    }

    void drawContent(const PDFMessageLayout &layout, const QPointF &origin, const QColor &textColor)
    {
        const qreal cx = origin.x();
        const qreal cy = origin.y();
        if (layout.hasReply) {
            const QColor accent = replyAccentColor(layout.replySender);
            m_painter.fillRect(QRectF(cx, cy + 2, 3, layout.replyHeight - 16), accent);
            qreal replyTop = cy;
            if (layout.replySender) {
                drawTextAt(m_painter, QPointF(cx + 8, cy), *layout.replySender, pdffonts::replySender(),
                           accent);
                replyTop = cy + 14;
            }
            drawText(m_painter, QRectF(cx + 8, replyTop, 432, 28), layout.replyText, pdffonts::label(),
                     pdffonts::grey());
        }
        drawText(m_painter, QRectF(QPointF(cx, cy + layout.replyHeight), layout.textSize), layout.text,
                 pdffonts::messageText(), textColor, layout.textRuns, layout.mentionColor);

        qreal y = cy + layout.replyHeight + layout.textSize.height() + 4;
        QColor captionColor = textColor;
        captionColor.setAlphaF(0.7f);
        for (const PDFBlock &block : layout.blocks) {
            if (block.isImage()) {
                m_painter.drawImage(QRectF(QPointF(cx, y), block.displaySize), block.cgImage);
                if (block.caption)
                    drawText(m_painter,
                             QRectF(QPointF(cx, y + block.displaySize.height() + 2), block.captionSize),
                             *block.caption, pdffonts::caption(), captionColor);
            } else {
                drawText(m_painter, QRectF(QPointF(cx, y), block.labelSize), *block.labelText,
                         pdffonts::label(), textColor);
            }
            y += block.height() + 6;
        }
    }

    void drawReactions(const Message &message, const PDFMessageLayout &layout, qreal bubbleX)
    {
        if (message.reactions.isEmpty())
            return;
        QStringList emoji;
        for (const Reaction &reaction : message.reactions)
            emoji << reaction.symbol();
        const QString text = emoji.join(QLatin1Char(' '));
        qreal x = bubbleX + 8;
        if (layout.outgoing)
            x = bubbleX + layout.bubbleWidth - naturalTextSize(text, pdffonts::label(), &m_writer).width() -
                8;
        drawTextAt(m_painter, QPointF(x, m_top + layout.bubbleHeight), text, pdffonts::label(),
                   pdffonts::darkGrey());
    }

    void drawNotes(const PDFMessageLayout &layout, qreal bubbleX)
    {
        qreal y = m_top + layout.bubbleHeight + layout.reactionsHeight;
        for (const QString &note : layout.notes) {
            qreal x = bubbleX + 8;
            if (layout.outgoing)
                x = bubbleX + layout.bubbleWidth -
                    naturalTextSize(note, pdffonts::label(), &m_writer).width() - 8;
            drawTextAt(m_painter, QPointF(x, y), note, pdffonts::label(), pdffonts::grey());
            y += 14;
        }
    }

    QPdfWriter &m_writer;
    QPainter &m_painter;
    const Chat &m_chat;
    const ExportOptions &m_options;
    const QHash<QString, PreparedPicture> m_pictures;
    qreal m_top = pdfpage::top;
};

} // namespace

QByteArray renderPDF(const Chat &chat, const ExportOptions &options, ExportProgressReporter *progress)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    {
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one drawing unit is one PDF point.
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()));
        writer.setTitle(chat.title);
        writer.setCreator(QStringLiteral("Quorlin"));
        QPainter painter;
        if (!painter.begin(&writer))
            return {};
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (progress)
            progress->expectMessages(chat.items.size());
        PageDrawer drawer(writer, painter, chat, options, progress);
        drawer.drawHeader();
        for (const Message &message : chat.items) {
            drawer.drawMessage(message);
            if (progress)
                progress->messageWritten();
        }
        if (!painter.end())
            return {};
    }
    buffer.close();
    return bytes;
}

} // namespace quorlin
