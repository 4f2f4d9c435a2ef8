// CSSLInfo: the SSL settings of one SSL component of one host while the
// console shows and edits them. It carries them between the component's
// section of an SSL configuration file (a configuration handle it does not
// own), the place where the component's private key pass phrase is kept,
// and, for a satellite server, the host's transfer engine.
//
// Remote work goes through a CSSLInfoHost: the host of the node whose page
// is open (its own connection, never the organizer's). Without a host the
// record is the console's own client settings and its pass phrase lives in
// the local HKEY_LOCAL_MACHINE store.
#pragma once

#include <functional>
#include <string>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

struct conf_handle;

enum SslComponent : int {
    kSslConsoleClient = 0,
    kSslControllerServer = 1,
    kSslControllerClient = 2,
    kSslSatelliteServer = 3,
};

// Keys of one component's section (constants of the SSL file's key table).
struct SslComponentKeys {
    int caFile;
    int caDirectory;
    int certificateFile;
    int privateKeyFile;
    int authenticationType;
    int useAlternativeCert;
    int useAlternativeCa;
    int useCaFile;
    int expectedCommonName;
    int cipher;  // 0: a server section has no cipher of its own
};

ADMINCONSOLE_API bool IsSslServerComponent(int component);
ADMINCONSOLE_API const SslComponentKeys& SslKeysOf(int component);
// The registry value that keeps the component's pass phrase.
ADMINCONSOLE_API const char* SslPhraseValueName(int component);
// "DES" 1, "3DES" 2, "RC2" 3, "RC4" 4; anything else 0, written as "".
ADMINCONSOLE_API int SslCipherFromText(const std::string& text);
ADMINCONSOLE_API const char* SslCipherText(int cipher);

// What a configure run of the transfer engine is given: the phrase file
// and every value pass through the system's command-line quoting.
struct SslConfigureRun {
    std::string phrase;  // the key's pass phrase, in the clear
    std::string arguments;
};

class ADMINCONSOLE_API CSSLInfoHost {
  public:
    virtual ~CSSLInfoHost() = default;
    // The registry value text under SOFTWARE\Vantorix of the host;
    // false with the reason on the error stack.
    virtual bool ReadRegistryText(const std::string& valueName, int userHive,
                                  std::string& text) = 0;
    // Whether the host keeps its service's pass phrases from this
    // connection: they are root's, and a host reads them to root only.
    virtual bool PhrasesWithheld() { return false; }
    // Sends the stored form of the component's pass phrase to the host on a
    // session of its own.
    virtual bool SavePassPhrase(int component, const std::string& stored) = 0;
    virtual double RemoteVersion() = 0;
    virtual bool IsUnixHost() = 0;
    // The host path of the directory a configure run's phrase file goes in
    // (made for the run, removed by FinishConfigure).
    virtual bool PrepareConfigure(std::string& phraseFile) = 0;
    // Puts the phrase file, runs the transfer engine's configure run and
    // removes the file and its directory; false after its own message.
    virtual bool RunConfigure(const SslConfigureRun& run, const std::string& phraseFile) = 0;
    // Restarts the transfer engine's service (function 17).
    virtual bool RestartTransferService() = 0;
};

class ADMINCONSOLE_API CSSLInfo {
  public:
    CSSLInfo() = default;
    virtual ~CSSLInfo();
    CSSLInfo(const CSSLInfo&) = delete;
    CSSLInfo& operator=(const CSSLInfo&) = delete;

    // Loads the record from the handle and its pass phrase from its store;
    // 0 with the reason on the error stack.
    int Init(conf_handle* handle, int component, const CString& rootDir, CSSLInfoHost* host);
    // Writes the record into the handle and stores the pass phrase.
    int UpdateConfHandle();
    void SetModified(int modified) { m_modified = modified; }
    int IsModified() const { return m_modified; }
    // Where the console's own record keeps the stored form of its pass
    // phrase in place of the local machine's store (an account that may
    // not write that store hands it to the connection server); false with
    // the reason on the error stack. Unset: the local store.
    using PhraseKeeper = std::function<bool(const std::string& stored)>;
    void SetPhraseKeeper(PhraseKeeper keeper) { m_phrase_keeper = std::move(keeper); }

    // The argument line of the transfer engine's configure run; the pass
    // phrase travels in the named host file, never on the line.
    std::string BuildConfigureArguments(bool unixHost, const std::string& phraseFile) const;

    int m_initialized = 0;
    conf_handle* m_conf_handle = nullptr;
    int m_component = -1;
    int m_modified = 0;
    CString m_root_dir;
    CSSLInfoHost* m_host = nullptr;
    int m_use_alternative_ca = 0;
    int m_authentication_type = -1;
    CString m_ca_directory;
    CString m_ca_file;
    CString m_certificate_file;
    CString m_private_key_file;
    CString m_private_key_phrase;
    int m_cipher = 0;
    CString m_expected_common_name;
    int m_use_alternative_cert = 0;
    int m_use_ca_file = 0;
    // The host keeps the stored phrase from this connection: the record
    // starts without it, and a save keeps the stored one unless a phrase
    // was typed.
    bool m_phrase_withheld = false;
    // Whether alternate files may be saved without a phrase typed: the host
    // keeps the stored one, except for the edge's servers, whose transfer
    // engine is set up with the phrase itself.
    bool KeepsWithheldPhrase() const {
        return m_phrase_withheld && m_component != kSslSatelliteServer;
    }

  private:
    PhraseKeeper m_phrase_keeper;
    bool ReadKeys();
    bool WriteKeys();
    int GetInitialKeyPhrase();
    bool DecodePhrase(const std::string& stored);
    int SaveSettings(bool updateTransferEngine);
    bool UpdateZephlaneServerSettings();
    void WipePhrase();
};

// Texts of the record's failures (they reach the user through the bar).
inline constexpr const char* kSslPhraseReadError = "Failed to retrieve the private key phrase.";
inline constexpr const char* kSslPhraseWithheldNotice =
    "The private key phrase stored on the host is root's: type the key's phrase to use "
    "another key.";
// What the page says beneath an empty Key Password field whose stored
// phrase the host keeps from this connection.
inline constexpr const char* kSslPhraseKeptNote =
    "Not shown: the stored phrase is root's. Left blank, it is kept.";
inline constexpr const char* kSslPhraseNeededNote =
    "Not shown: the stored phrase is root's. Type it to use alternate files.";
inline constexpr const char* kSslOldVersionNotice =
    "There is a problem with configuring Console SSL settings in this version.\nPlease update "
    "your remote computer installation\n";
// The version whose console client falls back to the default files.
inline constexpr double kSslConsoleFallbackVersion = 2.015;
// Limits of a stored phrase: the registry text and the decoded phrase.
inline constexpr size_t kSslStoredTextLimit = 255;
inline constexpr size_t kSslDecodedLimit = 1000;
