#pragma once

// The catalogue of standard section profiles the page offers. It is small and our own: two
// families of European I-sections with their nominal dimensions (EN 10365), in metres.
//
// toJson gives an array of catalogues:
//
//   [ { "name": "IPE", "shape": "I",
//       "profiles": [ { "name": "IPE 200", "h": 0.2, "b": 0.1, "tw": 0.0056, "tf": 0.0085,
//                       "r": 0.012 }, ... ] },
//     { "name": "HEA", ... } ]
//
//   h   overall depth          b   flange width
//   tw  web thickness          tf  flange thickness          r   root radius

#include <rapidjson/document.h>

namespace Kavro
{

class CSectDB
{
public:
    /// The catalogues above, allocated with `allocator`.
    static rapidjson::Value toJson(rapidjson::Document::AllocatorType& allocator);
};

} // namespace Kavro
