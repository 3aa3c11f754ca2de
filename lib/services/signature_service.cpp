#include "services/signature_service.h"

#include "user_error.h"

namespace papyrion {

// Sealing comes with the signing work.
QCoro::Task<QByteArray> SignatureService::signWithCertificate(
    QByteArray, int, QByteArray, SignatureDetails, QByteArray, QString, SignaturePlacement)
{
    throw UserError(QStringLiteral("Not available yet."));
    co_return {};
}

} // namespace papyrion
