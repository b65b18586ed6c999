/*
 * Makes throwaway certificates with OpenSSL. The constructor creates a P-256 CA key and a
 * self-signed CA certificate, valid for one day from now, and writes it to ca.pem. server makes a
 * fresh key and a leaf certificate signed by that CA or by its own key, and writes both as PEM
 * files. makeCert fills in and signs each X509, with addExt attaching the extensions. The object
 * owns the CA key and certificate and frees them when destroyed; copying is disabled so they are
 * freed once.
 */
#pragma once
// Test certificates made on the fly: a CA, server certificates it signs (for
// chosen names, optionally already expired), and self-signed ones. Written as
// PEM files for test servers and for SSL_CERT_FILE. Header-only; link OpenSSL.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <ctime>
#include <string>

namespace viv::testing {

struct PemPair {
    std::string certFile;
    std::string keyFile;
};

class TestCertificates {
  public:
    // Makes the CA; files go to `folder` (ca.pem).
    explicit TestCertificates(std::string folder) : folder_(std::move(folder)) {
        caKey_ = EVP_EC_gen("P-256");
        caCert_ = makeCert(caKey_, nullptr, nullptr, "Vivorizud Test CA", "", 0, 3600 * 24, true);
        writeCert(caCert_, caFile());
    }
    ~TestCertificates() {
        X509_free(caCert_);
        EVP_PKEY_free(caKey_);
    }
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    std::string caFile() const { return folder_ + "/ca.pem"; }

    // A server certificate for `altNames` ("IP:127.0.0.1,DNS:localhost"),
    // signed by the CA, or by itself when selfSigned; valid from
    // now+notBefore to now+notAfter seconds.
    PemPair server(const std::string& name, const std::string& altNames, bool selfSigned = false,
                   long notBefore = -3600, long notAfter = 3600 * 24) {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* cert = selfSigned
                         ? makeCert(key, nullptr, nullptr, "localhost", altNames, notBefore, notAfter, false)
                         : makeCert(key, caCert_, caKey_, "localhost", altNames, notBefore, notAfter, false);
        // Files are named after `name` in the folder, so a second call with the same name
        // overwrites the first pair.
        PemPair out{folder_ + "/" + name + ".crt", folder_ + "/" + name + ".key"};
        writeCert(cert, out.certFile);
        // The key is written without encryption; if either file cannot be opened, it is silently
        // not written.
        FILE* f = std::fopen(out.keyFile.c_str(), "w");
        if (f) {
            PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
            std::fclose(f);
        }
        X509_free(cert);
        EVP_PKEY_free(key);
        return out;
    }

  private:
    static X509* makeCert(EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, const char* cn,
                          const std::string& altNames, long notBefore, long notAfter, bool ca) {
        // A counter shared by every instance, combined with the time: the first certificate in a
        // process at a time ending in 12345 gets serial 2 + 1,234,500 = 1,234,502.
        static long serial = 1;
        X509* cert = X509_new();
        // Version value 2 marks an X.509 v3 certificate, the version that carries the extensions
        // added below.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert),
                         ++serial + static_cast<long>(std::time(nullptr) % 100000) * 100);
        X509_gmtime_adj(X509_getm_notBefore(cert), notBefore);
        X509_gmtime_adj(X509_getm_notAfter(cert), notAfter);
        X509_set_pubkey(cert, key);
        X509_NAME* subject = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn),
                                   -1, -1, 0);
        // With no issuer, the certificate names itself as issuer, which together with signing by
        // its own key makes it self-signed.
        X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : subject);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        // Extensions are built with the signer (the issuer, or the certificate itself) as the
        // issuer context.
        X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
        addExt(cert, &ctx, NID_basic_constraints, ca ? "critical,CA:TRUE" : "CA:FALSE");
        if (ca)
            addExt(cert, &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
        // Extensions are built and attached before signing, which covers them.
        addExt(cert, &ctx, NID_subject_key_identifier, "hash");
        if (!altNames.empty())
            addExt(cert, &ctx, NID_subject_alt_name, altNames.c_str());
        X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256());
        return cert;
    }
    // A value OpenSSL cannot parse yields no extension, and it is skipped without error.
    static void addExt(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
        if (ext) {
            X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
    }
    static void writeCert(X509* cert, const std::string& path) {
        FILE* f = std::fopen(path.c_str(), "w");
        if (!f)
            return;
        PEM_write_X509(f, cert);
        std::fclose(f);
    }

    std::string folder_;
    EVP_PKEY* caKey_ = nullptr;
    X509* caCert_ = nullptr;
};

}  // namespace viv::testing
