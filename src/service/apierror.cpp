/*
 * Builds APIError values through one factory per case, each filling only the fields its case uses:
 * a status only for http, underlying text only for transport and decoding. description turns each
 * case into the text shown to the user.
 */
#include "service/apierror.h"

namespace quorlin {

APIError::APIError(Case kind, QString underlying, int status, std::optional<QString> detail)
    : m_case(kind), m_underlying(std::move(underlying)), m_status(status), m_detail(std::move(detail))
{
}

APIError APIError::transport(QString underlying)
{
    return APIError(Case::transport, std::move(underlying), 0, std::nullopt);
}

APIError APIError::http(int status, std::optional<QString> detail)
{
    return APIError(Case::http, QString(), status, std::move(detail));
}

APIError APIError::decoding(QString underlying)
{
    return APIError(Case::decoding, std::move(underlying), 0, std::nullopt);
}

APIError APIError::invalidURL()
{
    return APIError(Case::invalidURL, QString(), 0, std::nullopt);
}

APIError APIError::insecureURL()
{
    return APIError(Case::insecureURL, QString(), 0, std::nullopt);
}

QString APIError::description() const
{
    switch (m_case) {
    case Case::transport:
        return m_underlying;
    case Case::http:
        // Without a detail, the status fills a generic message: 503 gives "Server error (503)". An
        // empty detail string still wins, since only a missing detail falls back.
        return m_detail ? *m_detail : QStringLiteral("Server error (%1)").arg(m_status);
    case Case::decoding:
        return QStringLiteral("Bad server response: ") + m_underlying;
    case Case::invalidURL:
        return QStringLiteral("Invalid request URL");
    case Case::insecureURL:
        return QStringLiteral("The feedback service must use https:// (only loopback addresses may use http://).");
    }
    // Reached only for a value outside the enum; it gives empty text.
    return {};
}

} // namespace quorlin
