/*
 * Copies the tree of an ISO 9660 image into a folder on disk and reports names that were cut or
 * cannot be used. imageToFolder opens the image twice: fullNames goes through the Rock Ridge view
 * first and notes names by first block, then walk goes through the Joliet view, creates the
 * folders, writes the files with copyOut and compares its names with those notes. Odd names become
 * findings and the copy goes on, while a failed read or write ends it with 0 and a reason in why.
 * Without AV_CDCHECK_ISO the same functions are stubs, and imageToFolder just fails.
 */
#include "tools/cdcheckImage.h"

#ifdef AV_CDCHECK_ISO

#include <cdio/iso9660.h>
#include <cdio/logging.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>

namespace {

enum { MAX_LEVELS = 32, PIECE_BLOCKS = 128 };  // pieces of 256 KB

struct Entry {
    std::string raw;   // as the directory record holds it
    std::string name;  // as the view shows it
    bool dir;
    lsn_t lsn;
    uint32_t size;
};

// The entries of one folder of the image as a view of it sees them.
std::vector<Entry> entriesOf(iso9660_t* iso, const std::string& path, bool translate)
{
    std::vector<Entry> out;
    CdioISO9660FileList_t* list = iso9660_ifs_readdir(iso, path.c_str());
    if (!list) return out;
    CdioListNode_t* node;
    _CDIO_LIST_FOREACH (node, list) {
        iso9660_stat_t* s = (iso9660_stat_t*)_cdio_list_node_data(node);
        std::string name = s->filename;
        if (name == "." || name == "..") continue;
        // Rock Ridge names stay as they are; a plain name is translated, so that README.TXT;1
        // becomes readme.txt. The raw form is kept beside it because paths into the image are
        // built from raw names.
        if (translate && s->rr.b3_rock != yep) {
            std::vector<char> plain(name.size() + 1);
            iso9660_name_translate_ext(s->filename, plain.data(), 0);
            name = plain.data();
        }
        out.push_back({s->filename, name, s->type == iso9660_stat_s::_STAT_DIR, s->lsn, s->size});
    }
    iso9660_filelist_free(list);
    return out;
}

// The full names of the image's files and folders by their first block,
// from its ISO 9660 tree with Rock Ridge names where it has them.
void fullNames(iso9660_t* iso, const std::string& path, int level, std::map<lsn_t, std::string>& names)
{
    // Bounds the recursion when a folder of the image leads back to itself.
    if (level > MAX_LEVELS) return;
    for (const Entry& e : entriesOf(iso, path, true)) {
        // An empty file has no data, so its block does not tell which file it is. Of several names
        // at one block, emplace keeps the first.
        if (e.size > 0 || e.dir) names.emplace(e.lsn, e.name);
        if (e.dir) fullNames(iso, path + e.raw + "/", level + 1, names);
    }
}

int copyOut(iso9660_t* iso, const Entry& e, const std::string& target, std::string& why)
{
    FILE* f = fopen(target.c_str(), "wb");
    if (!f) {
        why = "cannot write " + target;
        return 0;
    }
    static std::vector<char> piece((size_t)PIECE_BLOCKS * ISO_BLOCKSIZE);
    uint32_t done = 0;
    lsn_t block = e.lsn;
    while (done < e.size) {
        // Reads go by whole blocks, writes by exact bytes: for a file of 5000 bytes, 3 blocks
        // (6144 bytes) are read and 5000 bytes written. An empty file skips the loop and is still
        // created.
        uint32_t want = e.size - done < piece.size() ? e.size - done : (uint32_t)piece.size();
        long blocks = (long)((want + ISO_BLOCKSIZE - 1) / ISO_BLOCKSIZE);
        if (iso9660_iso_seek_read(iso, piece.data(), block, blocks) != blocks * ISO_BLOCKSIZE) {
            fclose(f);
            why = "a file's data lies outside the image";
            return 0;
        }
        if (fwrite(piece.data(), 1, want, f) != want) {
            fclose(f);
            why = "cannot write " + target;
            return 0;
        }
        done += want;
        block += (lsn_t)blocks;
    }
    // Buffered bytes may reach the disk only here, so a full disk can show up as late as this.
    if (fclose(f) != 0) {
        why = "cannot write " + target;
        return 0;
    }
    return 1;
}

// A CD-relative folder as a path of this system, ending in a slash.
std::string relativePath(const std::string& relative)
{
    std::string out = relative;
    for (char& c : out)
        if (c == '\\') c = '/';
    // "A\B" becomes "A/B/"; the top folder stays empty, so that the caller can append a name
    // either way.
    return out.empty() ? out : out + "/";
}

struct Walk {
    iso9660_t* iso;
    std::string folder;
    const std::map<lsn_t, std::string>* full;
    std::vector<ImageFinding>* findings;
    std::set<lsn_t> folders;  // against folders that hold themselves
    bool isoNames;            // no Joliet names: the plain ones, as Windows shows them
};

// Three paths go down together: path, made of raw names, finds the folder in the image; relative,
// with backslashes, is what findings show; target is the place on disk.
int walk(Walk& w, const std::string& path, const std::string& relative, int level, std::string& why)
{
    if (level > MAX_LEVELS) return 1;
    for (const Entry& e : entriesOf(w.iso, path, w.isoNames)) {
        std::string name = relative.empty() ? e.name : relative + "\\" + e.name;
        // A slash inside a name would make target point into another folder, so the entry is left
        // out before any path is built from it.
        if (e.name.empty() || e.name.find_first_of("/\\") != std::string::npos) {
            w.findings->push_back({relative,
                                   "the image holds a name that no folder can hold (\"" + e.name + "\"): skipped"});
            continue;
        }
        // This relies on both views giving a file the same first block, which makes the block the
        // key between its two names.
        auto full = w.full->find(e.lsn);
        if (full != w.full->end() && full->second.size() > e.name.size() &&
            strcasecmp(full->second.c_str(), e.name.c_str()) != 0)
            w.findings->push_back({name, "the image maker cut the name " + full->second +
                                             ": the pressed CD holds it under this one"});
        std::string target = w.folder + "/" + relativePath(relative) + e.name;
        if (e.dir) {
            // A folder whose block was entered before is skipped before mkdir, so each one is
            // written once and a loop ends.
            if (!w.folders.insert(e.lsn).second) continue;
            if (mkdir(target.c_str(), 0755) != 0) {
                why = "cannot create " + target;
                return 0;
            }
            if (!walk(w, path + e.raw + "/", name, level + 1, why)) return 0;
        } else if (!copyOut(w.iso, e, target, why))
            return 0;
    }
    return 1;
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

}  // namespace

bool imageSupported() { return true; }

std::string makeScratchFolder()
{
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/cdcheck-XXXXXX";
    // mkdtemp writes the chosen letters over the X's, so it needs a writable copy that ends in a
    // zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    return mkdtemp(name.data()) ? std::string(name.data()) : std::string();
}

void removeScratchFolder(const std::string& folder)
{
    // FTW_DEPTH hands over a folder after its contents, when remove can delete it; FTW_PHYS keeps
    // the walk from following symbolic links out of the folder.
    if (!folder.empty()) nftw(folder.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

int imageToFolder(const char* image, const std::string& folder, std::vector<ImageFinding>& findings,
                  std::string& why)
{
    // Windows reads the Joliet names, or else the plain ISO 9660 ones; the
    // Rock Ridge names (of images made for Unix as well) are the names the
    // files had in the folder the image was made from.
    cdio_loglevel_default = CDIO_LOG_ERROR;
    iso9660_t* full = iso9660_open_ext(image, ISO_EXTENSION_ROCK_RIDGE);
    iso9660_t* shown = iso9660_open_ext(
        image, ISO_EXTENSION_JOLIET_LEVEL1 | ISO_EXTENSION_JOLIET_LEVEL2 | ISO_EXTENSION_JOLIET_LEVEL3);
    if (!full || !shown) {
        if (full) iso9660_close(full);
        if (shown) iso9660_close(shown);
        why = "it is not an ISO 9660 image";
        return 0;
    }
    std::map<lsn_t, std::string> names;
    fullNames(full, "/", 1, names);
    // Walk only points to names and findings, so both must outlive the call of walk.
    Walk w{shown, folder, &names, &findings, {}, iso9660_ifs_get_joliet_level(shown) == 0};
    if (w.isoNames)
        findings.push_back({"", "the image has no Joliet names: Windows shows its files under their short ISO 9660 "
                                "names (at most 8 capitals, a dot and 3), so setup does not find those with longer "
                                "names; make it with Joliet names"});
    int ok = walk(w, "/", "", 1, why);
    iso9660_close(full);
    iso9660_close(shown);
    return ok;
}

#else

bool imageSupported() { return false; }

std::string makeScratchFolder() { return std::string(); }

void removeScratchFolder(const std::string&) {}

int imageToFolder(const char*, const std::string&, std::vector<ImageFinding>&, std::string& why)
{
    why = "this build of cdcheck does not read images (the Linux build does)";
    return 0;
}

#endif
