// zlaned -configure: the daemon's SSL settings as an administrator's
// console sets them. The options name the daemon's key, certificate and
// CA ("<default>" for the installed ones); they are checked, then kept in
// the engine's machine key, where every connection the daemon serves
// reads them. The key's pass phrase comes from a file that only its owner
// may read (-key_phrase_file=), never from the command line or the
// environment, and the file is removed once read; the phrase is kept
// enciphered in the calling account's user hive.
#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "baselib.h"
#include "core/secrets.h"
#include "core/settings.h"
#include "images/images.h"
#include "platform/fd.h"
#include "session/zl_sec.h"
#include "xferengine.h"

namespace {

using namespace zl;

constexpr const char* kDefault = "<default>";
constexpr size_t kLongestPhrase = 1024;

// An option given: its value, or the installed default.
struct Choice {
    bool given = false;
    bool use_default = false;
    std::string value;
};

struct ConfigureOptions {
    Choice key, certificate, ca_file, ca_directory;
    std::string phrase_file;
};

struct Failure {
    int code = 0;
    std::string text;
};

std::string unquoted(std::string value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

// Options come as "-name=value" or as "-name = value" (three words).
bool parse(int argc, char** argv, ConfigureOptions* o, Failure* failure) {
    auto usage = [&](const std::string& text) {
        *failure = {2, "zlaned: " + text};
        return false;
    };
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        size_t equals = arg.find('=');
        std::string name = arg.substr(0, equals);
        std::string value;
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 2 < argc && std::strcmp(argv[i + 1], "=") == 0) {
            value = argv[i + 2];
            i += 2;
        } else {
            return usage("option " + arg + " needs a value");
        }
        value = unquoted(value);
        if (name == "-key_phrase")
            return usage(
                "the key pass phrase is not taken on the command line: name a file "
                "with -key_phrase_file=");
        Choice* choice = name == "-key"            ? &o->key
                         : name == "-certificate"  ? &o->certificate
                         : name == "-ca_file"      ? &o->ca_file
                         : name == "-ca_directory" ? &o->ca_directory
                                                   : nullptr;
        if (name == "-key_phrase_file") {
            o->phrase_file = value;
        } else if (choice == nullptr) {
            return usage("unknown option " + name + " with -configure");
        } else {
            choice->given = true;
            choice->use_default = value == kDefault;
            choice->value = choice->use_default ? "" : value;
        }
        if (value.empty()) return usage("option " + name + " needs a value");
    }
    if (o->ca_file.given && o->ca_directory.given && !o->ca_file.use_default &&
        !o->ca_directory.use_default)
        return usage("name a CA file or a CA directory, not both");
    return true;
}

// The file -key_phrase_file names, in either form; empty for none.
std::string phrase_file_of(int argc, char** argv) {
    constexpr const char* kOption = "-key_phrase_file";
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind(std::string(kOption) + "=", 0) == 0)
            return unquoted(arg.substr(std::strlen(kOption) + 1));
        if (arg == kOption && i + 2 < argc && std::strcmp(argv[i + 1], "=") == 0)
            return unquoted(argv[i + 2]);
    }
    return {};
}

// The pass phrase file: a regular file of the caller's that nobody else
// may read, never reached through a link. It is removed once read (also
// when it is refused for its contents), unless it is not the caller's.
bool read_phrase_file(const std::string& path, std::string* phrase, Failure* failure) {
    vx::platform::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat facts {};
    if (!fd.valid() || fstat(fd.get(), &facts) != 0) {
        *failure = {1, "zlaned: cannot open the key pass phrase file " + path + ": " +
                           std::strerror(errno)};
        return false;
    }
    if (!S_ISREG(facts.st_mode) || facts.st_uid != getuid() || facts.st_nlink != 1 ||
        (facts.st_mode & 077) != 0) {
        *failure = {1, "zlaned: the key pass phrase file " + path +
                           " must be a file of this account's that only it may read"};
        return false;
    }
    char buffer[kLongestPhrase + 2];
    ssize_t got = vx::platform::read_full(fd.get(), buffer, sizeof buffer);
    unlink(path.c_str());
    if (got < 0 || static_cast<size_t>(got) > kLongestPhrase) {
        wipe_bytes(buffer, sizeof buffer);
        *failure = {1, "zlaned: the key pass phrase file " + path + " is unreadable or too long"};
        return false;
    }
    phrase->assign(buffer, static_cast<size_t>(got));
    wipe_bytes(buffer, sizeof buffer);
    // A line end the writer left after the phrase is not part of it.
    if (!phrase->empty() && phrase->back() == '\n') phrase->pop_back();
    if (!phrase->empty() && phrase->back() == '\r') phrase->pop_back();
    return true;
}

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

// OpenSSL asks for the phrase through this: never from a terminal.
int give_phrase(char* buffer, int size, int, void* data) {
    const std::string& phrase = *static_cast<const std::string*>(data);
    if (size <= 0 || phrase.size() > static_cast<size_t>(size)) return 0;
    std::memcpy(buffer, phrase.data(), phrase.size());
    return static_cast<int>(phrase.size());
}

// The key opens with the phrase and, when a certificate is named, is the
// certificate's.
bool check_key_and_certificate(const ConfigureOptions& o, const std::string& phrase,
                               Failure* failure) {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    bool ok = true;
    if (o.key.given && !o.key.use_default) {
        std::unique_ptr<BIO, BioFree> in(BIO_new_file(o.key.value.c_str(), "r"));
        key = in ? PEM_read_bio_PrivateKey(in.get(), nullptr, give_phrase,
                                           const_cast<std::string*>(&phrase))
                 : nullptr;
        if (key == nullptr) {
            *failure = {1, "zlaned: the private key " + o.key.value +
                               " cannot be read with the given pass phrase"};
            ok = false;
        }
    }
    if (ok && o.certificate.given && !o.certificate.use_default) {
        std::unique_ptr<BIO, BioFree> in(BIO_new_file(o.certificate.value.c_str(), "r"));
        cert = in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr;
        if (cert == nullptr) {
            *failure = {1, "zlaned: the certificate " + o.certificate.value + " cannot be read"};
            ok = false;
        } else if (key != nullptr && X509_check_private_key(cert, key) != 1) {
            *failure = {1, "zlaned: the private key " + o.key.value +
                               " does not belong to the certificate " + o.certificate.value};
            ok = false;
        }
    }
    EVP_PKEY_free(key);
    X509_free(cert);
    return ok;
}

bool check_ca(const ConfigureOptions& o, Failure* failure) {
    struct stat facts {};
    if (o.ca_file.given && !o.ca_file.use_default &&
        (stat(o.ca_file.value.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode))) {
        *failure = {1, "zlaned: the CA file " + o.ca_file.value + " is not a readable file"};
        return false;
    }
    if (o.ca_directory.given && !o.ca_directory.use_default &&
        (stat(o.ca_directory.value.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode))) {
        *failure = {1, "zlaned: the CA directory " + o.ca_directory.value + " is not a directory"};
        return false;
    }
    return true;
}

std::optional<std::string> machine_setting(const char* name) {
    char* buffer = nullptr;
    uint32_t count = 0;
    if (!new_reg_get_key_value(kEngineKey, name, &buffer, &count, REG_ROOT_LOCAL_MACHINE)) {
        err_clear_error_stack();
        return std::nullopt;
    }
    std::string value(buffer, strnlen(buffer, count));
    new_reg_free(&buffer);
    return value;
}

bool set_setting(const char* name, const std::string& value) {
    return new_reg_set_key_value(kEngineKey, name, REG_SZ, value.c_str(),
                                 static_cast<uint32_t>(value.size() + 1), REG_ROOT_LOCAL_MACHINE,
                                 0) != 0;
}

bool drop_setting(const char* name) {
    if (!machine_setting(name)) return true;
    return new_reg_delete_value(kEngineKey, name, REG_ROOT_LOCAL_MACHINE) != 0;
}

// Keeps the choices: a named file, or the installed default (the setting
// removed); the CA is a file or a directory, the other kind then none.
bool keep_settings(const ConfigureOptions& o, const std::string& phrase, bool has_phrase) {
    if (o.key.given) {
        // The phrase of the key that was configured goes with it.
        if (std::optional<std::string> old = machine_setting("PrivateKeyFile");
            old && !old->empty() && !zls_forget_key_phrase(old->c_str()))
            return false;
        if (o.key.use_default) {
            if (!drop_setting("PrivateKeyFile")) return false;
        } else if (!(has_phrase ? zls_store_key_phrase(o.key.value.c_str(), phrase)
                                : zls_forget_key_phrase(o.key.value.c_str())) ||
                   !set_setting("PrivateKeyFile", o.key.value)) {
            return false;
        }
    }
    if (o.certificate.given &&
        !(o.certificate.use_default ? drop_setting("CertificateFile")
                                    : set_setting("CertificateFile", o.certificate.value)))
        return false;
    bool named_file = o.ca_file.given && !o.ca_file.use_default;
    bool named_directory = o.ca_directory.given && !o.ca_directory.use_default;
    if (named_file) return set_setting("CaFile", o.ca_file.value) && set_setting("CaDirectory", "");
    if (named_directory)
        return set_setting("CaDirectory", o.ca_directory.value) && set_setting("CaFile", "");
    if (o.ca_file.given || o.ca_directory.given)
        return drop_setting("CaFile") && drop_setting("CaDirectory");
    return true;
}

}  // namespace

namespace zl {

int zlaned_configure_main(int argc, char** argv) {
    ConfigureOptions options;
    Failure failure;
    std::string phrase;
    // The phrase file is read (and removed) first, so that it never stays
    // behind whatever else is wrong.
    std::string phrase_file = phrase_file_of(argc, argv);
    bool has_phrase = !phrase_file.empty();
    bool ok = !has_phrase || read_phrase_file(phrase_file, &phrase, &failure);
    if (ok) ok = parse(argc, argv, &options, &failure);
    ok = ok && check_key_and_certificate(options, phrase, &failure) && check_ca(options, &failure);
    if (ok && !keep_settings(options, phrase, has_phrase)) {
        failure = {
            1, std::string("zlaned: the SSL settings could not be kept: ") + err_get_error_msg()};
        ok = false;
    }
    wipe_string(phrase);
    if (!ok) {
        std::fprintf(stderr, "%s\n", failure.text.c_str());
        return failure.code;
    }
    std::printf("zlaned: the daemon's SSL settings are configured\n");
    return 0;
}

}  // namespace zl
