/*
 * Reads figures about the running process from Linux's /proc files and from glibc's allocator.
 * readProcessFigures gathers the resident size, the thread and descriptor counts, the arena count
 * taken from malloc_info's XML, and mallinfo2's byte totals into one ProcessFigures.
 * readResidentByKind walks /proc/self/smaps and adds each mapping's Rss to a kind chosen from the
 * mapping's path. The functions share no state, so they may be called in any order.
 */
#include "app/ProcessFigures.h"

#include <malloc.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace tv::bench {

namespace {

int entriesIn(const char* folder)
{
    std::error_code failed;
    int count = 0;
    // The loop stops at the first error and returns the entries counted so far, so a folder that
    // cannot be opened gives 0.
    for (auto it = std::filesystem::directory_iterator(folder, failed);
         !failed && it != std::filesystem::directory_iterator(); it.increment(failed))
        ++count;
    return count;
}

std::int64_t residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    std::int64_t pages = 0;
    std::int64_t resident = 0;
    statm >> pages >> resident;
    // statm's second field is the resident page count. With 4096-byte pages each page is 4 KiB, so
    // 25000 pages give 100000 KiB. If the file cannot be read, resident stays 0 and so does the
    // result.
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The arenas malloc_info lists: one <heap> element each.
int arenaCount()
{
    char* text = nullptr;
    std::size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    if (stream == nullptr)
        return 0;
    malloc_info(0, stream);
    // Closing the stream is what fills text and size with the finished XML.
    std::fclose(stream);
    int count = 0;
    const std::string_view xml(text, size);
    // Each search starts one past the last match, so it moves on to the next element; two heap
    // elements give 2.
    for (std::size_t at = xml.find("<heap nr="); at != std::string_view::npos; at = xml.find("<heap nr=", at + 1))
        ++count;
    std::free(text);
    return count;
}

}  // namespace

ProcessFigures readProcessFigures()
{
    ProcessFigures figures;
    figures.residentKiB = residentKiB();
    figures.threads = entriesIn("/proc/self/task");
    // The iterator's own descriptor is among them.
    figures.fileDescriptors = entriesIn("/proc/self/fd") - 1;
    figures.mallocArenas = arenaCount();
    const struct mallinfo2 info = mallinfo2();
    figures.arenaBytes = static_cast<std::int64_t>(info.arena);
    figures.arenaFreeBytes = static_cast<std::int64_t>(info.fordblks);
    figures.inUseBytes = static_cast<std::int64_t>(info.uordblks);
    figures.mappedBytes = static_cast<std::int64_t>(info.hblkhd);
    return figures;
}

ResidentByKind readResidentByKind()
{
    ResidentByKind kinds;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    std::int64_t* current = nullptr;
    while (std::getline(smaps, line)) {
        // A mapping's header: "start-end perms offset dev inode [path]".
        const std::size_t dash = line.find('-');
        // A field line such as "Anonymous: 0 kB" can start with a hex letter too, but it has no
        // dash, or a colon before any dash. A header's first colon (in the device field) comes
        // after the address range's dash.
        if (dash != std::string::npos && dash > 0 && line.find(':') > dash && std::isxdigit(static_cast<unsigned char>(line[0]))) {
            // The search starts at the space after the address range, so the range itself is
            // skipped. Mappings with no path, and bracketed names other than [heap] such as
            // [stack], fall through to the anonymous kind.
            const std::size_t pathAt = line.find_first_of("/[", line.find(' ', dash));
            const std::string_view path = pathAt == std::string::npos ? std::string_view() : std::string_view(line).substr(pathAt);
            // The order matters: /dev/shm/jack is tested before the wider /dev/shm/, so JACK
            // segments are not counted as other shared memory.
            if (path == "[heap]")
                current = &kinds.mainHeapKiB;
            else if (path.starts_with("/dev/shm/jack"))
                current = &kinds.jackKiB;
            else if (path.starts_with("/dev/shm/") || path.starts_with("/memfd:") || path.starts_with("/SYSV") || path.starts_with("/dev/dri"))
                current = &kinds.sharedKiB;
            else if (path.starts_with("/"))
                current = &kinds.filesKiB;
            else
                current = &kinds.anonymousKiB;
            continue;
        }
        // Each Rss line adds to the kind of the latest header, and lines before the first header
        // are ignored. atoll skips the leading spaces and stops at " kB".
        if (current != nullptr && line.starts_with("Rss:"))
            *current += std::atoll(line.c_str() + 4);
    }
    return kinds;
}

std::int64_t readResidentKiB() { return residentKiB(); }

std::string loadAverage()
{
    double loads[3] = {};
    // If fewer than three averages come back, the result is "?".
    if (getloadavg(loads, 3) != 3)
        return "?";
    char text[64];
    std::snprintf(text, sizeof text, "%.1f/%.1f/%.1f", loads[0], loads[1], loads[2]);
    return text;
}

}  // namespace tv::bench
