#pragma once

// Symbols the deliverables export to each other and to the program. The libraries are built
// with hidden visibility; only declarations marked here are visible outside their library.
#define PX_EXPORT __attribute__((visibility("default")))

#define PXDATA_API PX_EXPORT
#define TARNEX_API PX_EXPORT
#define PELLIXLOGIC_API PX_EXPORT
#define VMCHROMIUM_API PX_EXPORT
#define KAVROPOSTHOG_API PX_EXPORT
