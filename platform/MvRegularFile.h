// Opening files for reading. Every reader of the system (projects, templates, preferences,
// message files, images, image sequences, movies, OBJ files, the profile) opens its input here,
// and only a regular file is opened: a named pipe would hold the program until some other
// program writes to it, a device may never end, and a directory fails somewhere deep inside a
// library. Anything else is refused before it is opened, with a reason that says what it is.
//
//     std::string why;
//     std::FILE* in = MvOpenRegularFileStream(path, &why);
//     if (!in) return Fail(path + ": " + why);   // e.g. "it is a named pipe, not a file"
#pragma once

#include <cstdio>
#include <string>

// A descriptor open for reading on the regular file at path (symbolic links followed), or -1.
// On failure *why (when given) says why, either the system's reason ("No such file or
// directory") or what the path is instead of a file, and errno tells the cause: EISDIR for a
// directory, ENODEV for a pipe, socket or device.
int MvOpenRegularFile(const std::string& path, std::string* why = nullptr);

// The same as a binary read stream; null on failure.
std::FILE* MvOpenRegularFileStream(const std::string& path, std::string* why = nullptr);

// Whether path names a regular file, without opening it (for a library that takes a path and
// opens the file itself); the reason as above when not.
bool MvIsRegularFile(const std::string& path, std::string* why = nullptr);
