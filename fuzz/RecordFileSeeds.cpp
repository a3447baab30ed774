// Writes the seed corpus of record_file_fuzz: well-formed inputs that reach every branch of the
// harness, so that the fuzzer starts from valid modules and records instead of noise.
// Usage: record_file_seeds <directory>   (the committed seeds are in fuzz/corpus/record_file)

#include "VmData/DataFile.h"
#include "VmData/FileStream.h"
#include "VmData/KeyInfo.h"
#include "VmData/SecPlane.h"
#include "results/CCrack.h"
#include "results/CCrackEC2.h"
#include "results/CResult.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace Kavro::Data;
using namespace Kavro::Data::FileIO;

namespace
{

/// The harness's first byte chooses what it reads; the rest is the record file.
bool WriteSeed(const std::string& path, std::uint8_t selector,
               const std::function<void(CDataFile&)>& write)
{
    CMemoryStream stream;
    CDataFile file(&stream, FILETYPE_BINARY, FILEMODE_WRITE);
    write(file);
    std::ofstream out(path, std::ios::binary);
    out.put(static_cast<char>(selector));
    out.write(reinterpret_cast<const char*>(stream.Bytes().data()),
              static_cast<std::streamsize>(stream.Bytes().size()));
    return static_cast<bool>(out);
}

CKeyParam Module(Key key, const wchar_t* name)
{
    CKeyParam param;
    param.key = key;
    param.count = 1;
    param.name = name;
    return param;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[1];
    bool ok = true;

    // Selector 0: six modules, each holding what the harness reads from it in turn (an int, a
    // double, a string, an end mark, a skip to the module end, a boolean).
    ok &= WriteSeed(directory + "/modules", 0,
                    [](CDataFile& file)
                    {
                        const std::vector<std::function<void()>> contents = {
                            [&] { file.WriteInt(42); },
                            [&] { file.WriteDouble(-2.5e-3); },
                            [&] { file.WriteString(L"C40/50"); },
                            [] {},
                            [&]
                            {
                                file.WriteInt(7);
                                file.WriteString(L"skipped");
                            },
                            [&] { file.WriteBool(true, L"YES", L"NO"); },
                        };
                        Key key = 1000;
                        for (const auto& content : contents)
                        {
                            file.WriteHeader(Module(key++, L"Seed"), false);
                            content();
                            file.WriteEnd(false);
                        }
                    });

    // Selector 0x80: records, in the order the harness reads them from this selector on
    // (plane, stresses, crack, EC2 crack, result), twice.
    ok &= WriteSeed(directory + "/records", 0x80,
                    [](CDataFile& file)
                    {
                        for (int round = 0; round < 2; ++round)
                        {
                            CSecPlane(Vec3<double>(0.001, -0.002, 0.0005)).Write(file);
                            CSecStress().Write(file);
                            Pellix::CCrack().Write(file);
                            Pellix::CCrackEC2().Write(file);
                            Pellix::CResult().Write(file);
                        }
                    });
    return ok ? 0 : 1;
}
