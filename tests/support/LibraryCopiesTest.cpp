// The program and pxdata each hold a copy of the support library with its own state. This
// program links its own copy and pxdata; pxdata exports nothing of its copy, so its state is
// found through the library file's full symbol table.

#include "support/Diagnostics.h"
#include "support/Maintenance.h"
#include "support/VersionBlock.h"

#include "../platform/win32/TestSupport.h"
#include "BuildTree.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace Dunmere
{
namespace
{

// The base is what the loader added to the file's addresses: base plus a symbol's value is the
// variable's address in this process. An empty path means that the module was not found.
struct LoadedModule
{
    std::filesystem::path path;
    ElfW(Addr) base = 0;
};

// Asks the loader for its modules and compares canonical paths, so a symbolic link or a relative
// name still matches. The file itself must exist, or canonical throws.
LoadedModule FindModule(const std::filesystem::path& file)
{
    // dl_iterate_phdr takes a plain function and one pointer, so the lambda cannot capture; its
    // input and result travel in this struct.
    struct Search
    {
        std::filesystem::path wanted;
        LoadedModule found;
    } search{std::filesystem::canonical(file), {}};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data)
        {
            auto* s = static_cast<Search*>(data);
            // Some entries, such as the kernel's virtual library, name no file. The error code
            // keeps canonical from throwing through the C caller; the empty path it returns
            // matches nothing.
            std::error_code error;
            // The main program is listed with an empty name and is passed over.
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0' &&
                std::filesystem::canonical(info->dlpi_name, error) == s->wanted)
            {
                s->found = {s->wanted, info->dlpi_addr};
                // A value other than zero ends the walk.
                return 1;
            }
            return 0;
        },
        &search);
    return search.found;
}

/// The symbols of one symbol table (SHT_SYMTAB or SHT_DYNSYM) of an ELF file: name and value.
std::vector<std::pair<std::string, ElfW(Addr)>> ReadSymbols(const std::filesystem::path& file,
                                                            ElfW(Word) tableType)
{
    // One read: the sanitizer builds' libraries are large, and a character at a time through a
    // stream iterator takes most of a minute there.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    // Opened at the end, so the position is the file's size. A file that did not open gives -1,
    // which becomes 0; the read then fails and the header check returns an empty list.
    std::vector<char> bytes(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        bytes.clear();
    std::vector<std::pair<std::string, ElfW(Addr)>> symbols;
    ElfW(Ehdr) header;
    if (bytes.size() < sizeof header)
        return symbols;
    // Copied out, here and below, because a position in a char buffer need not be aligned for the
    // ELF structures.
    std::memcpy(&header, bytes.data(), sizeof header);
    // The section table must lie within the file before it is copied: 10 headers of 64 bytes need
    // 640 bytes after e_shoff.
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_shentsize != sizeof(ElfW(Shdr)) ||
        header.e_shoff + std::size_t{header.e_shnum} * sizeof(ElfW(Shdr)) > bytes.size())
        return symbols;
    std::vector<ElfW(Shdr)> sections(header.e_shnum);
    std::memcpy(sections.data(), bytes.data() + header.e_shoff,
                sections.size() * sizeof(ElfW(Shdr)));
    for (const auto& section : sections)
    {
        // For a symbol table sh_link is the index of the section holding its names.
        if (section.sh_type != tableType || section.sh_link >= sections.size())
            continue;
        const auto& names = sections[section.sh_link];
        if (section.sh_offset + section.sh_size > bytes.size() ||
            names.sh_offset + names.sh_size > bytes.size())
            continue;
        for (std::size_t at = 0; at + sizeof(ElfW(Sym)) <= section.sh_size; at += sizeof(ElfW(Sym)))
        {
            ElfW(Sym) symbol;
            std::memcpy(&symbol, bytes.data() + section.sh_offset + at, sizeof symbol);
            // st_name is an offset into the name section. strnlen below stops at that section's
            // end even if the last name lacks its terminator.
            if (symbol.st_name >= names.sh_size)
                continue;
            const char* name = bytes.data() + names.sh_offset + symbol.st_name;
            symbols.emplace_back(std::string(name, strnlen(name, names.sh_size - symbol.st_name)),
                                 symbol.st_value);
        }
    }
    return symbols;
}

/// The mangled name of a variable in namespace Dunmere (and below).
std::string Mangled(std::initializer_list<std::string> scopes, const std::string& name)
{
    // Each part is preceded by its length: {"Dunmere", "detail"} and "g_bAssertionsEnabled" give
    // _ZN7Dunmere6detail20g_bAssertionsEnabledE.
    std::string text = "_ZN";
    for (const auto& scope : scopes)
        text += std::to_string(scope.size()) + scope;
    return text + std::to_string(name.size()) + name + "E";
}

// Holds pxdata loaded and its symbols read, so that InPxdata can turn a mangled name into an
// address in the running process.
class LibraryCopies : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // If pxdata is loaded already, this raises its use count and gives the same module, so the
        // tests look at the state the program really uses.
        m_handle = ::dlopen(Kavro::Tests::InBuildTree(PX_PXDATA_FILE).c_str(), RTLD_NOW);
        ASSERT_NE(m_handle, nullptr) << ::dlerror();
        m_pxdata = FindModule(Kavro::Tests::InBuildTree(PX_PXDATA_FILE));
        ASSERT_FALSE(m_pxdata.path.empty());
        // Read from the file because the loader does not need the full symbol table in memory. A
        // stripped library fails in SetUp instead of making lookups return null.
        m_symbols = ReadSymbols(m_pxdata.path, SHT_SYMTAB);
        ASSERT_FALSE(m_symbols.empty()) << "pxdata has no symbol table";
    }
    void TearDown() override
    {
        if (m_handle != nullptr)
            ::dlclose(m_handle);
    }

    /// The address of pxdata's copy of a variable, or null. clang may suffix the name of an
    /// internal variable it narrows (".0").
    void* InPxdata(const std::string& mangled) const
    {
        // The dot is part of the comparison, so a suffixed name matches while other longer names
        // do not.
        for (const auto& [name, value] : m_symbols)
            if (name == mangled || name.starts_with(mangled + "."))
                return reinterpret_cast<void*>(m_pxdata.base + value);
        return nullptr;
    }

    void* m_handle = nullptr;
    LoadedModule m_pxdata;
    std::vector<std::pair<std::string, ElfW(Addr)>> m_symbols;
};

TEST_F(LibraryCopies, StartingTheProgramsCopyLeavesPxdatasUnstarted)
{
    // The symbol table carries no types, so each cast must agree with the variable's declaration
    // in the library.
    auto* pxInitialised =
        static_cast<bool*>(InPxdata(Mangled({"Dunmere"}, "G_bLibraryInitialised")));
    auto* pxModule = static_cast<void**>(InPxdata(Mangled({"Dunmere"}, "G_hCurrentModule")));
    auto* pxAssertions = static_cast<std::atomic<bool>*>(
        InPxdata(Mangled({"Dunmere", "detail"}, "g_bAssertionsEnabled")));
    ASSERT_NE(pxInitialised, nullptr) << "pxdata holds no copy of the library state";
    ASSERT_NE(pxModule, nullptr);
    ASSERT_NE(pxAssertions, nullptr);
    // Two addresses show that there are two copies; with one, the checks below would compare a
    // variable with itself.
    ASSERT_NE(pxInitialised, &G_bLibraryInitialised);
    ASSERT_FALSE(*pxInitialised);

    // What the program's start does to its copy.
    static const char marker = 0;
    G_bLibraryInitialised = true;
    G_sApplicationName = L"Pellix";
    // An address inside a module serves as its handle, as the last test also relies on; this one
    // lies in the test program.
    G_hCurrentModule = const_cast<char*>(&marker);
    EnableAssertions();
    const bool loaded = CVersionBlock::initialise();

    EXPECT_TRUE(loaded);
    EXPECT_FALSE(*pxInitialised);
    EXPECT_EQ(*pxModule, nullptr);
    EXPECT_FALSE(pxAssertions->load());

    // Puts the program's copy back to unstarted for the tests that follow.
    CVersionBlock::uninitialise();
    G_bLibraryInitialised = false;
    G_sApplicationName.clear();
    G_hCurrentModule = nullptr;
}

TEST_F(LibraryCopies, InitialisingTheLibraryNeverStartsPxdatasCopy)
{
    auto* pxInitialised =
        static_cast<bool*>(InPxdata(Mangled({"Dunmere"}, "G_bLibraryInitialised")));
    // Spelled out because the variable is in an unnamed namespace, which is mangled as
    // _GLOBAL__N_1.
    auto* pxLogToFile =
        static_cast<std::atomic<bool>*>(InPxdata("_ZN7Dunmere12_GLOBAL__N_112g_bLogToFileE"));
    ASSERT_NE(pxInitialised, nullptr);
    ASSERT_NE(pxLogToFile, nullptr);
    Kavro::Win32::Testing::TempFolder state;
    Kavro::Win32::Testing::TempHives hives;
    Kavro::Win32::Testing::FakeEnvironment environment(
        {{"XDG_STATE_HOME", state.path().string()}, {"HOME", state.path().string()}});
    // In this style the child runs the program again up to the statement, so SetUp, the folders
    // and both pointers are made anew there. An expectation failing in the child would not count
    // here, so the result comes back as the exit code: 0 when pxdata's flags stayed false.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a process of its own: the start may switch diagnostics on, which stays for the run.
    EXPECT_EXIT(
        {
            InitialiseLibrary(L"Pellix", GetModuleHandleW(nullptr), false, true);
            const bool untouched = !*pxInitialised && !*pxLogToFile;
            UninitialiseLibrary();
            std::exit(untouched && !*pxInitialised ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(LibraryCopies, NeitherCopyIsExported)
{
    for (const auto& file : {m_pxdata.path, std::filesystem::canonical("/proc/self/exe")})
    {
        SCOPED_TRACE(file.string());
        // The dynamic table lists what the loader can bind between modules. A library variable in
        // it could be joined with the other module's, and the two states would become one.
        const auto exported = ReadSymbols(file, SHT_DYNSYM);
        // An empty table would let the loop pass without checking anything.
        ASSERT_FALSE(exported.empty());
        for (const auto& symbol : exported)
            EXPECT_EQ(symbol.first.find("Dunmere"), std::string::npos) << symbol.first;
    }
}

TEST_F(LibraryCopies, RunningModuleIsTheStartedModuleElseTheProgram)
{
    const auto canonical = [](const std::wstring& path)
    { return std::filesystem::canonical(std::filesystem::path(path)); };
    EXPECT_EQ(canonical(GetRunningModulePath()), std::filesystem::canonical("/proc/self/exe"));
    // Which variable is used does not matter, just that its address lies in pxdata.
    G_hCurrentModule = InPxdata(Mangled({"Dunmere"}, "G_bLibraryInitialised"));
    ASSERT_NE(G_hCurrentModule, nullptr);
    EXPECT_EQ(canonical(GetRunningModulePath()), m_pxdata.path);
    // The assertion above returns early only when the handle is null already, so no path leaves it
    // set.
    G_hCurrentModule = nullptr;
}

} // namespace
} // namespace Dunmere
