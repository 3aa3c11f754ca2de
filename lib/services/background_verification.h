#pragma once

#include "services/signature_verifier.h"

#include <QCoroTask>

namespace papyrion {

// SignatureVerifier::verify() on a background worker, for the interface thread.
QCoro::Task<QList<SignatureReport>> verifyInBackground(
    QByteArray bytes, QList<QByteArray> ownCertificates);

} // namespace papyrion
