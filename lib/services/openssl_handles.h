/*
 * Each alias below is a std::unique_ptr, so a handle can be moved but not copied, and releasing or
 * resetting it follows the usual unique_ptr rules.
 */
#pragma once

// Owning handles for the OpenSSL objects that signing and verifying use: each frees its object with
// the library's own function when it goes out of scope.

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/ess.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

#include <memory>

namespace papyrion::openssl {

// Takes the free function as a template argument, so the deleter holds no state and each function
// gets its own deleter type.
template<auto Free> struct Deleter
{
    // Works for any pointer type, so one template serves every alias. unique_ptr calls its deleter
    // only for a non-null pointer, so Free never sees null from here.
    template<typename T> void operator()(T *pointer) const { Free(pointer); }
};

// A stack needs a one-argument wrapper for Deleter, because sk_X509_pop_free also takes the
// function that frees each certificate before the stack itself.
inline void freeCertificates(STACK_OF(X509) * certificates)
{
    sk_X509_pop_free(certificates, X509_free);
}

using Bio = std::unique_ptr<BIO, Deleter<BIO_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509_free>>;
using Certificates = std::unique_ptr<STACK_OF(X509), Deleter<freeCertificates>>;
using Cms = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo_free>>;
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Pkcs12 = std::unique_ptr<PKCS12, Deleter<PKCS12_free>>;
using SigningCertV2 = std::unique_ptr<ESS_SIGNING_CERT_V2, Deleter<ESS_SIGNING_CERT_V2_free>>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX_free>>;
using Pkcs7 = std::unique_ptr<PKCS7, Deleter<PKCS7_free>>;
using Store = std::unique_ptr<X509_STORE, Deleter<X509_STORE_free>>;
using StoreContext = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX_free>>;
using TimeStampInfo = std::unique_ptr<TS_TST_INFO, Deleter<TS_TST_INFO_free>>;
using TimeStampContext = std::unique_ptr<TS_VERIFY_CTX, Deleter<TS_VERIFY_CTX_free>>;

} // namespace papyrion::openssl
