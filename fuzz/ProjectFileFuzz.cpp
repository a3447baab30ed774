// Fuzz harness of the project-file reader: arbitrary bytes parsed as the program parses a project
// file, migrated and read into a project document, which is then written again. Malformed input
// must end in a std::exception with a message (what the open reports), never in a crash, a hang,
// a stack overflow or an oversized allocation. The profile descriptions of the migrations are also
// parsed from the raw bytes.
//
// Build: cmake --preset fuzz && cmake --build --preset fuzz
// Run:   build/fuzz/fuzz/project_file_fuzz -max_len=65536 build/fuzz/corpus/project_file \
//            fuzz/corpus/project_file

#include "VmUtil/Json.h"
#include "model/CPellixData.h"
#include "model/FileMigrator.h"

#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

namespace
{

void ParseDescription(const std::string& text)
{
    try
    {
        const Kavro::Data::ParsedProfileInformation info =
            Kavro::Data::ParseProfileDescription(text);
        // The written form reads back to the same transform.
        const Kavro::Data::ParsedProfileInformation back =
            Kavro::Data::ParseProfileDescription(info.BuildDescription());
        if (back.reflectH != info.reflectH || back.reflectV != info.reflectV)
            std::abort();
    }
    catch (const std::out_of_range&)
    {
        // A number that does not fit in a double.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ParseDescription(text);

    rapidjson::Document document;
    if (!Kavro::Util::JSONUtility::ParseJson(document, text) || !document.IsObject())
        return 0;
    try
    {
        Kavro::Data::CPellixData project(document);
        rapidjson::Document saved(rapidjson::kObjectType);
        project.toJson(saved, saved.GetAllocator(), true);
        const std::string written = Kavro::Util::JSONUtility::GetJsonStringUtf8(saved);
        rapidjson::Document check;
        check.Parse(written.c_str(), written.size());
        if (check.HasParseError() || !check.IsObject() || check.MemberCount() != 9)
            std::abort();
    }
    catch (const std::exception& error)
    {
        // The open reports the message: it must say something.
        if (error.what() == nullptr || error.what()[0] == '\0')
            std::abort();
    }
    return 0;
}
