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

} // namespace Kavro
