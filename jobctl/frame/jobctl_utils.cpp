// Scrambled passwords: a password with its terminator, DES-enciphered under
// the installation's scrambling key phrase and written as 5-bit text. This
// keeps a password out of plain sight on command lines and in the registry;
// it is obfuscation, not protection.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "baselib.h"
#include "jobctl_internal.h"

namespace {

const char* const kMachineKey = "SOFTWARE\\Vantorix";
const char* const kKeyPhraseValue = "ScrambleKeyPhrase";
const char* const kDefaultKeyPhrase = "Devidi";

// Longest 5-bit text whose bytes cv_desdec could still accept.
constexpr size_t kLongestScrambledText = (DES_MAX_CIPHER * 8) / 5 + 8;

// Keeps the calling thread's error stack as it was across a look-up whose
// failure is no error of the caller's.
class ErrorStackKeeper {
  public:
    ErrorStackKeeper() {
        const err_stack_entry* entries = nullptr;
        if (err_get_stack_desc(&entries, &byte_size_, &count_) && entries != nullptr && count_ > 0)
            saved_.assign(entries, entries + count_);
    }
    // Clearing first drops whatever the look-up pushed. If nothing was saved, the stack is simply
    // left empty.
    ~ErrorStackKeeper() {
        err_clear_error_stack();
        if (!saved_.empty()) err_set_stack_desc(saved_.data(), byte_size_, count_);
    }
    // A copy would clear and restore the stack a second time.
    ErrorStackKeeper(const ErrorStackKeeper&) = delete;
    ErrorStackKeeper& operator=(const ErrorStackKeeper&) = delete;

  private:
    std::vector<err_stack_entry> saved_;
    int byte_size_ = 0;
    int count_ = 0;
};

}  // namespace

// Asks until a line's first non-blank character, lower-cased, is in allowed, so "Yes" counts as
// 'y' and allowed must hold lower-case letters. An empty line gives default_answer; end of input
// gives at_end.
char ask_user(const std::string& question, const char* allowed, char default_answer, char at_end) {
    std::fprintf(stdout, "%s [%c] ", question.c_str(), default_answer);
    std::fflush(stdout);
    char* line = nullptr;
    size_t room = 0;
    char answer = at_end;
    while (getline(&line, &room, stdin) >= 0) {
        const char* c = line + std::strspn(line, " \t");
        char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
        // Must come before the strchr below, which would also find the terminator of allowed and
        // accept '\0' as an answer.
        if (letter == '\n' || letter == '\r' || letter == '\0') {
            answer = default_answer;
            break;
        }
        if (std::strchr(allowed, letter) != nullptr) {
            answer = letter;
            break;
        }
    }
    // getline allocates and grows this one buffer across calls, so it is freed once, after the
    // loop.
    std::free(line);
    return answer;
}

void wipe(std::string* secret) {
    if (secret == nullptr || secret->empty()) return;
    // Unlike a plain memset, this is not optimized away; it needs the size before clear() resets
    // it.
    explicit_bzero(secret->data(), secret->size());
    secret->clear();
}

std::string scramble_key_phrase() {
    ErrorStackKeeper keep;
    char* value = nullptr;
    uint32_t size = 0;
    std::string phrase;
    if (new_reg_get_key_value(kMachineKey, kKeyPhraseValue, &value, &size,
                              REG_ROOT_LOCAL_MACHINE)) {
        // The size bounds the scan in case the stored value has no terminator.
        phrase.assign(value, strnlen(value, size));
        new_reg_free(&value);
    }
    // An empty stored phrase counts as none.
    return phrase.empty() ? kDefaultKeyPhrase : phrase;
}

bool descramble_password(const char* scrambled, std::string* plain) {
    if (scrambled == nullptr || plain == nullptr) return false;
    size_t length = std::strlen(scrambled);
    if (length == 0 || length > kLongestScrambledText) return false;
    // 13 characters carry 65 bits, so 13 * 5 / 8 + 1 gives 9 bytes.
    std::vector<unsigned char> cipher(length * 5 / 8 + 1);
    int cipher_size = nl_DecodeBlock(cipher.data(), scrambled, static_cast<int>(length));
    if (cipher_size <= 0) return false;
    std::string phrase = scramble_key_phrase();
    unsigned char* bytes = nullptr;
    int size = cv_desdec(cipher.data(), cipher_size, phrase.c_str(), &bytes);
    // Wiped before the result is checked, so the failure path clears it too.
    wipe(&phrase);
    if (size < 0 || bytes == nullptr) return false;
    // The enciphered text includes its terminator, so the password ends at the first NUL, or at
    // size without one.
    plain->assign(reinterpret_cast<char*>(bytes), strnlen(reinterpret_cast<char*>(bytes), size));
    explicit_bzero(bytes, static_cast<size_t>(size));
    cv_free(&bytes);
    return true;
}

bool scramble_password(const char* plain, std::string* scrambled) {
    if (plain == nullptr || scrambled == nullptr) return false;
    // The terminator is enciphered too, so the longest password is DES_MAX_PLAIN - 1 characters.
    size_t length = std::strlen(plain) + 1;
    if (length > DES_MAX_PLAIN) return false;
    std::string phrase = scramble_key_phrase();
    unsigned char* cipher = nullptr;
    int size = cv_desenc(plain, static_cast<int16_t>(length), phrase.c_str(), &cipher);
    wipe(&phrase);
    if (size < 0 || cipher == nullptr) return false;
    // 8 cipher bytes need 13 characters; 8 * 8 / 5 + 6 gives 18, room for the terminator as well.
    std::vector<char> text(static_cast<size_t>(size) * 8 / 5 + 6);
    nl_EncodeBlock(text.data(), cipher, size);
    cv_free(&cipher);
    scrambled->assign(text.data());
    return true;
}
