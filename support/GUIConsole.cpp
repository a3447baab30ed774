#include "support/GUIConsole.h"

#include "support/Maintenance.h"

#include <unistd.h>

#include <cstdio>

namespace Dunmere
{

CGUIConsole::CGUIConsole() : m_bConsole(::isatty(STDOUT_FILENO) == 1)
{
    for (std::FILE* stream : {stdout, stderr})
    {
        // Whatever is buffered goes out first, in its order.
        std::fflush(stream);
        DUNMERE_VERIFY(::setvbuf(stream, NULL, _IONBF, 0) == 0);
    }
}

CGUIConsole::~CGUIConsole()
{
    std::fflush(stdout);
    std::fflush(stderr);
}

} // namespace Dunmere
