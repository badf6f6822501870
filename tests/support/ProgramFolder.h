#pragma once
// Files the build puts at a fixed place beside the test and benchmark
// programs (other programs, the test media, scripts) are named to them
// relative to the program's own folder (tv_define_path_from_program in
// cmake/TvLibrary.cmake): a compile line that named the checkout would
// make every clone in another folder compile the program anew.
// Any thread.

#include <string>
#include <string_view>

#include <unistd.h>

namespace tv::test {

// The folder of the running program's file (Linux: /proc/self/exe).
inline std::string programFolder()
{
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<size_t>(length) >= path.size())
        return ".";
    path.resize(static_cast<size_t>(length));
    return path.substr(0, path.rfind('/'));
}

// `relative` (as the build names it, from the program's folder) as a path.
inline std::string besideProgram(std::string_view relative)
{
    return programFolder() + '/' + std::string(relative);
}

}  // namespace tv::test
