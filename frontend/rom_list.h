// The browser's list of one ROM directory and its cache "roms.crc" in that
// directory: the sub-directories first (".." included), then the cartridge
// files, each group in alphasort order. The cache is 168-byte entries back to
// back, little-endian, no header; it comes from outside and is checked whole
// before any of it is used.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int ROM_LIST_NAME_BYTES = 80;      // each name field, its terminator included
constexpr size_t ROM_LIST_ENTRY_BYTES = 168;  // one entry of "roms.crc"
constexpr int ROM_LIST_MAX_ENTRIES = 65536;   // a longer directory is listed in part
constexpr char ROM_LIST_CACHE_NAME[] = "roms.crc";

enum : int32_t {
    ROM_ENTRY_FILE = 0,
    ROM_ENTRY_DIRECTORY = 1,
    ROM_ENTRY_PARENT = 2,  // ".."
};

struct RomListEntry {
    char display_name[ROM_LIST_NAME_BYTES];  // the title after a rescan, else the file name
    char file_name[ROM_LIST_NAME_BYTES];
    int32_t kind;
    uint32_t crc;  // file_crc32 after a rescan, else 0
};

struct RomList {
    RomListEntry* entries;  // heap array (calloc), null when empty
    int count;
};

void rom_list_release(RomList* list);

// The entries of `dir` as the directory scan finds them, without CRCs or
// titles. 1, or 0 when the directory cannot be read (the list is then empty).
// Names too long for the fields are left out, with one line on stderr.
int rom_list_scan(const char* dir, RomList* list);

// The list of `dir`: its "roms.crc" when that is a valid list of the names
// the directory holds now, otherwise the scan (with a line on stderr saying
// why a cache present was not used); a scan beside a valid cache takes the
// cached CRC and title of each name still there.
void rom_list_build(const char* dir, RomList* list);

// The file image of a list (count x 168 bytes), and back. Decoding takes the
// whole file or nothing: null when every entry is valid (the list is then
// filled), else why not (the list untouched).
void rom_list_encode(const RomList& list, uint8_t* out);
const char* rom_list_decode(const uint8_t* bytes, size_t size, RomList* list);

// Writes "<dir>/roms.crc" through a temporary name, then syncs: 1, or 0 with a
// line on stderr (an older cache stays as it was).
int rom_list_cache_write(const char* dir, const RomList& list);

// The path of folder `name` of the list in `dir` into `out`: ".." takes the
// last component off (the root stays the root; a relative path of one
// component gains "/.."), any other name is appended.
// 0 when it does not fit `size`.
int rom_list_folder_path(const char* dir, const char* name, char* out, size_t size);

// Scans rom_dir afresh, fills each file's CRC-32 and, when the title database
// knows it, its title, with a progress bar on screen, then writes the cache.
// Nothing happens on an empty list; a directory that cannot be read keeps the
// list as it was.
void rom_list_rescan(RomList* list);
// The end column of the progress bar's fill after entry i of count: the bar
// grows from column 46 to 274; a list of one entry shows it full.
int rom_rescan_bar_end(int i, int count);

// Deletes the file (or empty directory) of entry `index` from rom_dir and
// takes the entry out of the list. Nothing happens for an index outside the
// list or for ".."; when the file cannot be removed the entry stays and a
// line on stderr says why. A cache of rom_dir that lists the name loses its
// entry too.
void rom_list_delete(int index, RomList* list);
