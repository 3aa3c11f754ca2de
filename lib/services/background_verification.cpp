#include "services/background_verification.h"

#include "services/pdf_worker.h"

#include <openssl/crypto.h>

#include <QScopeGuard>

namespace papyrion {

QCoro::Task<QList<SignatureReport>> verifyInBackground(
    QByteArray bytes, QList<QByteArray> ownCertificates)
{
    return PdfWorker::run<QList<SignatureReport>>([bytes, ownCertificates]() {
        // The worker thread's OpenSSL state goes with the job, not with the thread.
        const auto release = qScopeGuard([] { OPENSSL_thread_stop(); });
        SignatureVerifier verifier(ownCertificates);
        return verifier.verify(bytes);
    });
}

} // namespace papyrion
