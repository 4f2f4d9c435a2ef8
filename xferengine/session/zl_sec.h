// Line security: the challenge exchange, the joint secret and message MACs,
// file keys for enciphered data, Diffie-Hellman, and the scrambling of
// passwords and key phrases.
#pragma once

#include <cstdint>
#include <string>

#include "baselib/conf.h"

namespace zl {

void zls_choose_random(unsigned char* out);
void zls_set_c1(const unsigned char* value);
void zls_set_c2(const unsigned char* value);
const unsigned char* zls_get_c1();
const unsigned char* zls_get_c2();
void zls_get_enc_cx(const unsigned char* a, const unsigned char* b, const char* label,
                    unsigned char* out);
void zls_get_proof(unsigned char* out);
void zls_get_masked_c2(unsigned char* out);
int zls_match_cx(const unsigned char* random, const unsigned char* proof);
void zls_create_joint_secret();
void zls_set_joint_secret(const unsigned char* value);
const unsigned char* zls_get_joint_secret();
void zls_set_mac_phrase(const char* phrase);
void zls_set_mac_key(const unsigned char* key);
const unsigned char* zls_get_mac_key();
// Whether a MAC phrase (or key) is in force.
bool zls_mac_phrase_set();
void zls_set_mac_in_use(int flag);
int zls_get_mac_in_use();
void zls_calc_mac(const unsigned char* buffer, int length, int sequence, unsigned char* out);

void zls_set_line_cipher(const char* name);
const char* zls_get_line_cipher();
void zls_set_login_line_cipher(const char* name);
const char* zls_get_login_line_cipher();
void zls_set_line_phrase(const char* phrase);
void zls_set_login_line_key(const unsigned char* key);
const unsigned char* zls_get_line_key();
const unsigned char* zls_get_login_line_key();
void zls_set_line_encryption_required(int flag);
int zls_get_line_encryption_required();
void zls_set_login_line_encryption_required(int flag);
int zls_get_login_line_encryption_required();
void zls_set_partner_encrypts(int flag);
int zls_get_partner_encrypts();
int zls_encryption_in_effect();
bool zls_line_key_or_dh();
void zls_prepare_enc_stuff();
int zls_check_line_settings();
int zls_check_received_file(int count);
void zls_get_line_challenge(int count, unsigned char* out);
void zls_calc_file_key(int count);
const unsigned char* zls_get_file_key();
void zls_set_received_challenge(const unsigned char* value);
// Resets the flags, cipher names, login line key and Diffie-Hellman
// references (the daemon child's phases start with this).
void zls_reset();

int zls_init_dh(const char* directory);
std::string zls_get_dh_pub_key();
int zls_compute_session_key(const char* text);
void zls_dh_clean();
bool zls_dh_in_use();

// Passwords: the handshake form (keyed by c1) and the command-line form.
std::string zls_scramble_password(const char* password);
bool zls_unscramble_password(const char* text, const unsigned char* c1, std::string* out);
std::string zls_generate_scrambled_password(const char* password);
bool zls_unscramble_command_password(const char* text, std::string* out);
int zls_generate_scrambled_key_phrase();
bool zls_dec_key_phrase(const char* key_file, std::string* out);
// Keeps a key file's pass phrase where zls_dec_key_phrase finds it (the
// calling account's user hive, enciphered under random material), or
// removes it.
bool zls_store_key_phrase(const char* key_file, const std::string& phrase);
bool zls_forget_key_phrase(const char* key_file);

// Enciphering and deciphering a block with the line cipher and a file key.
bool zls_encrypt_block(const unsigned char* input, int length, unsigned char* output,
                       int* output_length);
bool zls_decrypt_block(const unsigned char* input, int length, unsigned char* output,
                       int* output_length);

// The key-list table of the key-phrase scrambler.
const cf_key_def* zls_key_list_table();
int zls_key_list_count();

}  // namespace zl
