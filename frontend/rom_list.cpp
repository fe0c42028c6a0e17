#include "frontend/rom_list.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/artwork.h"
#include "frontend/menu_draw.h"
#include "frontend/run_state.h"
#include "handheld/hw_display.h"
#include "handheld/hw_timer.h"
#include "machine/file_io.h"
#include "machine/rom.h"
#include "machine/romdb.h"

// Byte offsets within one entry of "roms.crc".
constexpr size_t ENTRY_DISPLAY_NAME = 0;
// Each name has 80 bytes, and the kind and the checksum 4 each, which makes the 168 bytes of an
// entry. Changing an offset makes existing cache files unreadable.
constexpr size_t ENTRY_FILE_NAME = 80;
constexpr size_t ENTRY_KIND = 160;
constexpr size_t ENTRY_CRC = 164;

constexpr unsigned RESCAN_STEP_MS = 50;
constexpr int BAR_FIRST_COLUMN = 46;
constexpr int BAR_COLUMNS = 228;

// Resetting the list as well as freeing it makes a second release harmless and leaves a count of 0
// for the loops.
void rom_list_release(RomList* list) {
    std::free(list->entries);
    *list = RomList{};
}

// The ending is looked for anywhere in the name and in lower case only: "a.sms.bak" is taken,
// "A.SMS" is not.
static bool is_cartridge_name(const char* name) {
    return std::strstr(name, ".sms") != nullptr || std::strstr(name, ".gg") != nullptr ||
           std::strstr(name, ".zip") != nullptr;
}

// A directory by its entry type; filesystems that do not report the type
// are asked with stat.
static bool is_directory(const char* dir, const dirent* entry) {
    if (entry->d_type != DT_UNKNOWN) return entry->d_type == DT_DIR;
    char path[FILE_PATH_BYTES];
    struct stat info;
    return std::snprintf(path, sizeof path, "%s/%s", dir, entry->d_name) < FILE_PATH_BYTES &&
           stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// Gives -1 for what the list leaves out: "." and files without a cartridge name.
static int entry_kind(const char* dir, const dirent* entry) {
    if (is_directory(dir, entry)) {
        if (std::strcmp(entry->d_name, ".") == 0) return -1;
        return std::strcmp(entry->d_name, "..") == 0 ? ROM_ENTRY_PARENT : ROM_ENTRY_DIRECTORY;
    }
    return is_cartridge_name(entry->d_name) ? ROM_ENTRY_FILE : -1;
}

// A result of 1 means that the directory could be read, not that the list holds anything; 0 leaves
// the list empty.
int rom_list_scan(const char* dir, RomList* list) {
    rom_list_release(list);
    dirent** names = nullptr;
    const int found = scandir(dir, &names, nullptr, alphasort);
    if (found < 0) {
        std::fprintf(stderr, "tolvern: cannot read the ROM directory %s: %s\n", dir, std::strerror(errno));
        return 0;
    }
    // At least one element is requested, because malloc may return null for zero bytes and null
    // must mean out of memory here.
    int* kinds = static_cast<int*>(std::malloc(sizeof(int) * (found > 0 ? found : 1)));
    int kept = 0, too_long = 0;
    const char* first_too_long = nullptr;
    for (int i = 0; kinds != nullptr && i < found; i++) {
        kinds[i] = entry_kind(dir, names[i]);
        if (kinds[i] < 0) continue;
        // A cut name would open nothing, or another file.
        if (std::strlen(names[i]->d_name) >= ROM_LIST_NAME_BYTES) {
            // This points into the scandir result, so the message has to be printed before the
            // names are freed.
            if (too_long++ == 0) first_too_long = names[i]->d_name;
            kinds[i] = -1;
            continue;
        }
        kept++;
    }
    if (too_long > 0)
        std::fprintf(stderr, "tolvern: %d name(s) in %s are longer than %d characters and are not listed (%s)\n",
                     too_long, dir, ROM_LIST_NAME_BYTES - 1, first_too_long);
    // Since directories are copied first, the entries dropped by this limit come from the end of
    // the files, and from the directories only if these alone exceed it.
    if (kept > ROM_LIST_MAX_ENTRIES) {
        std::fprintf(stderr, "tolvern: %s holds %d entries; the first %d are listed\n", dir, kept,
                     ROM_LIST_MAX_ENTRIES);
        kept = ROM_LIST_MAX_ENTRIES;
    }
    if (kinds != nullptr && kept > 0)
        list->entries = static_cast<RomListEntry*>(std::calloc(kept, sizeof(RomListEntry)));
    if (kinds == nullptr || (kept > 0 && list->entries == nullptr)) {
        std::fprintf(stderr, "tolvern: not enough memory to list %s\n", dir);
        kept = 0;
    }
    // Two passes over the sorted names: the directories, then the files.
    for (int pass = 0; pass < 2 && list->entries != nullptr; pass++)
        for (int i = 0; i < found && list->count < kept; i++) {
            // The parent entry goes with the directories in pass 0. The outer loop needs no test
            // of kinds, as entries are allocated only when kinds exists.
            const bool directory = kinds[i] == ROM_ENTRY_DIRECTORY || kinds[i] == ROM_ENTRY_PARENT;
            if (kinds[i] < 0 || directory != (pass == 0)) continue;
            RomListEntry& entry = list->entries[list->count++];
            // Both copies fit, because names of ROM_LIST_NAME_BYTES or more were marked -1 above.
            // The checksum stays 0 from calloc until a rescan fills it in.
            std::strcpy(entry.display_name, names[i]->d_name);
            std::strcpy(entry.file_name, names[i]->d_name);
            entry.kind = kinds[i];
        }
    for (int i = 0; i < found; i++) std::free(names[i]);
    std::free(names);
    std::free(kinds);
    return 1;
}

// The caller provides list.count * ROM_LIST_ENTRY_BYTES bytes. Writing field by field in
// little-endian order keeps the file independent of the structure's layout in memory.
void rom_list_encode(const RomList& list, uint8_t* out) {
    for (int i = 0; i < list.count; i++) {
        const RomListEntry& entry = list.entries[i];
        uint8_t* at = out + i * ROM_LIST_ENTRY_BYTES;
        std::memcpy(at + ENTRY_DISPLAY_NAME, entry.display_name, ROM_LIST_NAME_BYTES);
        std::memcpy(at + ENTRY_FILE_NAME, entry.file_name, ROM_LIST_NAME_BYTES);
        le_put32(at + ENTRY_KIND, static_cast<uint32_t>(entry.kind));
        le_put32(at + ENTRY_CRC, entry.crc);
    }
}

// The search stops at the field's end, so it is valid on unchecked bytes. Both names must pass it
// before either is treated as a string.
static bool name_ends(const uint8_t* field) { return std::memchr(field, '\0', ROM_LIST_NAME_BYTES) != nullptr; }

// Why entry `at` cannot be used, or null.
static const char* entry_fault(const uint8_t* at) {
    if (!name_ends(at + ENTRY_DISPLAY_NAME)) return "a display name without its end";
    if (!name_ends(at + ENTRY_FILE_NAME)) return "a file name without its end";
    const uint32_t kind = le_get32(at + ENTRY_KIND);
    // The kind is compared unsigned, so a stored -1 is refused as a very large value.
    if (kind > ROM_ENTRY_PARENT) return "an entry kind other than 0, 1 and 2";
    const char* name = reinterpret_cast<const char*>(at + ENTRY_FILE_NAME);
    // The name is joined to the ROM directory's path: it must stay inside.
    if (std::strchr(name, '/') != nullptr) return "a file name with \"/\"";
    // The name ".." is let through, since the parent entry carries it.
    if (std::strcmp(name, ".") == 0) return "the file name \".\"";
    return nullptr;
}

// An empty cache would list nothing, not even "..": the browser could not
// leave the directory.
static const char* size_fault(unsigned long long size) {
    if (size == 0) return "it holds no entries";
    // For example, 336 bytes are two entries, while 400 leave a remainder of 64 and are refused.
    if (size % ROM_LIST_ENTRY_BYTES != 0) return "its size is not a whole number of 168-byte entries";
    if (size / ROM_LIST_ENTRY_BYTES > static_cast<unsigned long long>(ROM_LIST_MAX_ENTRIES))
        return "it holds more entries than a list can";
    return nullptr;
}

// Returns null on success, otherwise a constant text that says why. Every entry is checked and the
// memory obtained before the old list is released, so a refusal leaves *list untouched.
const char* rom_list_decode(const uint8_t* bytes, size_t size, RomList* list) {
    if (const char* fault = size_fault(size)) return fault;
    const size_t count = size / ROM_LIST_ENTRY_BYTES;
    for (size_t i = 0; i < count; i++)
        if (const char* fault = entry_fault(bytes + i * ROM_LIST_ENTRY_BYTES)) return fault;
    RomListEntry* entries = static_cast<RomListEntry*>(std::calloc(count, sizeof(RomListEntry)));
    if (entries == nullptr) return "there is not enough memory for it";
    for (size_t i = 0; i < count; i++) {
        const uint8_t* at = bytes + i * ROM_LIST_ENTRY_BYTES;
        RomListEntry& entry = entries[i];
        std::memcpy(entry.display_name, at + ENTRY_DISPLAY_NAME, ROM_LIST_NAME_BYTES);
        std::memcpy(entry.file_name, at + ENTRY_FILE_NAME, ROM_LIST_NAME_BYTES);
        entry.kind = static_cast<int32_t>(le_get32(at + ENTRY_KIND));
        entry.crc = le_get32(at + ENTRY_CRC);
    }
    rom_list_release(list);
    list->entries = entries;
    // The cast cannot overflow, because size_fault has limited the count to ROM_LIST_MAX_ENTRIES.
    list->count = static_cast<int>(count);
    return nullptr;
}

static bool cache_path(const char* dir, char (&path)[FILE_PATH_BYTES]) {
    return std::snprintf(path, sizeof path, "%s/%s", dir, ROM_LIST_CACHE_NAME) < FILE_PATH_BYTES;
}

// A missing cache is an ordinary case and passes silently; a refused one sets the reason that
// rom_list_build prints.
enum CacheRead { CACHE_USED, CACHE_MISSING, CACHE_REFUSED };

static CacheRead cache_read(const char* path, RomList* list, const char** why) {
    struct stat info;
    if (stat(path, &info) != 0) return CACHE_MISSING;
    if (!S_ISREG(info.st_mode)) {
        *why = "it is not a regular file";
        return CACHE_REFUSED;
    }
    // The size decides before anything is allocated or read.
    if (const char* fault = size_fault(static_cast<unsigned long long>(info.st_size))) {
        *why = fault;
        return CACHE_REFUSED;
    }
    const size_t capacity = static_cast<size_t>(info.st_size);
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(capacity));
    if (bytes == nullptr) {
        *why = "there is not enough memory for it";
        return CACHE_REFUSED;
    }
    size_t size = 0;
    // The file may have changed since stat. Growth shows as a result that is too long, and after
    // shrinking the smaller size is checked again by rom_list_decode.
    const FileReadResult result = file_read_whole(path, bytes, capacity, &size);
    CacheRead outcome = CACHE_USED;
    if (result != FILE_READ_OK) {
        *why = result == FILE_READ_TOO_LONG ? "it grew while it was read" : "it cannot be read";
        outcome = CACHE_REFUSED;
    } else if (const char* fault = rom_list_decode(bytes, size, list)) {
        *why = fault;
        outcome = CACHE_REFUSED;
    }
    // The list has its own copy of the entries by now, so the raw bytes can go in either case.
    std::free(bytes);
    return outcome;
}

// The cache's entries in file-name order, for looking names up.
struct CacheIndex {
    const RomList* list;
    int* order;  // indices into list->entries
};

static CacheIndex sorted_index(const RomList& list) {
    CacheIndex index{&list, static_cast<int*>(std::malloc(sizeof(int) * static_cast<size_t>(list.count)))};
    if (index.order == nullptr) return index;
    for (int i = 0; i < list.count; i++) index.order[i] = i;
    std::sort(index.order, index.order + list.count, [&list](int a, int b) {
        return std::strcmp(list.entries[a].file_name, list.entries[b].file_name) < 0;
    });
    return index;
}

// The cached entry of the scan's entry: the same name and kind, or null.
static const RomListEntry* cached_entry(const CacheIndex& index, const RomListEntry& scanned) {
    const int* begin = index.order;
    const int* end = begin + index.list->count;
    const char* name = scanned.file_name;
    const int* at = std::lower_bound(begin, end, name, [&index](int i, const char* wanted) {
        return std::strcmp(index.list->entries[i].file_name, wanted) < 0;
    });
    if (at == end) return nullptr;
    const RomListEntry& entry = index.list->entries[*at];
    return std::strcmp(entry.file_name, scanned.file_name) == 0 && entry.kind == scanned.kind ? &entry : nullptr;
}

// A cache lists the directory as it stands when it holds every name the scan
// finds and no other: then it is used whole. Otherwise the scan is the list,
// and each name still there keeps its cached CRC and title. Nothing is
// written back: the next rescan does that. False when the cache cannot be
// compared (no memory): the scan is then used as it is.
static bool cache_matches(const RomList& cache, RomList* scan) {
    const CacheIndex index = sorted_index(cache);
    if (index.order == nullptr) return false;
    int found = 0;
    for (int i = 0; i < scan->count; i++) {
        RomListEntry& entry = scan->entries[i];
        const RomListEntry* cached = cached_entry(index, entry);
        if (cached == nullptr) continue;
        found++;
        entry.crc = cached->crc;
        std::memcpy(entry.display_name, cached->display_name, ROM_LIST_NAME_BYTES);
    }
    std::free(index.order);
    // Every name of the scan is distinct: as many found as cached means the
    // cache holds no other (nor any name twice).
    return found == scan->count && found == cache.count;
}

void rom_list_build(const char* dir, RomList* list) {
    rom_list_release(list);
    char path[FILE_PATH_BYTES];
    const char* why = nullptr;
    RomList cache{};
    if (cache_path(dir, path)) {
        const CacheRead read = cache_read(path, &cache, &why);
        if (read == CACHE_REFUSED)
            std::fprintf(stderr, "tolvern: %s is not used (%s); the directory is scanned instead\n", path, why);
    }
    if (cache.count == 0) {
        rom_list_scan(dir, list);
        return;
    }
    // A directory that cannot be read cannot be compared: its cache lists it.
    if (!rom_list_scan(dir, list) || cache_matches(cache, list)) {
        rom_list_release(list);
        *list = cache;
        return;
    }
    std::fprintf(stderr,
                 "tolvern: %s does not list the directory as it is now; the directory is scanned and the cached "
                 "titles kept\n",
                 path);
    rom_list_release(&cache);
}

int rom_list_cache_write(const char* dir, const RomList& list) {
    char path[FILE_PATH_BYTES];
    const size_t size = static_cast<size_t>(list.count) * ROM_LIST_ENTRY_BYTES;
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
    int written = 0;
    if (bytes != nullptr && cache_path(dir, path)) {
        rom_list_encode(list, bytes);
        written = file_write_replace(path, bytes, size);
        if (written) sync();
    }
    std::free(bytes);
    if (!written)
        std::fprintf(stderr, "tolvern: the ROM list cannot be written to %s/%s: %s\n", dir, ROM_LIST_CACHE_NAME,
                     bytes == nullptr ? "not enough memory" : file_write_fault());
    return written;
}

// Gives the column where the bar ends after step i, from 46 up to 274. With 4 entries a step is 76
// columns, so i = 1, 2, 3 give 122, 198 and 274. A count of 1 would divide by zero and gets the
// full bar at once.
int rom_rescan_bar_end(int i, int count) {
    if (count <= 1) return BAR_FIRST_COLUMN + BAR_COLUMNS;
    const float step = static_cast<float>(BAR_COLUMNS) / static_cast<float>(count - 1);
    // The whole sum is cut, in float: i x step alone may fall a hair short of
    // a whole column, and the last step would end the bar one column early.
    return static_cast<int>(static_cast<float>(BAR_FIRST_COLUMN) + static_cast<float>(i) * step);
}

static void rescan_progress(int i, int count) {
    menu_blit_keyed(progress_bar_image.data(), 0, 0, 44, 225, PROGRESS_BAR_WIDTH, PROGRESS_BAR_HEIGHT,
                    PROGRESS_BAR_WIDTH, PROGRESS_BAR_HEIGHT, 0);
    menu_fill_rect(BAR_FIRST_COLUMN, 227, rom_rescan_bar_end(i, count), 230, MENU_COLOUR_PROGRESS);
    hw_flip(0);
    // The pause sets a floor on the time a rescan takes: 101 entries make 100 steps, or at least 5
    // seconds.
    hw_delay_ms(RESCAN_STEP_MS);
}

static void rescan_entry(RomListEntry* entry) {
    char path[FILE_PATH_BYTES];
    if (std::snprintf(path, sizeof path, "%s/%s", rom_dir, entry->file_name) >= FILE_PATH_BYTES) return;
    entry->crc = file_crc32(path);
    const int index = romdb_find(entry->crc);
    const char* title = romdb_title(index);
    if (index >= 0 && title[0] != '\0') std::snprintf(entry->display_name, ROM_LIST_NAME_BYTES, "%s", title);
}

void rom_list_rescan(RomList* list) {
    if (list->count == 0) return;
    // Scanning into a separate list keeps the old one when the directory cannot be read.
    // Afterwards the entries belong to *list, so fresh must not be released.
    RomList fresh{};
    if (!rom_list_scan(rom_dir, &fresh)) return;
    rom_list_release(list);
    *list = fresh;
    for (int i = 0; i < list->count; i++) {
        if (list->entries[i].kind == ROM_ENTRY_FILE) rescan_entry(&list->entries[i]);
        // Entry 0 is "..", which needs no step of its own.
        if (i > 0 || list->count == 1) rescan_progress(i, list->count);
    }
    // Storing the titles and checksums spares the next rom_list_build from reading every ROM
    // again.
    rom_list_cache_write(rom_dir, *list);
}

// Names that would reach outside the ROM directory, or the directory itself.
static bool deletable_name(const char* name) {
    return name[0] != '\0' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// The entry of `name` taken out of rom_dir's cache, which is rewritten
// whole through its temporary name. A cache that is missing, refused or
// does not hold the name stays as it is; one left empty is removed, as an
// empty cache would be refused.
static void uncache(const char* name) {
    char path[FILE_PATH_BYTES];
    const char* why = nullptr;
    RomList cache{};
    if (!cache_path(rom_dir, path) || cache_read(path, &cache, &why) != CACHE_USED) return;
    int kept = 0;
    for (int i = 0; i < cache.count; i++)
        if (std::strcmp(cache.entries[i].file_name, name) != 0) cache.entries[kept++] = cache.entries[i];
    const bool held = kept < cache.count;
    cache.count = kept;
    if (held && kept == 0 && std::remove(path) != 0)
        std::fprintf(stderr, "tolvern: cannot delete %s: %s\n", path, std::strerror(errno));
    else if (held && kept > 0)
        rom_list_cache_write(rom_dir, cache);
    rom_list_release(&cache);
}

void rom_list_delete(int index, RomList* list) {
    if (index < 0 || index >= list->count) return;
    const RomListEntry& entry = list->entries[index];
    if (entry.kind == ROM_ENTRY_PARENT || !deletable_name(entry.file_name)) return;
    char path[FILE_PATH_BYTES];
    if (std::snprintf(path, sizeof path, "%s/%s", rom_dir, entry.file_name) >= FILE_PATH_BYTES) return;
    if (std::remove(path) != 0) {
        std::fprintf(stderr, "tolvern: cannot delete %s: %s\n", path, std::strerror(errno));
        return;
    }
    sync();
    uncache(entry.file_name);
    std::memmove(&list->entries[index], &list->entries[index + 1],
                 sizeof(RomListEntry) * static_cast<size_t>(list->count - index - 1));
    list->entries[list->count - 1] = RomListEntry{};
    list->count--;
}

int rom_list_folder_path(const char* dir, const char* name, char* out, size_t size) {
    const size_t length = std::strlen(dir);
    size_t end = length;
    while (end > 1 && dir[end - 1] == '/') end--;  // trailing slashes
    while (end > 0 && dir[end - 1] != '/') end--;  // the last component
    while (end > 1 && dir[end - 1] == '/') end--;  // the slashes before it
    // A relative path of one component has no parent to name but "..".
    if (std::strcmp(name, "..") != 0 || end == 0) {
        // The root's path already ends in its "/".
        const char* slash = length > 0 && dir[length - 1] == '/' ? "" : "/";
        const int written = std::snprintf(out, size, "%s%s%s", dir, slash, name);
        return written >= 0 && static_cast<size_t>(written) < size;
    }
    if (end >= size) return 0;
    std::memcpy(out, dir, end);
    out[end] = '\0';
    return 1;
}
