// Destination preferences and encoding names: zunnlsg reads one value of the registry key
// "ZUN\PREFERENCES\" + namespace (or, without a namespace, answers the current encoding's
// name); zunnlse answers the canonical name of an encoding.
#pragma once
#include <cstdint>

// context: the owner context the registry services take. *length holds the buffer's
// capacity on entry and the bytes stored on return (0 when nothing was found); the bytes
// are not NUL-terminated. Callers judge by the length alone.
void zunnlsg(void* context, const char* name_space, const char* value_name, char* buffer,
             int32_t* length);

// The canonical name of the encoding (the current one when name_length is 0) into buffer,
// which holds at least 31 bytes; *length becomes its length, 0 when there is none.
void zunnlse(void* context, const char* name, int32_t name_length, char* buffer, int32_t* length);
