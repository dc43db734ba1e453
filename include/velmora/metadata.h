// Decoding and printing of ITU-T T.35 / ST 2094-40 dynamic metadata.
#ifndef VELMORA_METADATA_H
#define VELMORA_METADATA_H

#include <cstdint>

#include "velmora/export.h"
#include "velmora/parsed_metadata.h"

// Decodes `length` payload bytes (starting at the T.35 country code) into
// `metadata`, writing only the fields whose elements are present. Returns 0
// when the whole syntax was read, -22 at the first element that does not fit
// (the fields before it are stored). Never reads beyond `length`, never
// logs, checks no header code. A matrix that announces more than 25 rows or
// columns is read in full, its counts stored as read and only the entries
// inside the record's 25 x 25 stored.
VELMORA_API int32_t decode_user_data_registered_itu_t_t35(const unsigned char* payload,
                                                          unsigned short length,
                                                          HDR10PlusParsedMetaData* metadata);

// Writes the payload bytes and every decoded field to the platform log at
// log level 2 or more, each line labelled with a process-wide call number
// that advances on every call at every level. Walks stop at the record's
// arrays whatever its counts say (3 windows, 15 list entries, 25 x 25
// matrix entries); the count lines show the counts as stored.
VELMORA_API void print_user_data_registered_itu_t_t35(const unsigned char* payload,
                                                      unsigned short length,
                                                      const HDR10PlusParsedMetaData* metadata);

#endif  // VELMORA_METADATA_H
