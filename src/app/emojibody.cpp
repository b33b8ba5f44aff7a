/*
 * Decides whether a message body is made only of one to three emoji, and maps that count to a
 * point size. emojiOnlyCharacterCount walks the trimmed text one user-perceived character at a
 * time with ICU's character break iterator. It tests each character with isEmojiCharacter and
 * gives up at the first one that fails or at the fourth. emojiOnlyPointSize then turns the count
 * into a font size, where 0 means normal text.
 */
#include "app/emojibody.h"

#include <QString>

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <memory>

namespace quorlin {

namespace {

// This bounds both functions: four or more characters count as 0, and only counts 1 to 3 have a
// size.
constexpr int maximumCharacters = 3;

struct BreakIteratorCloser {
    void operator()(UBreakIterator *iterator) const { ubrk_close(iterator); }
};
using BreakIterator = std::unique_ptr<UBreakIterator, BreakIteratorCloser>;

// Opening a break iterator loads its rules; each thread keeps one and only points it at new text.
UBreakIterator *characterBreaks()
{
    // Opened once per thread on first use. If opening fails, the thread keeps a null iterator and
    // every later count on it is 0.
    thread_local BreakIterator iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator *opened = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        return BreakIterator(U_SUCCESS(status) ? opened : nullptr);
    }();
    return iterator.get();
}

bool isEmojiCharacter(QStringView character)
{
    // QChar and UChar are both 16-bit units, so the view's data is read in place as UTF-16.
    const auto *units = reinterpret_cast<const UChar *>(character.utf16());
    const int32_t length = int32_t(character.size());
    int32_t offset = 0;
    UChar32 first = 0;
    U16_NEXT(units, offset, length, first);
    // A first scalar that shows as emoji by default settles it, whatever follows.
    if (u_hasBinaryProperty(first, UCHAR_EMOJI_PRESENTATION))
        return true;
    int scalars = 1;
    bool anyEmoji = u_hasBinaryProperty(first, UCHAR_EMOJI);
    while (offset < length) {
        UChar32 scalar = 0;
        U16_NEXT(units, offset, length, scalar);
        ++scalars;
        anyEmoji = anyEmoji || u_hasBinaryProperty(scalar, UCHAR_EMOJI);
    }
    // A lone scalar that has only the Emoji property, such as a digit, is rejected. It needs a
    // second scalar, such as a variation selector, to count.
    return scalars >= 2 && anyEmoji;
}

} // namespace

int emojiOnlyCharacterCount(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    UBreakIterator *breaks = characterBreaks();
    if (!breaks)
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    // The iterator points into the storage of text, which trimmed only views, so text must stay
    // alive through the loop below.
    ubrk_setText(breaks, reinterpret_cast<const UChar *>(trimmed.utf16()), int32_t(trimmed.size()), &status);
    if (U_FAILURE(status))
        return 0;
    // Only the first few characters are ever looked at, so a long text costs no more than a short one.
    int count = 0;
    int32_t start = ubrk_first(breaks);
    for (int32_t end = ubrk_next(breaks); end != UBRK_DONE; start = end, end = ubrk_next(breaks)) {
        // The count goes up before the test, so a fourth character returns 0 without being
        // examined.
        if (++count > maximumCharacters || !isEmojiCharacter(trimmed.mid(start, end - start)))
            return 0;
    }
    return count;
}

int emojiOnlyPointSize(int characterCount)
{
    switch (characterCount) {
    case 1:
        return 48;
    case 2:
        return 40;
    case 3:
        return 32;
    default:
        return 0;
    }
}

} // namespace quorlin
