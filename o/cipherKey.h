// The key of the repeating-key XOR cipher shared by enciphered archive
// members and saved configuration files. It is a build setting (CMake cache
// variable AV_CIPHER_KEY); readers and writers of one installation must be
// built with the same value.
#pragma once

#ifndef AV_CIPHER_KEY
#define AV_CIPHER_KEY "quietotterbay"
#endif

static const char cipherKey[] = AV_CIPHER_KEY;
enum { cipherKeyLength = (int)sizeof(AV_CIPHER_KEY) - 1 };

// Saved configuration files start with a header whose first and third
// characters are the key's, so that those bytes encipher to zero.
static_assert(cipherKeyLength >= 3, "the cipher key needs at least three characters");

// The cipher itself is KeyXor / kramXor of o/kpakFormat.h, with this key.
