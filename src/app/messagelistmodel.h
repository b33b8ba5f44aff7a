#pragma once

#include "app/bubblerichtext.h"
#include "app/bubblerow.h"
#include "app/searchresult.h"
#include "model/chat.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace quorlin {

// The messages of the conversation inside the date range, one row per bubble, with every value a
// bubble shows computed here. The fixed values of a message are computed once when a conversation
// is shown; display settings and the search only choose between them and signal the roles that
// change.
class MessageListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The conversation view state owns the message list")
    // How many messages are chosen for "Copy All Selected".
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    // The window's colour scheme: the neutral incoming grey and its text follow it.
    Q_PROPERTY(bool darkScheme READ darkScheme WRITE setDarkScheme NOTIFY darkSchemeChanged)

public:
    enum Role {
        MessageIdRole = Qt::UserRole + 1,
        DateLineRole,
        SideRole,
        NameLinesRole,
        BodyFormRole,
        EmojiPointSizeRole,
        PlainTextRole,
        RichTextRole,
        HasTextRole,
        ReplySenderRole,
        ReplyTextRole,
        BubbleColorRole,
        TextColorRole,
        BubbleFilledRole,
        OutlineWidthRole,
        ReactionsRole,
        NotDeliveredRole,
        AttachmentsRole,
        BalloonIconRole,
        BalloonLabelRole,
        ExtraSpacingRole,
        HighlightRangesRole,
        CurrentResultRangeRole,
        IsCurrentResultRole,
        AccessibleNameRole,
        IsEditedRole,         // the text was changed after sending
        EditedLabelRole,      // under the bubble: "Edited" for an edited message, "Recently Deleted" for one
                              // deleted on the phone but still recoverable there, both joined, or empty
        IsUnsentRole,         // a system line saying the author withdrew the message
        EffectLabelRole,      // under the bubble: the effect it was sent with ("Sent with Slam"),
                              // "via satellite" and the schedule ("Sent later"), joined; or empty
        SelectedRole,         // chosen for "Copy All Selected"
        EditHistoryRole,      // an edited message's earlier versions, oldest first: each a map of "when"
                              // (its date and time, empty when dates are hidden), "text" and "richText"
                              // (the date and the text with its formatting, escaped)
        InkCoveredRole,       // sent with Invisible Ink and not revealed yet: the body is covered
        ReactionPicturesRole, // beside each reaction, the file of a sticker's picture, or ""
        PollRole,             // a poll's card (pollCardValues); an empty map for other messages
        GenmojiRole,          // the Genmoji shown within the text: "filePath", "available", "name" each
    };
    Q_ENUM(Role)

    // Who the name lines speak of in a one-to-one conversation.
    struct Names {
        bool isGroupChat = false;
        std::optional<QString> incomingContactName;
        std::optional<QString> incomingContactPhone;
        std::optional<QString> outgoingContactName;
        ContactsByHandle contacts; // group senders are named from these
    };

    explicit MessageListModel(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // Shows a conversation (or none), whose messages stay owned by the caller and must outlive the
    // model's use of them. Resets the model.
    void setChat(const Chat *chat);
    [[nodiscard]] const Chat *chat() const { return m_chat; }
    // The messages to show, as indices into the chat's items in ascending order. Resets the model.
    void setVisibleMessages(QList<int> messageIndices);
    [[nodiscard]] const QList<int> &visibleMessages() const { return m_visible; }

    void setInkSaving(bool enabled);
    void setDarkScheme(bool dark);
    [[nodiscard]] bool darkScheme() const { return m_darkScheme; }
    void setHideDates(bool enabled);
    void setShowContactInIndividual(bool enabled);
    [[nodiscard]] bool inkSaving() const { return m_inkSaving; }
    [[nodiscard]] bool hideDates() const { return m_hideDates; }
    [[nodiscard]] bool showContactInIndividual() const { return m_showContact; }

    // The matches (by visible row, in row order) and the one the chevrons point at (-1 for none).
    void setSearchResults(const QList<SearchResult> &results, int currentIndex);
    void setCurrentResult(int currentIndex);

    // After the chat's attachment files changed for these items: refreshes their attachment cells.
    void attachmentsChanged(const QList<int> &messageIndices);

    // The visible row of a chat item, or -1.
    [[nodiscard]] int rowForMessage(int messageIndex) const;

    // The messages chosen for "Copy All Selected", kept by message rather than by row, so that a
    // narrower date range keeps the choice of the messages it still shows and drops the rest.
    [[nodiscard]] int selectedCount() const { return int(m_selected.size()); }
    Q_INVOKABLE void toggleSelected(int row);
    Q_INVOKABLE void clearSelection();
    // The chosen messages' texts in conversation order, one per line.
    Q_INVOKABLE [[nodiscard]] QString selectedText() const;

    // Uncovers a message sent with Invisible Ink until another conversation is shown. The current
    // search result is uncovered while it is current, so that a match is never hidden.
    Q_INVOKABLE void revealInk(int row);
    [[nodiscard]] bool isInkCovered(int row) const;

signals:
    void selectionChanged();
    void darkSchemeChanged();

public:
    // The name inputs of a conversation's bubbles.
    [[nodiscard]] static Names namesFor(const Chat &chat);
    // The name lines above a bubble.
    [[nodiscard]] static QStringList nameLines(const Message &message, const Names &names, bool showContact);

private:
    struct RowMatches {
        int first = 0; // index of the row's first result
        int count = 0;
    };

    [[nodiscard]] const Message &messageAt(int row) const;
    [[nodiscard]] QList<TextRange> highlightsFor(int row) const;
    [[nodiscard]] std::optional<TextRange> currentRangeFor(int row) const;
    [[nodiscard]] QString richTextFor(int row) const;
    // Draws the message's Genmoji within its text, at the places their characters hold.
    static void placeGenmoji(const Message &message, const BubbleRow &bubble, QString &shown,
                             BubbleFormatting &formatting);
    // The message's formatting for a bubble's rich text, mentions in the conversation's accent.
    [[nodiscard]] BubbleFormatting formattingFor(const Message &message, const QList<TextRun> &runs) const;
    [[nodiscard]] QVariantList editHistoryValues(const Message &message) const;
    [[nodiscard]] QVariantList attachmentValues(int row) const;
    [[nodiscard]] QVariantList genmojiValues(int row) const;
    [[nodiscard]] QString accessibleNameFor(int row) const;
    [[nodiscard]] QList<int> inkRows(const QList<int> &rows) const; // those sent with Invisible Ink
    void emitRowsChanged(QList<int> rows, const QList<int> &roles);
    void emitAllRowsChanged(const QList<int> &roles);

    const Chat *m_chat = nullptr;
    std::vector<BubbleRow> m_rows; // by chat item
    QList<int> m_visible;          // chat item of each row
    Names m_names;
    bool m_inkSaving = false;
    bool m_darkScheme = false;
    bool m_hideDates = false;
    bool m_showContact = false;

    QSet<int> m_selected;    // chat items chosen for copying
    QSet<int> m_inkRevealed; // chat items sent with Invisible Ink that were uncovered

    QList<SearchResult> m_results;
    QHash<int, RowMatches> m_matchesByRow;
    int m_currentResult = -1;
    mutable QHash<int, QString> m_richTextCache; // by row: built when first shown
};

} // namespace quorlin
