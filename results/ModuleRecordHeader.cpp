/*
 * Builds module headers by taking the parameters registered for a key and overwriting the members
 * that differ per module.
 */
#include "results/ModuleRecordHeader.h"

namespace Kavro
{

Data::CKeyParam ModuleRecordHeader(Data::Key key, const Util::CVersion& version,
                                   const KavroString<wchar_t>& storageName)
{
    Data::CKeyParam param = Data::KeyInfo(key);
    param.version = version;
    param.count = 1;
    param.storage = storageName;
    return param;
}

Data::CKeyParam ModuleRecordHeaderWithCount(Data::Key key, const Util::CVersion& version, int count,
                                            const KavroString<wchar_t>& storageName)
{
    Data::CKeyParam param = Data::KeyInfo(key);
    // Set explicitly, so the header carries the caller's key whatever KeyInfo put in this member.
    param.key = key;
    param.version = version;
    param.count = count;
    param.storage = storageName;
    return param;
}

} // namespace Kavro
