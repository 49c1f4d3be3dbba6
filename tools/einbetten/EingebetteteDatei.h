#pragma once

#include <cstdint>

// One row of an embedded asset table: constant data of the deliverable, owned by nobody.
// The content is not terminated; groesse is its only length.
struct EingebetteteDatei
{
    const char* pfad;      // URL path, always beginning with "/", NUL-terminated UTF-8
    const char* daten;     // content exactly as served
    std::int32_t groesse;  // bytes at daten, 0 for an empty asset
};
