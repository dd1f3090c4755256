#pragma once
// The three client keys that the server and its clients share. They live in
// the file "com.corvel.qel.keys" in the program folder, one line each:
// "readWriteKey <16 hex digits>", "readOnlyKey ...", "launchKey ...". The
// server makes the file with fresh random keys when it is missing; clients
// only read it. Keys are compared in constant time and never logged.

#include <string>

#include "server/common/qel_protocol.h"

inline constexpr const char* kClientKeysFileName = "com.corvel.qel.keys";

struct ClientKeys {
  ClientKey readWriteKey {};
  ClientKey readOnlyKey {};
  ClientKey launchKey {};
};

enum class ClientKeyKind { None, ReadWrite, ReadOnly, Launch };

// Reads the keys file from folder (with its trailing '/'). False, with the
// reason in error, when it is missing or damaged.
bool loadClientKeys(const std::string& folder, ClientKeys* keys, std::string* error);

// As loadClientKeys; a missing file is made with fresh random keys, readable
// by its owner and group only (mode 0640). A damaged file is left as it is
// and refused.
bool loadOrCreateClientKeys(const std::string& folder, ClientKeys* keys, std::string* error);

// Parses the file's text.
bool parseClientKeys(const std::string& text, ClientKeys* keys, std::string* error);
std::string formatClientKeys(const ClientKeys& keys);

// Which key the 8 bytes are, in the order read/write, read only, launch.
// Takes the same time whatever the bytes are.
ClientKeyKind matchClientKey(const ClientKeys& keys, const uint8_t* presented);

bool clientKeysEqual(const uint8_t* a, const uint8_t* b);
