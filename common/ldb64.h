// Base64 of RFC 4648 for the tagset destination: a numeric cell's raw value travels as the
// Base64 of its 8-byte exchange form. Encoding can break lines at 76 characters; decoding
// skips white space and reports characters outside the alphabet.
#pragma once
#include <cstdint>

// Encodes length bytes into output (capacity bytes). With line_flag a line feed follows
// every 76 characters and ends the output, and a NUL (not counted) follows it. Answers 0, or
// -1 when an argument is missing or the output is too small; *output_length gets the
// characters written.
int32_t encode_base64(const uint8_t* data, int32_t length, char* output, int32_t capacity,
                      int32_t* output_length, int32_t line_flag);

// Decodes text into output (capacity bytes, at least (length / 4) * 3 + 4). "=" ends the
// data; tab, line feed, carriage return and blank are skipped. Answers 0, or -1 when an
// argument is missing, the output is too small, or a character outside the alphabet was
// skipped (the bytes decoded stay in the output); *output_length gets the bytes written.
int32_t decode_base64(const char* text, int32_t length, uint8_t* output, int32_t capacity,
                      int32_t* output_length);
