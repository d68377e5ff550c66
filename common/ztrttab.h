// Translate tables: 256-byte maps from one byte to another, kept by name as entries of type
// "TRANTAB " in the host's catalog. An entry holds a first table (record type 94) and/or a
// second table for the reverse direction (record type 95), in that order.
#pragma once
#include <cstdint>

// A table name: its length and up to 32 characters, blank-padded.
struct TranslateTableName {
  int16_t length;
  char text[32];
};

// Reads the tables of the entry into first and second (256 bytes each, either may be null).
// Answers 0; 1 when the entry holds only a second table and the first was asked for; 2 when
// it holds no record; otherwise a host status (0x1C00A when both were asked for and the
// entry holds only a first table).
int32_t zgettab(const TranslateTableName* name, uint8_t* first, uint8_t* second);
// The same for an 8-character blank-padded name.
int32_t zgetttb(const char* name8, uint8_t* first, uint8_t* second);
// Writes the given tables as the entry; answers 0 or a host status.
int32_t zputtab(const TranslateTableName* name, const uint8_t* first, const uint8_t* second);
int32_t zputttb(const char* name8, const uint8_t* first, const uint8_t* second);
