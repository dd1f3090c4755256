#pragma once
// The version of a program file and the PDF viewer that reports are printed
// through.
//
// Linux program files carry no version information of their own: this
// build's programs and libraries (the files of the program folder) have the
// product version set once in the build; other files have none. The PDF
// viewer is the desktop's default application for "application/pdf", as
// xdg-mime names it, turned into the program its desktop entry runs.

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The product version of a file: major + minor / 100 (8.1 gives 8.01).
// False when the file has no version information.
bool GetProductVersion(const std::string& path, double* version);

// The path of the desktop's default PDF viewer: true when there is one and
// it is not a version below 8. The path holds the program read, also when
// the result is false (empty when none was read).
bool FindAcrobatPath(std::string* path);

// The major and minor product version of a file.
struct ProductVersionNumbers {
  unsigned major = 0;
  unsigned minor = 0;
};

// Test seams. An empty function restores the real one.
// Where a file's version comes from (the real one: the build's version for
// the files of the program folder, none for others).
using ProductVersionSource = std::function<std::optional<ProductVersionNumbers>(const std::string& path)>;
void SetProductVersionSourceForTesting(ProductVersionSource source);
// Runs a program and gives its standard output (the real one runs it with
// an argument vector, never through a shell, for at most 5 s).
using ProgramOutput = std::function<std::string(const std::vector<std::string>& argv)>;
void SetProgramOutputForTesting(ProgramOutput run);
