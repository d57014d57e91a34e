/*
 * Reads the health reply. A missing, null or non-bool "ok" throws DecodingError.
 */
#include "protocol/HealthResponse.h"

HealthResponse HealthResponse::fromJson(const Json& j) {
    const jsonread::Object o(j);
    return {o.required<bool>("ok")};
}
