#pragma once

#include <dlfcn.h>
#include <link.h>


// Keeps the OpenGL driver and every library it brought in loaded once a
// test has loaded them: their allocations live as long as the process, and
// libraries unloaded by SDL_Quit would leave them to the leak checker as
// frames of no known module, which no suppression can name.
inline void PinVideoDriver()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            if (name && name[0] == '/')
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}
