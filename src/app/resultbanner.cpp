#include "app/resultbanner.h"

namespace quorlin {

void ResultBanner::show(const QString &text, bool isError, const QString &path)
{
    m_text = text;
    m_isError = isError;
    m_path = isError ? QString() : path;
    emit changed();
}

void ResultBanner::dismiss()
{
    if (m_text.isEmpty() && m_path.isEmpty())
        return;
    m_text.clear();
    m_path.clear();
    m_isError = false;
    emit changed();
}

} // namespace quorlin
