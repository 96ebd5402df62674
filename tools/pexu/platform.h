// What the tool needs from the operating system, one file per platform
// (platform_posix.cpp, platform_windows.cpp): loading a library to inspect
// it, the terminal, and replacing a file in one step.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace pexucli {

// A library opened for inspection; handle is null when it did not load,
// and error then says why.
struct OpenedLibrary {
    void *handle = nullptr;
    std::string path;  // where it was loaded from, when the system says
    std::string error;
};

// Places the default port-access library is looked for, in order: the
// name or path handed to openLibrary for each.
std::vector<std::string> defaultPortLibraryCandidates();

// Human-readable description of where the default library is looked for.
std::string describeDefaultPortLibrary();

// What to do when the default library does not load, and when its driver
// reports closed.
std::string fixForMissingDefaultPortLibrary();
std::string fixForClosedDriver();

OpenedLibrary openLibrary(const std::string &nameOrPath);
void *librarySymbol(void *handle, const char *name);
void closeLibrary(void *handle);

// True when the stream is connected to a terminal.
bool isTerminal(std::FILE *stream);

// Put the file at from in the place of the file at to, replacing it.
bool replaceFile(const std::string &from, const std::string &to, std::string &error);

// A temporary file name in the same folder as path (so that replaceFile
// stays within one file system).
std::string temporarySibling(const std::string &path);

} // namespace pexucli
