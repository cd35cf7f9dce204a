/*
 * Builds throwaway keys and X.509 certificates for tests by running openssl commands in a
 * temporary folder that lives as long as the object. Keys must be made first, then roots over
 * them, then certificates issued from a root or an earlier certificate, since each command reads
 * the files that earlier ones left behind. A map remembers which key each issued certificate was
 * made for, so that later signing and path lookups find the right key file. The readers at the end
 * hand the results back as PEM text, DER bytes or a concatenated chain.
 */
#include "test_pki.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <openssl/pem.h>
#include <openssl/x509.h>

namespace riot_tls::testing {

void run_or_throw(const std::string& command) {
    // The parentheses make the redirection cover the whole command list, so that stderr from each
    // part of "cd ... && openssl ..." ends up in the exception text.
    std::string with_output = "(" + command + ") 2>&1";
    FILE* pipe = popen(with_output.c_str(), "r");
    if (pipe == nullptr)
        throw std::runtime_error("cannot start: " + command);
    std::string output;
    char buffer[512];
    // Reads to end of file before pclose, since a command with much output would otherwise block
    // on a full pipe.
    while (size_t read = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, read);
    if (pclose(pipe) != 0)
        throw std::runtime_error("command failed: " + command + "\n" + output);
}

TestPki::TestPki() {
    std::string pattern = (std::filesystem::temp_directory_path() / "riot-pki-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the string holds the real folder name only
    // after this call.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_folder = pattern;
    // A tiny CA database, only so `openssl ca` can set exact validity dates.
    std::ofstream(m_folder / "index.txt").close();
    // The leaf and authority sections serve both signing routes in issue(). unique_subject = no
    // lets the database accept several certificates with the same subject.
    std::ofstream(m_folder / "ca.cnf") << "[ca]\ndefault_ca = test\n[test]\n"
                                       << "database = " << (m_folder / "index.txt").string() << "\n"
                                       << "new_certs_dir = " << m_folder.string() << "\n"
                                       << "serial = " << (m_folder / "serial").string() << "\n"
                                       << "default_md = sha256\npolicy = anything\nunique_subject = no\n"
                                       << "[anything]\ncommonName = supplied\n"
                                       << "[leaf]\nbasicConstraints = CA:FALSE\n"
                                       << "[authority]\nbasicConstraints = critical,CA:TRUE\n";
    std::ofstream(m_folder / "serial") << "1000\n";
}

TestPki::~TestPki() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

void TestPki::run(const std::string& command) const {
    run_or_throw("cd '" + m_folder.string() + "' && " + command);
}

// Roots are not entered in the map, so their name falls through unchanged: a root shares its name
// with its key.
std::string TestPki::key_of(const std::string& certificate) const {
    auto found = m_key_of.find(certificate);
    return found == m_key_of.end() ? certificate : found->second;
}

std::filesystem::path TestPki::key_path(const std::string& name) const {
    return m_folder / (key_of(name) + ".key");
}
std::filesystem::path TestPki::certificate_path(const std::string& name) const {
    return m_folder / (name + ".pem");
}

void TestPki::make_key(const std::string& name, const std::string& algorithm) {
    std::string command = "openssl genpkey -out " + name + ".key";
    // "EC:P-256" splits into EC and the curve P-256, "RSA:3072" into RSA and 3072 bits; "ED25519"
    // has no colon and is passed whole, without a -pkeyopt.
    auto colon = algorithm.find(':');
    std::string kind = algorithm.substr(0, colon);
    command += " -algorithm " + kind;
    if (colon != std::string::npos) {
        std::string parameter = algorithm.substr(colon + 1);
        command += kind == "EC" ? " -pkeyopt ec_paramgen_curve:" + parameter
                                : " -pkeyopt rsa_keygen_bits:" + parameter;
    }
    run(command);
}

void TestPki::make_root(const std::string& name, Signing signing) {
    run("openssl req -x509 -new -key " + name + ".key -subj /CN=" + name + " -days " +
        std::to_string(signing.days) + " -addext basicConstraints=critical,CA:TRUE " + signing.options +
        " -out " + name + ".pem");
}

void TestPki::issue(const std::string& name, const std::string& key, const std::string& issuer,
                    Signing signing) {
    // Recorded so that this certificate can itself be an issuer later, even when its key has
    // another name.
    m_key_of[name] = key;
    const std::string issuer_key = key_of(issuer) + ".key";
    run("openssl req -new -key " + key + ".key -subj /CN=" + name + " -out " + name + ".csr");
    std::string extensions = signing.certificate_authority ? "authority" : "leaf";
    if (!signing.not_before.empty()) {
        // `openssl ca` names the digest with -md.
        std::string options = signing.options;
        // Only a leading digest is rewritten: "-sha256" becomes "-md sha256", and whatever follows
        // it stays as it was.
        if (options.rfind("-sha", 0) == 0)
            options = "-md " + options.substr(1);
        run("openssl ca -batch -notext -config ca.cnf -extensions " + extensions + " -cert " + issuer +
            ".pem -keyfile " + issuer_key + " -in " + name + ".csr -out " + name + ".pem -startdate " +
            signing.not_before + " -enddate " + signing.not_after + " " + options);
        return;
    }
    // The increment comes first, so serials on this route start at 2; the dated route takes its
    // own from the serial file.
    run("openssl x509 -req -in " + name + ".csr -CA " + issuer + ".pem -CAkey " + issuer_key +
        " -set_serial " + std::to_string(++m_serial) + " -days " + std::to_string(signing.days) +
        " -extfile ca.cnf -extensions " + extensions + " " + signing.options + " -out " + name + ".pem");
}

std::string TestPki::certificate_pem(const std::string& name) const {
    std::ifstream file(certificate_path(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> TestPki::certificate_der(const std::string& name) const {
    // A file that cannot be opened reads as empty text, which then fails to parse and throws
    // below.
    std::string pem = certificate_pem(name);
    BIO* input = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* certificate = PEM_read_bio_X509(input, nullptr, nullptr, nullptr);
    BIO_free(input);
    if (certificate == nullptr)
        throw std::runtime_error("not a certificate: " + name);
    // The first call only measures the encoding. The second writes it and advances the pointer it
    // is given, hence the separate cursor.
    int length = i2d_X509(certificate, nullptr);
    std::vector<std::uint8_t> der(static_cast<size_t>(length));
    unsigned char* cursor = der.data();
    i2d_X509(certificate, &cursor);
    X509_free(certificate);
    return der;
}

std::filesystem::path TestPki::chain_file(const std::string& file_name,
                                          const std::vector<std::string>& names) const {
    // The order of names is kept, so a server's chain needs the leaf first.
    std::ofstream out(m_folder / file_name, std::ios::binary);
    for (const auto& name : names)
        out << certificate_pem(name);
    return m_folder / file_name;
}

} // namespace riot_tls::testing
